// Menus: items that show a pressed look and run a callable, buttons of pictures, toggles.
#include "engine/ui/Menu.h"

#include <algorithm>

#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"

namespace eng {

// --- MenuItem ---

MenuItem::MenuItem() { setAnchorPoint({0.5f, 0.5f}); }

// Disabling also drops the pressed state, so an item disabled under a finger does not come back
// pressed when it is enabled again. Menu::itemAt skips disabled items, so the release of that
// touch does not activate it either.
void MenuItem::setEnabled(bool e) {
    enabled_ = e;
    if (!e) pressed_ = false;
    updateLook();
}

void MenuItem::press() {
    pressed_ = true;
    updateLook();
}

void MenuItem::unpress() {
    pressed_ = false;
    updateLook();
}

void MenuItem::activate() {
    if (!enabled_ || !callback_) return;
    // The callable may remove the item or give it a new callable while it runs.
    RefPtr<MenuItem> guard(this);
    // The guard holds the item and this copy holds the callable: assigning callback_ during the
    // call would otherwise destroy the function that is running.
    Callback cb = callback_;
    cb(this);
}

Rect MenuItem::worldBox() const {
    const Size size = contentSize();
    return transformRect({0, 0, size.width, size.height}, nodeToWorld());
}

// --- MenuButton ---

MenuButton* MenuButton::create(Sprite* normal, Sprite* pressed, Sprite* disabled, Callback cb) {
    return createAutoreleased<MenuButton>(normal, pressed, disabled, std::move(cb));
}

// Only the normal picture is required. The other two may be null, and shownImage() then falls back
// to the normal one.
bool MenuButton::init(Sprite* normal, Sprite* pressed, Sprite* disabled, Callback cb) {
    if (!Node::init() || !normal) return false;
    normal_ = normal;
    pressedImage_ = pressed;
    disabled_ = disabled;
    callback_ = std::move(cb);
    // The normal picture alone sets the button's size: with 100 x 40, every picture is centred at
    // (50, 20).
    const Size size = normal->contentSize();
    setContentSize(size);
    // Each picture is centred, so that a pressed picture of another scale shrinks about the middle.
    for (Sprite* image : {normal_, pressedImage_, disabled_}) {
        // One sprite may serve in two roles; the parent check keeps it from being added a second
        // time.
        if (!image || image->parent() == this) continue;
        image->setAnchorPoint({0.5f, 0.5f});
        image->setPosition(size.width / 2, size.height / 2);
        addChild(image);
    }
    updateLook();
    return true;
}

Sprite* MenuButton::shownImage() const {
    // Disabled outranks pressed, and a missing disabled picture shows the normal one, not the
    // pressed one.
    if (!enabled_) return disabled_ ? disabled_ : normal_;
    if (pressed_ && pressedImage_) return pressedImage_;
    return normal_;
}

void MenuButton::updateLook() {
    Sprite* shown = shownImage();
    // Everything is hidden before the chosen picture is shown, because a sprite shared by two
    // roles would otherwise be hidden again by its other role.
    for (Sprite* image : {normal_, pressedImage_, disabled_}) {
        if (image) image->setVisible(false);
    }
    if (shown) shown->setVisible(true);
}

// --- MenuToggle ---

MenuToggle* MenuToggle::create(std::vector<MenuItem*> states, Callback cb) {
    return createAutoreleased<MenuToggle>(std::move(states), std::move(cb));
}

bool MenuToggle::init(std::vector<MenuItem*> states, Callback cb) {
    if (!Node::init()) return false;
    for (MenuItem* state : states) {
        // Nulls and items that already have a parent are skipped, which also drops a repeated
        // state. Indices count the accepted states only: {a, null, b} puts b at index 1.
        if (!state || state->parent()) continue;
        states_.push_back(state);
        addChild(state);
    }
    if (states_.empty()) return false;
    callback_ = std::move(cb);
    setSelectedIndex(0);
    return true;
}

// An index out of range changes nothing. The callback is not run from here, only from activate().
void MenuToggle::setSelectedIndex(std::size_t index) {
    if (index >= states_.size()) return;
    // A switch during a press moves the pressed look: the old state is released here and the new
    // one pressed at the end.
    if (pressed_ && index != selected_) states_[selected_]->unpress();
    selected_ = index;
    // The toggle takes the size of the selected state, so its touch area can change with each
    // switch.
    const Size size = states_[selected_]->contentSize();
    setContentSize(size);
    for (std::size_t i = 0; i < states_.size(); ++i) {
        states_[i]->setPosition(size.width / 2, size.height / 2);
        states_[i]->setVisible(i == selected_);
    }
    if (pressed_) states_[selected_]->press();
}

MenuItem* MenuToggle::selectedItem() const { return states_.empty() ? nullptr : states_[selected_]; }

void MenuToggle::press() {
    MenuItem::press();
    if (MenuItem* item = selectedItem()) item->press();
}

void MenuToggle::unpress() {
    MenuItem::unpress();
    if (MenuItem* item = selectedItem()) item->unpress();
}

// Moves to the next state and wraps round: with three states, index 2 goes to (2 + 1) % 3 = 0. The
// switch comes before the callback, which therefore sees the new state, and it happens even
// without a callback. The callbacks of the states themselves are not run.
void MenuToggle::activate() {
    if (!enabled_ || states_.empty()) return;
    RefPtr<MenuItem> guard(this);
    setSelectedIndex((selected_ + 1) % states_.size());
    if (!callback_) return;
    Callback cb = callback_;
    cb(this);
}

// --- Menu ---

Menu* Menu::create() {
    return createAutoreleased<Menu>();
}

bool Menu::init() { return Node::init(); }

Menu::~Menu() {
    // The handlers capture a raw pointer to this menu, so a listener still registered must go
    // before the menu does.
    if (listener_) InputDispatcher::instance().removeListener(listener_.get());
}

MenuItem* Menu::itemAt(Vec2 worldPoint) {
    const Vec2 local = convertToNodeSpace(worldPoint);
    const auto& kids = children();
    // The item drawn last is on top, so it wins where items overlap.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        // Only direct children that are items count, so a touch on a toggle finds the toggle and
        // not its inner state. A hidden or disabled item does not block an enabled one beneath it.
        auto* item = dynamic_cast<MenuItem*>(it->get());
        if (item && item->isVisible() && item->isEnabled() && item->boundingBox().contains(local)) return item;
    }
    return nullptr;
}

void Menu::onEnter() {
    Node::onEnter();
    if (listener_) return;
    listener_ = RefPtr<TouchListener>(TouchListener::create());
    if (!listener_) return;
    listener_->setSwallowTouches(true);
    // The handlers may capture the menu itself: the listener is removed before the menu goes.
    listener_->onBegan = [this](Touch* touch) {
        if (!enabled_ || tracked_ || !isRunning() || !isShown()) return false;
        MenuItem* item = itemAt(touch->location);
        if (!item) return false;
        tracked_ = RefPtr<MenuItem>(item);
        item->press();
        return true;
    };
    listener_->onMoved = [this](Touch* touch) {
        MenuItem* item = itemAt(touch->location);
        if (item == tracked_.get()) return;
        if (tracked_) tracked_->unpress();
        tracked_ = RefPtr<MenuItem>(item);
        if (item) item->press();
    };
    listener_->onEnded = [this](Touch* touch) {
        RefPtr<MenuItem> item = tracked_;
        tracked_ = RefPtr<MenuItem>();
        if (!item) return;
        item->unpress();
        // A menu switched off or hidden while the finger was down runs nothing: its buttons were
        // taken away from the player (a panel opened over them) before the press was finished.
        if (!takesInput()) return;
        // The end point counts as a last move: a touch released off the item runs nothing.
        if (item->parent() == this && itemAt(touch->location) == item.get()) item->activate();
    };
    listener_->onCancelled = [this](Touch*) {
        RefPtr<MenuItem> item = tracked_;
        tracked_ = RefPtr<MenuItem>();
        if (item) item->unpress();
    };
    InputDispatcher::instance().addTouchListener(listener_.get(), this);
}

bool Menu::takesInput() const { return enabled_ && isRunning() && isShown(); }

std::vector<Menu::Row> Menu::focusRows() {
    std::vector<Row> rows;
    if (!takesInput()) return rows;
    struct Placed { MenuItem* item; Rect box; };
    std::vector<Placed> placed;
    // An item wholly off the design area (a button still sliding in) is out of sight: the focus
    // would press what the player cannot see.
    const Size design = Scene::designSize();
    const Rect screen{0, 0, design.width, design.height};
    for (const RefPtr<Node>& child : children()) {
        auto* item = dynamic_cast<MenuItem*>(child.get());
        if (!item || !item->isVisible() || !item->isEnabled()) continue;
        const Rect box = item->worldBox();
        if (box.overlaps(screen)) placed.push_back({item, box});
    }
    // From the top down; a stable sort keeps the menu's own order among equal heights.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return a.box.midY() > b.box.midY(); });
    std::vector<Rect> rowBoxes;  // the first (highest) item of each row
    for (const Placed& p : placed) {
        if (rowBoxes.empty() || p.box.midY() < rowBoxes.back().minY()) {
            rowBoxes.push_back(p.box);
            rows.emplace_back();
        }
        rows.back().push_back(p.item);
    }
    for (Row& row : rows) {
        std::stable_sort(row.begin(), row.end(),
                         [](MenuItem* a, MenuItem* b) { return a->worldBox().midX() < b->worldBox().midX(); });
    }
    return rows;
}

bool Menu::hasItemsToFocus() {
    if (!takesInput()) return false;
    for (const RefPtr<Node>& child : children()) {
        auto* item = dynamic_cast<MenuItem*>(child.get());
        if (item && item->isVisible() && item->isEnabled()) return true;
    }
    return false;
}

Menu::Row Menu::focusableItems() {
    Row items;
    for (const Row& row : focusRows()) items.insert(items.end(), row.begin(), row.end());
    return items;
}

bool Menu::activateItem(MenuItem* item) {
    if (!item || InputDispatcher::instance().isBlocked()) return false;
    const Row items = focusableItems();
    if (std::find(items.begin(), items.end(), item) == items.end()) return false;
    item->activate();
    return true;
}

Menu* Menu::topmostFocusable() {
    for (Node* node : InputDispatcher::instance().touchNodesInPriorityOrder()) {
        auto* menu = dynamic_cast<Menu*>(node);
        if (menu && menu->hasItemsToFocus()) return menu;
    }
    return nullptr;
}

void Menu::onExit() {
    if (listener_) {
        InputDispatcher::instance().removeListener(listener_.get());
        // Clearing the reference lets the next onEnter() make and register a new listener.
        listener_ = RefPtr<TouchListener>();
    }
    // A touch cut short by the exit is dropped without activation. Left set, tracked_ would make
    // onBegan refuse every touch after the menu is entered again.
    if (tracked_) {
        RefPtr<MenuItem> item = tracked_;
        tracked_ = RefPtr<MenuItem>();
        item->unpress();
    }
    Node::onExit();
}

}  // namespace eng
