// The game scene's one dialog, in three variants: pause, win and failed.
#pragma once

#include <functional>

#include "core/TurnState.h"
#include "dialogs/Dialog.h"

// Builds its pictures, labels and buttons and forwards each press to the action the game scene
// handed it; what the actions do is the scene's affair. The win and failed variants record a new
// best score before they show it.
//
// Pause: sound and music switches (set from the stored "sound" and "music"), back and resume.
// Win: the turning crown light and crown, score and best rows, back, highscore and next.
// Failed: score and best rows, back, highscore and replay.
class DialogGame : public Dialog {
public:
    using Action = std::function<void()>;

    // A dialog of mode 0 (pause), 1 (win) or 2 (failed), autoreleased, sliding in; null when it
    // cannot be made or the mode is none of these.
    static DialogGame* create(int mode);

    // Each setter keeps a copy of the action for its button and drops the one it replaces. The
    // owner sets all eight right after create.
    void sound(const Action& action) { soundCallback = action; }    // sound switch (pause)
    void music(const Action& action) { musicCallback = action; }    // music switch (pause)
    void exit(const Action& action) { exitCallback = action; }      // back (pause)
    void resume(const Action& action) { resumeCallback = action; }  // resume (pause)
    void back(const Action& action) { backCallback = action; }      // back (win, failed)
    void replay(const Action& action) { replayCallback = action; }  // replay (failed)
    void next(const Action& action) { nextCallback = action; }      // next (win)
    void submit(const Action& action) { submitCallback = action; }  // highscore (win, failed)

protected:
    friend struct eng::Creation;
    DialogGame() = default;
    ~DialogGame() override = default;
    using Dialog::init;
    bool init(DialogKind kind);

private:
    void buildPause();
    void buildResult(DialogKind kind);
    void addCrown();
    // A button of the menu at (x, y) in the panel's space that runs the action held in `field`.
    void addButton(const char* frameName, float x, float y, Action DialogGame::*field);

    Action soundCallback;
    Action musicCallback;
    Action exitCallback;
    Action resumeCallback;
    Action backCallback;
    Action replayCallback;
    Action nextCallback;
    Action submitCallback;
};
