// The moves of a key focus among a menu's rows of items, and the focus of keyboard play.
#include "engine/ui/MenuFocus.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace eng {

// Flattens the rows into one list for the sideways and Tab moves, and compares screen positions
// for moves between rows. KeyFocus keeps one held item and a shown flag; both its key actions go
// through settle() first, and act only if that finds the focus already showing on a live item. The
// topmost menu is looked up afresh each time, so no menu pointer is kept between keys.
MenuItem* moveFocus(const std::vector<Menu::Row>& rows, MenuItem* current, FocusMove move) {
    Menu::Row items;
    std::size_t row = 0, at = 0;
    bool found = false;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (MenuItem* item : rows[r]) {
            if (item == current && !found) {
                found = true;
                row = r;
                // Index in the flattened list: with rows of 2 and 3 items, the second item of the
                // second row gives row 1, at 3.
                at = items.size();
            }
            items.push_back(item);
        }
    }
    if (items.empty()) return nullptr;
    if (!found) return items.front();
    const std::size_t n = items.size();
    switch (move) {
        case FocusMove::Next: return items[(at + 1) % n];
        // Adding n first keeps the unsigned index from wrapping below zero: at 0 of 5 gives 4.
        case FocusMove::Previous: return items[(at + n - 1) % n];
        case FocusMove::Left: return items[at == 0 ? 0 : at - 1];
        case FocusMove::Right: return items[at + 1 < n ? at + 1 : at];
        case FocusMove::Up:
        case FocusMove::Down: break;
    }
    const bool up = move == FocusMove::Up;
    if ((up && row == 0) || (!up && row + 1 >= rows.size())) return current;
    const Menu::Row& next = rows[up ? row - 1 : row + 1];
    const float across = current->worldBox().midX();
    MenuItem* nearest = nullptr;
    float best = 0;
    for (MenuItem* item : next) {
        const float d = std::fabs(item->worldBox().midX() - across);
        // Strictly less, so the earlier item wins a tie.
        if (!nearest || d < best) {
            nearest = item;
            best = d;
        }
    }
    return nearest ? nearest : current;
}

MenuItem* KeyFocus::current() {
    if (!shown_ || !item_) return nullptr;
    Menu* top = Menu::topmostFocusable();
    if (!top) return nullptr;
    const Menu::Row items = top->focusableItems();
    return std::find(items.begin(), items.end(), item_.get()) != items.end() ? item_.get() : nullptr;
}

bool KeyFocus::settle() {
    const bool wasShown = shown_;
    shown_ = true;
    // current() gives null while hidden, so shown_ must be set before this call.
    if (current()) return wasShown;
    Menu* top = Menu::topmostFocusable();
    const std::vector<Menu::Row> rows = top ? top->focusRows() : std::vector<Menu::Row>{};
    // A null current matches no item, so this yields the first item, or null when there are none.
    item_ = RefPtr<MenuItem>(moveFocus(rows, nullptr, FocusMove::Next));
    return false;
}

void KeyFocus::move(FocusMove move) {
    if (!settle()) return;
    // Not null here: settle() returned true only because current() found the item in this menu.
    Menu* top = Menu::topmostFocusable();
    item_ = RefPtr<MenuItem>(moveFocus(top->focusRows(), item_.get(), move));
}

bool KeyFocus::press() {
    if (!settle()) return false;
    // The press may end the item's menu or the whole scene; the item is held meanwhile.
    const RefPtr<MenuItem> item = item_;
    Menu* top = Menu::topmostFocusable();
    // Still false while input is blocked, even with the focus settled.
    return top && top->activateItem(item.get());
}

}  // namespace eng
