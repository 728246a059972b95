// Menus: pressed looks, activation on release, disabled menus and items, toggles, fall-through,
// and the key focus: which items it visits, in which order, how it moves and presses.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/ui/Menu.h"
#include "engine/ui/MenuFocus.h"
#include "engine/nodes/Sprite.h"
#include "engine/resources/SpriteFrame.h"
#include "engine/resources/Texture.h"
#include "support/EngineFixture.h"

namespace {

using namespace eng;
using enginetest::EngineTest;

// Each test gets a running scene with two children: a layer whose listener claims whatever reaches
// it, and a menu in front of it. Touches go straight into the director's input, so the two records
// tell the outcome: senders holds which item ran, layerTouches how many touches the menu let
// through.
class MenuTest : public EngineTest {
protected:
    void SetUp() override {
        // The base comes first, since the scene and the director used below belong to it. A failed
        // ASSERT here leaves SetUp and skips the test body, while TearDown still runs.
        EngineTest::SetUp();
        // The picture size sets the button size, and the coordinates of the tests rest on it: a
        // button centred at (300, 400) covers 250..350 × 370..430.
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 100, 60, 32, SDL_PIXELFORMAT_RGBA32);
        ASSERT_NE(surface, nullptr);
        texture = RefPtr<Texture>(Texture::createFromSurface(surface, "test/button.png"));
        ASSERT_TRUE(texture);
        scene = runNewScene();
        // The layer under the menu, which takes whatever the menu leaves.
        layer = Layer::create();
        scene->addChild(layer);
        TouchListener* l = TouchListener::create();
        // Swallowing and returning true make the layer the last stop for a touch. The count goes
        // up in onBegan, so a touch counts once however it moves or ends.
        l->setSwallowTouches(true);
        l->onBegan = [this](Touch*) {
            ++layerTouches;
            return true;
        };
        director().input().addTouchListener(l, layer);
        menu = Menu::create();
        // The higher z-order puts the menu in front of the layer, so it is offered each touch
        // first.
        scene->addChild(menu, 1);
    }
    void TearDown() override {
        // Released before the base tears down; left to the fixture's destructor, this reference
        // would last until after TearDown.
        texture = RefPtr<Texture>();
        EngineTest::TearDown();
    }
    // Makes a new sprite on each call over the one shared texture, so a button's pictures look the
    // same but can be told apart by pointer. The check is EXPECT because ASSERT needs a function
    // returning void.
    Sprite* picture() {
        Sprite* s = Sprite::createWithFrame(SpriteFrame::create(texture.get()));
        EXPECT_NE(s, nullptr);
        return s;
    }
    // A 100 × 60 button centred at the point, counting its activations.
    MenuButton* button(Vec2 at, bool withPressed = true, bool withDisabled = false) {
        // The callback keeps its sender rather than a bare count, so a test can also tell which of
        // several buttons ran. A null picture stands for a state without a look of its own.
        MenuButton* b = MenuButton::create(picture(), withPressed ? picture() : nullptr,
                                           withDisabled ? picture() : nullptr, [this](Ref* sender) {
                                               senders.push_back(sender);
                                           });
        EXPECT_NE(b, nullptr);
        b->setPosition(at);
        menu->addChild(b);
        return b;
    }
    // Begins and ends one touch with no move between, so with two different points it is the
    // release position alone that tells the menu the finger has left.
    void tap(Vec2 p, Vec2 end) {
        director().input().touchBegan(0, p);
        director().input().touchEnded(0, end);
    }

    RefPtr<Texture> texture;
    // The scene, layer and menu are plain pointers kept alive by the scene graph. A test that
    // takes the menu out and uses it again must hold a RefPtr of its own.
    Scene* scene = nullptr;
    Layer* layer = nullptr;
    Menu* menu = nullptr;
    int layerTouches = 0;
    // The activated items in order. They are only compared by pointer, or counted.
    std::vector<Ref*> senders;
};

// Follows one touch through on, off, on and release. With the button covering 250..350 × 370..430,
// (320, 410) is on it and (500, 410) is not. Leaving only drops the pressed look: the menu still
// holds the touch, so coming back presses again, and the button runs once, at the release.
TEST_F(MenuTest, APressedButtonShowsItsPressedPictureWhileTheTouchStaysOnIt) {
    MenuButton* b = button({300, 400});
    EXPECT_EQ(b->contentSize(), Size(100, 60));
    EXPECT_EQ(b->shownImage(), b->normalImage());
    director().input().touchBegan(0, {320, 410});
    EXPECT_TRUE(b->isPressed());
    EXPECT_EQ(b->shownImage(), b->pressedImage());
    EXPECT_TRUE(b->pressedImage()->isVisible());
    EXPECT_FALSE(b->normalImage()->isVisible());
    director().input().touchMoved(0, {500, 410});  // off the button
    EXPECT_FALSE(b->isPressed());
    EXPECT_TRUE(b->normalImage()->isVisible());
    director().input().touchMoved(0, {300, 400});  // back on it
    EXPECT_TRUE(b->isPressed());
    director().input().touchEnded(0, {300, 400});
    EXPECT_FALSE(b->isPressed());
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0], b);
    EXPECT_EQ(layerTouches, 0);
}

TEST_F(MenuTest, ATouchEndingOffTheButtonRunsNothing) {
    button({300, 400});
    tap({300, 400}, {600, 900});
    EXPECT_TRUE(senders.empty());
    EXPECT_EQ(layerTouches, 0);  // the menu claimed it all the same
}

// The state set before a tap and where the tap must end up. In every row exactly one of the two
// counts is 1: a touch either runs the item or reaches the layer, never both and never neither.
struct FallThroughCase {
    std::string name;
    bool menuEnabled, itemEnabled, itemVisible;
    Vec2 touch;
    int activations, layerTouches;
};

// The edge case taps (350, 430), which is 300 + 50 and 400 + 30: the very corner of the button
// still counts as on it.
const FallThroughCase kFallThrough[] = {
    {"onTheItem", true, true, true, {300, 400}, 1, 0},
    {"besideTheItem", true, true, true, {100, 100}, 0, 1},
    {"disabledMenu", false, true, true, {300, 400}, 0, 1},
    {"disabledItem", true, false, true, {300, 400}, 0, 1},
    {"hiddenItem", true, true, false, {300, 400}, 0, 1},
    {"itemEdge", true, true, true, {350, 430}, 1, 0},
};

TEST_F(MenuTest, WhatTheMenuDoesNotClaimFallsThroughToTheLayerBelow) {
    MenuButton* b = button({300, 400});
    for (const FallThroughCase& c : kFallThrough) {
        SCOPED_TRACE(c.name);
        senders.clear();
        layerTouches = 0;
        // All three switches are set in each round, because the one button serves every case and
        // would otherwise keep the state of the case before.
        menu->setEnabled(c.menuEnabled);
        b->setEnabled(c.itemEnabled);
        b->setVisible(c.itemVisible);
        tap(c.touch, c.touch);
        EXPECT_EQ(static_cast<int>(senders.size()), c.activations);
        EXPECT_EQ(layerTouches, c.layerTouches);
    }
}

// The button itself stays visible and enabled here; hiding its menu is enough to let the touch
// through.
TEST_F(MenuTest, AHiddenMenuClaimsNothing) {
    button({300, 400});
    menu->setVisible(false);
    tap({300, 400}, {300, 400});
    EXPECT_TRUE(senders.empty());
    EXPECT_EQ(layerTouches, 1);
}

// The buttons cover 250..350 and 270..370 across, so x = 310 lies on both. At equal z-order the
// one added later is drawn last and wins.
TEST_F(MenuTest, TheLastDrawnOfOverlappingItemsWins) {
    MenuButton* first = button({300, 400});
    MenuButton* second = button({320, 400});
    tap({310, 400}, {310, 400});
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0], second);
    // Now the second button is drawn beneath the first, and the same tap must change its target:
    // the pick follows the drawing order, not the order of adding.
    second->setZOrder(-1);
    tap({310, 400}, {310, 400});
    ASSERT_EQ(senders.size(), 2u);
    EXPECT_EQ(senders[1], first);
}

TEST_F(MenuTest, TheMenuConvertsTouchesIntoItsOwnSpace) {
    menu->setPosition(100, 200);
    menu->setScale(2);
    button({50, 50});  // 200 × 120 on screen, centred at (200, 300)
    // In the menu's space this is ((290 - 100) / 2, (350 - 200) / 2) = (95, 75), inside the
    // button's 0..100 × 20..80. Unconverted, the point would miss.
    tap({290, 350}, {290, 350});
    EXPECT_EQ(senders.size(), 1u);
    // Here x becomes (310 - 100) / 2 = 105, just past the button's right edge at 100, so the layer
    // gets the touch.
    tap({310, 300}, {310, 300});
    EXPECT_EQ(senders.size(), 1u);
    EXPECT_EQ(layerTouches, 1);
}

TEST_F(MenuTest, PicturesAreCentredSoAShrunkPressedPictureStaysCentred) {
    Sprite* normal = picture();
    Sprite* pressed = picture();
    pressed->setScale(0.9f);
    MenuButton* b = MenuButton::create(normal, pressed, nullptr, nullptr);
    ASSERT_NE(b, nullptr);
    // At scale 0.9 the picture is 90 × 54 and must sit at 5..95 × 3..57 in the 100 × 60 button.
    // Placed by a corner instead, it would seem to jump sideways when pressed.
    const Rect box = pressed->boundingBox();
    EXPECT_NEAR(box.midX(), 50, 1e-3);
    EXPECT_NEAR(box.midY(), 30, 1e-3);
    EXPECT_NEAR(box.size.width, 90, 1e-3);
    EXPECT_EQ(b->anchorPoint(), Vec2(0.5f, 0.5f));
}

TEST_F(MenuTest, OnePictureMayServeSeveralStates) {
    Sprite* only = picture();
    MenuButton* b = MenuButton::create(only, only, only, nullptr);
    ASSERT_NE(b, nullptr);
    // The shared sprite must be added as a child once, not once per state.
    EXPECT_EQ(b->childCount(), 1u);
    // Changing looks hides one picture and shows another. When both are the same node, the hiding
    // must not win, or the button would vanish while pressed or disabled.
    b->press();
    EXPECT_TRUE(only->isVisible());
    b->setEnabled(false);
    EXPECT_EQ(b->shownImage(), only);
    EXPECT_TRUE(only->isVisible());
}

TEST_F(MenuTest, ADisabledButtonShowsItsDisabledPictureOrElseTheNormalOne) {
    MenuButton* with = button({300, 400}, true, true);
    MenuButton* without = button({300, 600}, true, false);
    with->setEnabled(false);
    without->setEnabled(false);
    EXPECT_EQ(with->shownImage(), with->disabledImage());
    EXPECT_TRUE(with->disabledImage()->isVisible());
    EXPECT_FALSE(with->normalImage()->isVisible());
    EXPECT_EQ(without->shownImage(), without->normalImage());
    // The normal picture is the one a button cannot do without, as the other looks fall back on
    // it.
    EXPECT_EQ(MenuButton::create(nullptr, nullptr, nullptr, nullptr), nullptr);
}

// The index changes before the callback runs, so a handler can read the new state from its sender.
// Two taps on two items give 1 and then 0, wrapping back to the start. The items' own callbacks
// stay silent; only the toggle's runs.
TEST_F(MenuTest, AToggleSwitchesStateThenRunsItsCallback) {
    int ownCallbacks = 0;
    MenuButton* on = MenuButton::create(picture(), picture(), nullptr, [&](Ref*) { ++ownCallbacks; });
    MenuButton* off = MenuButton::create(picture(), picture(), nullptr, [&](Ref*) { ++ownCallbacks; });
    std::vector<std::size_t> seen;
    MenuToggle* toggle = MenuToggle::create({on, off}, [&](Ref* sender) {
        seen.push_back(static_cast<MenuToggle*>(sender)->selectedIndex());
    });
    ASSERT_NE(toggle, nullptr);
    toggle->setPosition(300, 400);
    menu->addChild(toggle);
    EXPECT_EQ(toggle->selectedItem(), on);
    EXPECT_EQ(toggle->contentSize(), Size(100, 60));
    EXPECT_TRUE(on->isVisible());
    EXPECT_FALSE(off->isVisible());

    // Begin and end are sent apart to look at the toggle while it is held: the item on show takes
    // the pressed look, and nothing switches before the release.
    director().input().touchBegan(0, {300, 400});
    EXPECT_TRUE(on->isPressed());
    EXPECT_EQ(on->shownImage(), on->pressedImage());
    director().input().touchEnded(0, {300, 400});
    EXPECT_EQ(toggle->selectedIndex(), 1u);
    EXPECT_FALSE(on->isPressed());
    EXPECT_TRUE(off->isVisible());
    EXPECT_FALSE(on->isVisible());
    tap({300, 400}, {300, 400});
    EXPECT_EQ(seen, (std::vector<std::size_t>{1, 0}));
    EXPECT_EQ(ownCallbacks, 0);
    // A toggle needs at least one item to show, so an empty list makes none.
    EXPECT_EQ(MenuToggle::create({}, nullptr), nullptr);
}

TEST_F(MenuTest, AMenuListensOnlyWhileInTheRunningScene) {
    const std::size_t before = director().input().touchListenerCount();
    // Without this reference the removal could free the menu before it is added again.
    RefPtr<Menu> keep(menu);
    menu->removeFromParent();
    // A menu accounts for exactly one listener, gone as soon as it leaves the running scene and
    // back when it returns. The layer's listener is in both counts.
    EXPECT_EQ(director().input().touchListenerCount(), before - 1);
    scene->addChild(menu);
    EXPECT_EQ(director().input().touchListenerCount(), before);
}

TEST_F(MenuTest, AButtonThatRemovesItsMenuIsSafe) {
    MenuButton* b = button({300, 400});
    // The callback takes away the menu whose button is just running it, so both must outlast the
    // call although the scene has let go of them.
    b->setCallback([this](Ref*) { menu->removeFromParent(); });
    director().stepFrame(1.0 / 60);  // the scene is now the menu's only owner
    tap({300, 400}, {300, 400});
    // Only the layer is left. The second tap at the same point therefore reaches it, while the
    // first was still claimed by the menu.
    EXPECT_EQ(scene->childCount(), 1u);
    tap({300, 400}, {300, 400});
    EXPECT_EQ(layerTouches, 1);
}

// A press that began on a button and ends on it after its menu changed under the finger.
struct HeldPressCase {
    std::string name;
    // Gets every level from the holder down to the button, so a case can switch off, hide or
    // remove any of them while the finger is down.
    std::function<void(Node* holder, Menu* menu, MenuButton* button)> change;
    int activations;
};

// The first row is the control. The last one shows that the state at the release decides: a menu
// disabled and enabled again in mid-press still runs its button.
const HeldPressCase kHeldPress[] = {
    {"nothingChanged", [](Node*, Menu*, MenuButton*) {}, 1},
    {"menuDisabled", [](Node*, Menu* m, MenuButton*) { m->setEnabled(false); }, 0},
    {"menuHidden", [](Node*, Menu* m, MenuButton*) { m->setVisible(false); }, 0},
    {"menuRemoved", [](Node*, Menu* m, MenuButton*) { m->removeFromParent(); }, 0},
    {"ancestorHidden", [](Node* h, Menu*, MenuButton*) { h->setVisible(false); }, 0},
    {"ancestorRemoved", [](Node* h, Menu*, MenuButton*) { h->removeFromParent(); }, 0},
    {"buttonDisabled", [](Node*, Menu*, MenuButton* b) { b->setEnabled(false); }, 0},
    {"buttonHidden", [](Node*, Menu*, MenuButton* b) { b->setVisible(false); }, 0},
    {"buttonRemoved", [](Node*, Menu*, MenuButton* b) { b->removeFromParent(); }, 0},
    {"disabledAndEnabledAgain", [](Node*, Menu* m, MenuButton*) { m->setEnabled(false); m->setEnabled(true); }, 1},
};

TEST_F(MenuTest, AButtonHeldWhileItsMenuIsSwitchedOffHiddenOrRemovedRunsNothingOnRelease) {
    for (const HeldPressCase& c : kHeldPress) {
        SCOPED_TRACE(c.name);
        // A panel of its own over the fixture's menu: a holder node with a menu and one button.
        RefPtr<Node> holder(Node::create());
        // Above the fixture's menu, which has no buttons in this test.
        scene->addChild(holder.get(), 2);
        // The test holds its own references to the holder, menu and button, so they can still be
        // asked and removed after a case has taken them out of the scene.
        RefPtr<Menu> panel(Menu::create());
        holder->addChild(panel.get());
        int runs = 0;
        RefPtr<MenuButton> b(MenuButton::create(picture(), picture(), nullptr, [&runs](Ref*) { ++runs; }));
        ASSERT_TRUE(b);
        b->setPosition(300, 400);
        panel->addChild(b.get());

        director().input().touchBegan(0, {300, 400});
        ASSERT_TRUE(b->isPressed());
        c.change(holder.get(), panel.get(), b.get());
        director().input().touchEnded(0, {300, 400});
        EXPECT_EQ(runs, c.activations);
        // The pressed look must go in every case, even where nothing ran, or a button shown again
        // later would still look held.
        EXPECT_FALSE(b->isPressed());
        // Leaves the spot free for the next case. Where the case already removed the holder, this
        // second removal has to do nothing.
        holder->removeFromParent();
    }
}

// --- the key focus ---

TEST_F(MenuTest, TheFocusVisitsTheEnabledVisibleItemsRowByRowFromTheTopEachFromTheLeft) {
    // Added out of order; a title row of one, a row of three at one baseline with different
    // anchors, and a lower row of two.
    MenuButton* right = button({500, 300});
    MenuButton* top = button({300, 700});
    MenuButton* left = button({100, 300});
    MenuButton* middle = button({0, 0});
    middle->setAnchorPoint({0, 0});
    middle->setPosition(250, 270);  // 250..350 × 270..330, level with the two others
    // The two lower buttons stand at 100 and 110, and this small difference in height must not
    // split them into two rows.
    MenuButton* lowLeft = button({150, 100});
    MenuButton* lowRight = button({450, 110});
    // This button and the next are at y = 500, between the title and the middle row. If either
    // were counted, a fourth row would appear.
    MenuButton* hidden = button({300, 500});
    hidden->setVisible(false);
    MenuButton* off = button({200, 500});
    off->setEnabled(false);

    // Rows go by the space the items cover, not by their positions: the middle button is
    // positioned at y = 270 and its neighbours at 300, yet all three cover 270..330.
    const std::vector<Menu::Row> rows = menu->focusRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (Menu::Row{top}));
    EXPECT_EQ(rows[1], (Menu::Row{left, middle, right}));
    EXPECT_EQ(rows[2], (Menu::Row{lowLeft, lowRight}));
    // The flat list is the rows joined from top to bottom.
    EXPECT_EQ(menu->focusableItems(), (Menu::Row{top, left, middle, right, lowLeft, lowRight}));
}

TEST_F(MenuTest, AButtonWhollyOffTheDesignAreaIsOutOfTheFocusUntilItSlidesOn) {
    // The design area is 768 × 1280; the buttons are 100 × 60.
    MenuButton* still = button({384, 640});
    struct Case { const char* name; Vec2 at; bool focusable; };
    // The first four buttons share only an edge with the design area: offRight covers 768..868 and
    // offAbove 1280..1340. Touching the edge is not enough, while 10 units inside, as in
    // partlyOnLeft, are.
    const Case cases[] = {
        {"offLeft", {-50, 640}, false},       // -100..0: touches the edge only
        {"offRight", {818, 640}, false},
        {"offBelow", {384, -30}, false},
        {"offAbove", {384, 1310}, false},
        {"farAboveSlidingIn", {384, 2000}, false},
        {"partlyOnLeft", {-40, 640}, true},   // -90..10
        {"partlyOnTop", {384, 1300}, true},   // 1270..1330
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuButton* sliding = button(c.at);
        const Menu::Row items = menu->focusableItems();
        const bool inFocus = std::find(items.begin(), items.end(), sliding) != items.end();
        EXPECT_EQ(inFocus, c.focusable);
        EXPECT_NE(std::find(items.begin(), items.end(), still), items.end());
        // Pressing obeys the same rule as listing, so a key cannot run a button the player does
        // not see.
        EXPECT_EQ(menu->activateItem(sliding), c.focusable);
        sliding->setPosition(384, 300);  // slid on
        // The button at rest and the one that slid on. The count holds in every round because each
        // sliding button is removed at the end of its case.
        EXPECT_EQ(menu->focusableItems().size(), 2u);
        sliding->removeFromParent();
    }
    EXPECT_EQ(senders.size(), 2u);  // only the two partly on screen ran
}

TEST_F(MenuTest, AMenuThatTakesNoInputOffersNothingToFocusOrPress) {
    MenuButton* b = button({300, 400});
    // Every change comes with its undo, so each case starts from a menu that works and also proves
    // that the menu recovers.
    struct Case { const char* name; std::function<void()> change, undo; };
    const Case cases[] = {
        {"disabled", [this] { menu->setEnabled(false); }, [this] { menu->setEnabled(true); }},
        {"hidden", [this] { menu->setVisible(false); }, [this] { menu->setVisible(true); }},
        {"ancestorHidden", [this] { scene->setVisible(false); }, [this] { scene->setVisible(true); }},
        {"inputHeldBack", [this] { director().input().setBlocked(true); }, [this] { director().input().setBlocked(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        senders.clear();
        c.change();
        // With input held back only the pressing is checked; what the focus list holds then is
        // left open.
        if (std::string(c.name) != "inputHeldBack") {
            EXPECT_TRUE(menu->focusableItems().empty());
        }
        EXPECT_FALSE(menu->activateItem(b));
        EXPECT_TRUE(senders.empty());
        c.undo();
        EXPECT_TRUE(menu->activateItem(b));
        EXPECT_EQ(senders.size(), 1u);
    }
    // Keeps the menu alive outside the scene, to show that a menu without a scene neither offers
    // nor runs anything, though it is enabled and visible.
    RefPtr<Menu> keep(menu);
    menu->removeFromParent();
    EXPECT_TRUE(menu->focusableItems().empty());
    EXPECT_FALSE(menu->activateItem(b));
}

TEST_F(MenuTest, AKeyPressRunsTheItemAsATapDoesAndNothingThatIsNoLongerThere) {
    MenuButton* b = button({300, 400});
    MenuButton* other = button({500, 400});
    // The sender is the button itself, as with a tap, so a handler cannot tell a key from a
    // finger.
    EXPECT_TRUE(menu->activateItem(b));
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0], b);
    EXPECT_EQ(layerTouches, 0);
    // Items that went away, were switched off or hidden, or belong to another menu run nothing.
    RefPtr<MenuButton> gone(other);
    other->removeFromParent();
    EXPECT_FALSE(menu->activateItem(other));
    b->setEnabled(false);
    EXPECT_FALSE(menu->activateItem(b));
    b->setEnabled(true);
    b->setVisible(false);
    EXPECT_FALSE(menu->activateItem(b));
    EXPECT_FALSE(menu->activateItem(nullptr));
    // Still the one activation from the start: none of the four refused presses ran anything.
    EXPECT_EQ(senders.size(), 1u);
}

TEST_F(MenuTest, AKeyPressOnAToggleSwitchesItAsATapDoes) {
    MenuToggle* toggle = MenuToggle::create({MenuButton::create(picture(), nullptr, nullptr, nullptr),
                                             MenuButton::create(picture(), nullptr, nullptr, nullptr)},
                                            [this](Ref* sender) { senders.push_back(sender); });
    ASSERT_NE(toggle, nullptr);
    toggle->setPosition(300, 400);
    menu->addChild(toggle);
    // The toggle is the menu's item, not the button it shows, so the toggle is what a key presses:
    // it moves from 0 to 1 and calls back once.
    EXPECT_TRUE(menu->activateItem(toggle));
    EXPECT_EQ(toggle->selectedIndex(), 1u);
    EXPECT_EQ(senders.size(), 1u);
}

TEST_F(MenuTest, TheTopmostFocusableMenuIsTheOneATapWouldReachFirst) {
    button({300, 400});
    EXPECT_EQ(Menu::topmostFocusable(), menu);
    // A panel above it, with a menu of its own.
    Node* panel = Node::create();
    scene->addChild(panel, 3);
    Menu* panelMenu = Menu::create();
    panel->addChild(panelMenu);
    // Being in front is not enough; a menu without a focusable item is passed over for the next
    // one below.
    EXPECT_EQ(Menu::topmostFocusable(), menu);  // nothing to focus on the panel yet
    MenuButton* ok = MenuButton::create(picture(), nullptr, nullptr, nullptr);
    ok->setPosition(100, 100);
    panelMenu->addChild(ok);
    EXPECT_EQ(Menu::topmostFocusable(), panelMenu);
    panelMenu->setEnabled(false);
    EXPECT_EQ(Menu::topmostFocusable(), menu);
    panelMenu->setEnabled(true);
    // Hiding the panel counts for the menu inside it, which is itself still visible and enabled.
    panel->setVisible(false);
    EXPECT_EQ(Menu::topmostFocusable(), menu);
    panel->setVisible(true);
    // With the fixture's menu disabled and the panel out of the scene, no candidate is left and
    // the answer is null.
    menu->setEnabled(false);
    panel->removeFromParent();
    EXPECT_EQ(Menu::topmostFocusable(), nullptr);
}

struct FocusMoveCase {
    std::string name;
    int from;  // index in the items below; -1 for an item not among them
    FocusMove move;
    int to;
};

// Items 0 (top, middle), then 1 2 3 (a row, left to right), then 4 5 (a lower row under 1 and 3).
const FocusMoveCase kFocusMoves[] = {
    {"nextStepsOn", 1, FocusMove::Next, 2},
    {"nextCrossesRows", 3, FocusMove::Next, 4},
    {"nextWrapsAtTheEnd", 5, FocusMove::Next, 0},
    {"previousWrapsAtTheStart", 0, FocusMove::Previous, 5},
    {"previousStepsBack", 2, FocusMove::Previous, 1},
    {"rightStepsOn", 1, FocusMove::Right, 2},
    {"rightStopsAtTheEnd", 5, FocusMove::Right, 5},
    {"leftStopsAtTheStart", 0, FocusMove::Left, 0},
    {"leftCrossesRows", 4, FocusMove::Left, 3},
    {"downToTheNearest", 0, FocusMove::Down, 2},
    {"downFromTheRight", 3, FocusMove::Down, 5},
    {"downStopsAtTheBottom", 4, FocusMove::Down, 4},
    {"upToTheNearest", 5, FocusMove::Up, 3},
    {"upFromTheLeft", 1, FocusMove::Up, 0},
    {"upStopsAtTheTop", 0, FocusMove::Up, 0},
    {"aStrangerStartsAtTheFirst", -1, FocusMove::Next, 0},
    {"aStrangerStartsAtTheFirstWhateverTheMove", -1, FocusMove::Down, 0},
};

TEST_F(MenuTest, TheFocusMovesByKeysAcrossAndBetweenRows) {
    // The order of creation gives the indices used in the table. Across, the rows stand at 300,
    // then 100, 300, 500, then 100 and 500, so down from item 0 finds item 2 straight below, and
    // up from item 5 finds item 3.
    std::vector<MenuItem*> items = {button({300, 700}), button({100, 400}), button({300, 400}),
                                    button({500, 400}), button({100, 100}), button({500, 100})};
    // Never added to the menu, so it is in none of the rows; from it any move must land on the
    // first item.
    RefPtr<MenuButton> stranger(MenuButton::create(picture(), nullptr, nullptr, nullptr));
    const std::vector<Menu::Row> rows = menu->focusRows();
    ASSERT_EQ(rows.size(), 3u);
    for (const FocusMoveCase& c : kFocusMoves) {
        SCOPED_TRACE(c.name);
        MenuItem* from = c.from < 0 ? stranger.get() : items[c.from];
        // Next and Previous wrap around the ends, Left and Right stop there, and all four cross
        // from row to row. Up and Down pick the nearest item across in the neighbouring row.
        EXPECT_EQ(moveFocus(rows, from, c.move), items[c.to]);
    }
    EXPECT_EQ(moveFocus({}, items[0], FocusMove::Next), nullptr);
}

TEST_F(MenuTest, TheKeyFocusShowsAtTheFirstKeyThenMovesAndPresses) {
    MenuButton* a = button({100, 400});
    MenuButton* b = button({300, 400});
    KeyFocus focus;
    EXPECT_EQ(focus.current(), nullptr) << "hidden until a key";
    // A press with the focus still hidden is used up by showing it, on the leftmost button here,
    // and reports false because nothing ran.
    EXPECT_FALSE(focus.press());
    EXPECT_TRUE(senders.empty()) << "the first key only shows it";
    EXPECT_EQ(focus.current(), a);
    focus.move(FocusMove::Right);
    EXPECT_EQ(focus.current(), b);
    EXPECT_TRUE(focus.press());
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0], b);
    // A click hides it; the next key shows it where it was, moving and pressing nothing.
    focus.hide();
    EXPECT_EQ(focus.current(), nullptr);
    // Moving left from b would give a. The answer is still b, so hiding kept the place and this
    // key only brought the focus back.
    focus.move(FocusMove::Left);
    EXPECT_EQ(focus.current(), b);
    EXPECT_EQ(layerTouches, 0);
}

// What becomes of the focused button before the next key: that key only puts the focus on the
// first item of the topmost menu, pressing nothing.
struct FocusGoneCase {
    std::string name;
    std::function<void(Menu* menu, MenuButton* focused, Node* panel)> change;
    bool panelOnTop;  // the panel's button takes the focus
};

TEST_F(MenuTest, AKeyAfterTheFocusedButtonWentAwayPressesNothingAndFocusesTheFirstButtonLeft) {
    // The last case does what SceneMenu::createDialog does: it disables the menu below and brings
    // a panel above it, so the focus has to change menus.
    const FocusGoneCase cases[] = {
        {"removed", [](Menu*, MenuButton* f, Node*) { f->removeFromParent(); }, false},
        {"hidden", [](Menu*, MenuButton* f, Node*) { f->setVisible(false); }, false},
        {"switchedOff", [](Menu*, MenuButton* f, Node*) { f->setEnabled(false); }, false},
        {"aPanelOpenedOverIt", [](Menu* m, MenuButton*, Node* p) { m->setEnabled(false); p->setVisible(true); }, true},
    };
    for (const FocusGoneCase& c : cases) {
        SCOPED_TRACE(c.name);
        Menu* row = Menu::create();
        scene->addChild(row, 1);
        std::vector<std::string> ran;
        // Builds a button that writes its name into ran when activated, which shows the order of
        // runs as well as their number.
        const auto make = [&](Menu* into, Vec2 at, const char* name) {
            MenuButton* m = MenuButton::create(picture(), nullptr, nullptr, [&ran, name](Ref*) { ran.push_back(name); });
            m->setPosition(at);
            into->addChild(m);
            return m;
        };
        MenuButton* first = make(row, {100, 400}, "first");
        MenuButton* focused = make(row, {300, 400}, "focused");
        Node* panel = Node::create();
        // Hidden at first, since the panel's menu would otherwise be the topmost one and take the
        // focus before the case begins.
        panel->setVisible(false);
        scene->addChild(panel, 3);
        Menu* panelMenu = Menu::create();
        panel->addChild(panelMenu);
        MenuButton* ok = make(panelMenu, {500, 800}, "ok");
        menu->setEnabled(false);  // the fixture's own menu stays out of this

        KeyFocus focus;
        // Two moves are needed: the first only shows the focus on the first button, the second
        // takes it to the other one.
        focus.move(FocusMove::Next);
        focus.move(FocusMove::Next);
        ASSERT_EQ(focus.current(), focused);
        c.change(row, focused, panel);
        // Asked before any further key: the focus must notice by itself that its button can no
        // longer be used.
        EXPECT_EQ(focus.current(), nullptr) << "no frame on what went";
        // This press only finds a new place. Had it also run the button there, the player would
        // have started something never shown as focused.
        EXPECT_FALSE(focus.press());
        EXPECT_TRUE(ran.empty());
        EXPECT_EQ(focus.current(), c.panelOnTop ? ok : first);
        // Now that the new button has been shown, the second press runs it, and only it.
        EXPECT_TRUE(focus.press());
        EXPECT_EQ(ran, std::vector<std::string>{c.panelOnTop ? "ok" : "first"});

        // The focus forgets its button before the nodes of this round go.
        focus.clear();
        row->removeFromParent();
        panel->removeFromParent();
        menu->setEnabled(true);
    }
}

TEST_F(MenuTest, WithNothingToFocusTheKeysDoNothing) {
    KeyFocus focus;
    // The menu has no buttons yet, so there is nothing to show.
    focus.move(FocusMove::Next);
    EXPECT_EQ(focus.current(), nullptr);
    EXPECT_FALSE(focus.press());
    MenuButton* b = button({300, 400});
    menu->setEnabled(false);
    EXPECT_FALSE(focus.press());
    EXPECT_EQ(focus.current(), nullptr);
    menu->setEnabled(true);
    // The earlier keys found nothing to show, so they do not count as the first one: this press
    // still only shows the focus and runs nothing.
    EXPECT_FALSE(focus.press());
    EXPECT_EQ(focus.current(), b);
    EXPECT_TRUE(senders.empty());
}

}  // namespace
