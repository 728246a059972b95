// Keyboard play on the board: a cursor over the cells that the arrow keys move, whose tap goes in
// as a touch, as a finger's would.
#pragma once

namespace eng {
class Renderer;
}

namespace eng {
struct Vec2;
}

namespace desktop {

// A tap of the keys at a point in design units: a touch of its own, apart from the mouse's, that
// goes in as a finger's would.
void tapWithKeys(eng::Vec2 point);

// The cursor lives in the launcher: the game only ever sees touches. It shows on the play screen
// while the player uses the keys, and hides at a mouse click so that it does not stand on the
// board as a second pointer; the first key pressed then shows it again where it was, without
// moving or tapping, so a tap never lands on a cell the player cannot see.
class KeyboardCursor {
public:
    enum class Key { Left, Right, Up, Down, Tap, Pause };

    static KeyboardCursor& instance();

    // A key of keyboard play; does nothing off the play screen.
    void press(Key key);
    // A mouse click anywhere, or the keys turning to the screen's buttons: the cursor hides until
    // an arrow or a tap key is pressed for the board again.
    void hide() { visible_ = false; }
    // Draws the frame around the cell under the cursor, in design units, when it shows: on the
    // play screen, with no panel open and no button framed by the keys.
    void draw(eng::Renderer& renderer) const;

private:
    int column_ = 4;
    int row_ = 4;
    bool visible_ = true;
};

}  // namespace desktop
