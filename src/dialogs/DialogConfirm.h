// The exit panel: one of the maker's other games as a thumbnail, and the OK button that quits.
#pragma once

#include <functional>
#include <optional>

#include "dialogs/Dialog.h"

// Under the title "text-exit", the promoted game's picture in its holder and the OK button. Both
// buttons forward their press to the action the menu handed the dialog; the player stays in the
// game by touching outside the panel, which the menu handles.
class DialogConfirm : public Dialog {
public:
    using Action = std::function<void()>;

    // One of the four promoted games: its store page and the label its taps are traced with.
    struct PromotedGame {
        const char* link;
        const char* label;
    };
    static constexpr int kPromotedGames = 4;
    // The game in slot 1..4; none for any other slot.
    static std::optional<PromotedGame> promotedGame(int slot);

    // An exit panel showing the game of slot 1..4, autoreleased, sliding in; null when it cannot
    // be made or the slot is none of these.
    static DialogConfirm* create(int slot);

    // Each setter keeps a copy of the action and drops the one it replaces.
    void accept(const Action& action) { acceptCallback = action; }      // OK
    void showGame(const Action& action) { showGameCallback = action; }  // the thumbnail

protected:
    friend struct eng::Creation;
    DialogConfirm() = default;
    ~DialogConfirm() override = default;
    using Dialog::init;
    bool init(int slot);

private:
    Action acceptCallback;
    Action showGameCallback;
};
