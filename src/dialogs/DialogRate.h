// The rate panel: asks the player to rate the game, with share, exit and rate buttons.
#pragma once

#include <functional>

#include "dialogs/Dialog.h"

// Under the title "text-love", the picture text "text-rate" and, along the bottom edge, share,
// exit and rate. Each button forwards its press to the action the menu handed the dialog; the
// player dismisses the panel by touching outside it, which the menu handles.
class DialogRate : public Dialog {
public:
    using Action = std::function<void()>;

    // A rate panel, autoreleased, sliding in; null when it cannot be made.
    static DialogRate* create();

    // Each setter keeps a copy of the action and drops the one it replaces.
    void share(const Action& action) { shareCallback = action; }
    void exit(const Action& action) { exitCallback = action; }
    void rate(const Action& action) { rateCallback = action; }

protected:
    friend struct eng::Creation;
    DialogRate() = default;
    ~DialogRate() override = default;
    using Dialog::init;
    // Builds on the base with the title picture create found.
    bool init(eng::SpriteFrame* titleFrame);

private:
    Action shareCallback;
    Action exitCallback;
    Action rateCallback;
};
