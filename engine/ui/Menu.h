// Button menus: a container that takes touches for its buttons, buttons and two-state toggles.
#pragma once

#include <functional>
#include <vector>

#include "engine/input/Input.h"
#include "engine/nodes/Node.h"

namespace eng {

class Sprite;

// A pressable item of a menu. Default anchor is the centre.
class MenuItem : public Node {
public:
    using Callback = std::function<void(Ref* sender)>;

    void setCallback(Callback cb) { callback_ = std::move(cb); }
    void setEnabled(bool e);
    bool isEnabled() const { return enabled_; }
    bool isPressed() const { return pressed_; }
    // Shows the pressed look; the menu calls it while a touch rests on the item.
    virtual void press();
    virtual void unpress();
    // Runs the item's action (the menu calls it when a touch ends on the item).
    virtual void activate();
    // The item's box on screen, in design units: the axis-aligned bounds of its transformed
    // content rectangle.
    Rect worldBox() const;

protected:
    MenuItem();
    virtual void updateLook() {}

    Callback callback_;
    bool enabled_ = true;
    bool pressed_ = false;
};

// A button made of pictures: the normal one, one shown while pressed, and one shown while
// disabled. Missing pressed or disabled pictures fall back to the normal one; the same sprite may
// be given for several states. The pictures are centred in the button, whose content size is the
// normal picture's.
class MenuButton : public MenuItem {
public:
    static MenuButton* create(Sprite* normal, Sprite* pressed, Sprite* disabled, Callback cb);
    bool init(Sprite* normal, Sprite* pressed, Sprite* disabled, Callback cb);
    Sprite* normalImage() const { return normal_; }
    Sprite* pressedImage() const { return pressedImage_; }
    Sprite* disabledImage() const { return disabled_; }
    // The picture on show now.
    Sprite* shownImage() const;

protected:
    friend struct Creation;
    MenuButton() = default;
    // The plain node set-up stays reachable beside the overload above.
    using MenuItem::init;
    void updateLook() override;

private:
    Sprite* normal_ = nullptr;
    Sprite* pressedImage_ = nullptr;
    Sprite* disabled_ = nullptr;
};

// A button with several states (two for on/off); each activation moves to the next state, then
// runs the toggle's callback. The states' own callbacks are not run.
class MenuToggle : public MenuItem {
public:
    static MenuToggle* create(std::vector<MenuItem*> states, Callback cb);
    bool init(std::vector<MenuItem*> states, Callback cb);
    void setSelectedIndex(std::size_t index);
    std::size_t selectedIndex() const { return selected_; }
    MenuItem* selectedItem() const;
    void press() override;
    void unpress() override;
    void activate() override;

protected:
    friend struct Creation;
    MenuToggle() = default;
    // The plain node set-up stays reachable beside the overload above.
    using MenuItem::init;

private:
    std::vector<MenuItem*> states_;
    std::size_t selected_ = 0;
};

// Holds menu items. While enabled it claims a touch that begins on one of its enabled, visible
// items (scene-graph priority, swallowing), shows that item pressed while the touch stays on it and
// activates it when the touch ends on it, provided the menu is then still enabled, shown and in the
// running scene. A disabled menu claims nothing. Content size is zero, so its position is the
// origin of its items' space.
class Menu : public Node {
public:
    using Row = std::vector<MenuItem*>;

    static Menu* create();
    bool init() override;
    void setEnabled(bool e) { enabled_ = e; }
    bool isEnabled() const { return enabled_; }
    void onEnter() override;
    void onExit() override;

    // --- keyboard focus ---
    // The items a key focus may visit now, in rows as they stand on screen: the menu's enabled,
    // visible items at least partly on the design area while the menu is enabled, shown and in
    // the running scene; rows from the top, each from the left. An item belongs to the row of the
    // first item above it whose height holds its middle. Empty otherwise.
    std::vector<Row> focusRows();
    // The same items in one list, row after row.
    Row focusableItems();
    // Runs the item as a tap released on it would, when it is one of focusableItems() and input
    // is not held back (a scene transition); returns whether it ran.
    bool activateItem(MenuItem* item);
    // The menu that a tap would reach first among the running scene's menus that take input and
    // have enabled, visible items (on the design area or still sliding onto it), or null when
    // there is none. A panel sliding in is thus the keys' menu at once, with nothing to focus
    // until its buttons show, and the buttons under it take no key meanwhile.
    static Menu* topmostFocusable();

protected:
    friend struct Creation;
    Menu() = default;
    ~Menu() override;

private:
    MenuItem* itemAt(Vec2 worldPoint);
    bool hasItemsToFocus();
    // Enabled, shown and in the running scene: a touch's end or a key may still run an item.
    bool takesInput() const;

    bool enabled_ = true;
    RefPtr<MenuItem> tracked_;  // the item under the touch the menu claimed
    RefPtr<TouchListener> listener_;
};

}  // namespace eng
