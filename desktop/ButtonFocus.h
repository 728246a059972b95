// Keyboard play on the buttons: a frame that the arrow keys and Tab move among the buttons of the
// topmost panel (or of the screen itself), and that Enter or Space presses.
#pragma once

#include "engine/ui/MenuFocus.h"

namespace eng {
class Renderer;
}

namespace desktop {

// Lives in the launcher beside the board's cursor (KeyboardCursor). The game only sees its
// buttons pressed, as a tap presses them; which buttons the keys reach is the engine's
// (eng::Menu::topmostFocusable, eng::KeyFocus).
class ButtonFocus {
public:
    static ButtonFocus& instance();

    // Whether the arrows move the button focus rather than the board's cursor: anywhere but the
    // play screen, and there while a panel is open over the board.
    static bool takesArrows();

    void move(eng::FocusMove move) { focus_.move(move); }
    void press() { focus_.press(); }
    // A mouse click, or the arrows turning to the board: the frame hides until the next key.
    void hide() { focus_.hide(); }
    // Whether a button is framed now.
    bool isShown() { return focus_.current() != nullptr; }
    // Draws the frame around the focused button, in design units, when it shows.
    void draw(eng::Renderer& renderer);
    // Lets go of the focused button; called before the game ends.
    void clear() { focus_.clear(); }

private:
    eng::KeyFocus focus_;
};

}  // namespace desktop
