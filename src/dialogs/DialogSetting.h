// The settings panel: the sound and music switches of the title screen.
#pragma once

#include <functional>

#include "core/RunStore.h"
#include "dialogs/Dialog.h"

// Under the title "text-setting", the sound switch on the left and the music switch on the right,
// each showing its stored state. A tap turns a switch to its other state, then runs the action the
// menu handed the dialog; the player closes the panel by touching outside it, which the menu
// handles.
class DialogSetting : public Dialog {
public:
    using Action = std::function<void()>;

    // A settings panel, autoreleased, sliding in; it first reads the stored "sound" and "music"
    // into the audio switches. Null when it cannot be made.
    static DialogSetting* create();

    // Each setter keeps a copy of the action and drops the one it replaces.
    void sound(const Action& action) { soundCallback = action; }
    void music(const Action& action) { musicCallback = action; }

protected:
    friend struct eng::Creation;
    DialogSetting() = default;
    ~DialogSetting() override = default;
    using Dialog::init;
    // Sets the audio switches to the stored ones, then builds the switches showing them.
    bool init(const RunStore::AudioSwitches& stored);

private:
    Action soundCallback;
    Action musicCallback;
};
