// A key focus over the buttons on screen: where the arrow keys and Tab move it, and the focus the
// player sees and presses.
#pragma once

#include <vector>

#include "engine/ui/Menu.h"

namespace eng {

// A key's move of the focus. Next and Previous (Tab, Shift+Tab) go through every item in order
// and wrap around at the ends; Left and Right step to the item before or after in the same order
// and stop at the ends; Up and Down go to the row above or below, to its item nearest across
// (the left one of two as near), and stop at the top and bottom rows.
enum class FocusMove { Next, Previous, Left, Right, Up, Down };

// The item the focus goes to from `current` among `rows` (as Menu::focusRows gives them). When
// `current` is not among them the focus starts at the first item; null when there are no items.
MenuItem* moveFocus(const std::vector<Menu::Row>& rows, MenuItem* current, FocusMove move);

// The focus of keyboard play over the items of the topmost menu (Menu::topmostFocusable), for the
// platform to frame and to move by keys. It shows only while the player uses the keys: hidden, the
// first key shows it (where it was, else on the first item) without moving or pressing; and a key
// that finds the focused item gone (removed, hidden, switched off, or no longer on the topmost
// menu) only puts the focus on the topmost menu's first item. So a key never presses an item that
// the player has not seen framed.
class KeyFocus {
public:
    // Moves the focus by a key, or only shows it as above.
    void move(FocusMove move);
    // Presses the focused item as a tap would, or only shows the focus as above; returns whether
    // an item ran.
    bool press();
    // Hides the focus (a mouse click, or the keys turning to something else).
    void hide() { shown_ = false; }
    // Lets go of the focused item (before the scene graph goes at the end).
    void clear() {
        item_ = RefPtr<MenuItem>();
        shown_ = false;
    }
    // The item to frame now: the focused one while the focus shows and the item is still one of
    // the topmost menu's; null otherwise.
    MenuItem* current();

private:
    // Shows the focus without acting; true when it already showed on an item still there.
    bool settle();

    RefPtr<MenuItem> item_;
    bool shown_ = false;
};

}  // namespace eng
