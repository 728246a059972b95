// Where a key focus goes among a menu's items: the moves of the arrow keys and of Tab.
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

}  // namespace eng
