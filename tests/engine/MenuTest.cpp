// Menus: pressed looks, activation on release, disabled menus and items, toggles, fall-through.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "engine/ui/Menu.h"
#include "engine/nodes/Sprite.h"
#include "engine/resources/SpriteFrame.h"
#include "engine/resources/Texture.h"
#include "support/EngineFixture.h"

namespace {

using namespace eng;
using enginetest::EngineTest;

// Taps on a menu and checks which button runs, which picture it shows and what reaches the layer
// underneath. The layer has a listener that swallows whatever it is asked for, so its counter is a
// direct measure of what the menu left alone. Both sit in one running scene, the menu at z 1 above
// the layer at 0, and so the menu is asked first. Buttons report their activation by pushing the
// sender into a list. A press begins with the touch, follows its moves and activates on release.
class MenuTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The surface gives the pictures their size, and through them the buttons, so the 100 and
        // 60 here are behind all the touch positions below.
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 100, 60, 32, SDL_PIXELFORMAT_RGBA32);
        ASSERT_NE(surface, nullptr);
        texture = RefPtr<Texture>(Texture::createFromSurface(surface, "test/button.png"));
        ASSERT_TRUE(texture);
        scene = runNewScene();
        // The layer under the menu, which takes whatever the menu leaves.
        layer = Layer::create();
        scene->addChild(layer);
        TouchListener* l = TouchListener::create();
        l->setSwallowTouches(true);
        l->onBegan = [this](Touch*) {
            ++layerTouches;
            return true;
        };
        director().input().addTouchListener(l, layer);
        menu = Menu::create();
        scene->addChild(menu, 1);
    }
    void TearDown() override {
        // The texture is released before the base fixture takes down the engine it was created
        // under.
        texture = RefPtr<Texture>();
        EngineTest::TearDown();
    }
    Sprite* picture() {
        Sprite* s = Sprite::createWithFrame(SpriteFrame::create(texture.get()));
        // An ASSERT would not compile in a function that returns a value, so the helpers use
        // EXPECT and callers still get the pointer.
        EXPECT_NE(s, nullptr);
        return s;
    }
    // A 100 × 60 button centred at the point, counting its activations.
    MenuButton* button(Vec2 at, bool withPressed = true, bool withDisabled = false) {
        // Each state gets a sprite of its own, since a node can have only one parent and is shown
        // or hidden by itself.
        MenuButton* b = MenuButton::create(picture(), withPressed ? picture() : nullptr,
                                           withDisabled ? picture() : nullptr, [this](Ref* sender) {
                                               senders.push_back(sender);
                                           });
        EXPECT_NE(b, nullptr);
        b->setPosition(at);
        menu->addChild(b);
        return b;
    }
    void tap(Vec2 p, Vec2 end) {
        director().input().touchBegan(0, p);
        director().input().touchEnded(0, end);
    }

    RefPtr<Texture> texture;
    Scene* scene = nullptr;
    Layer* layer = nullptr;
    Menu* menu = nullptr;
    int layerTouches = 0;
    std::vector<Ref*> senders;
};

TEST_F(MenuTest, APressedButtonShowsItsPressedPictureWhileTheTouchStaysOnIt) {
    MenuButton* b = button({300, 400});
    EXPECT_EQ(b->contentSize(), Size(100, 60));
    EXPECT_EQ(b->shownImage(), b->normalImage());
    // The button covers 250 to 350 across and 370 to 430 up, so this point is inside but off its
    // centre.
    director().input().touchBegan(0, {320, 410});
    EXPECT_TRUE(b->isPressed());
    EXPECT_EQ(b->shownImage(), b->pressedImage());
    EXPECT_TRUE(b->pressedImage()->isVisible());
    EXPECT_FALSE(b->normalImage()->isVisible());
    director().input().touchMoved(0, {500, 410});  // off the button
    EXPECT_FALSE(b->isPressed());
    EXPECT_TRUE(b->normalImage()->isVisible());
    // Leaving the button does not give up the touch: coming back presses it again, and the release
    // then counts as a normal activation.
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
    // The release point is what decides the activation, not the point where the touch began.
    tap({300, 400}, {600, 900});
    EXPECT_TRUE(senders.empty());
    EXPECT_EQ(layerTouches, 0);  // the menu claimed it all the same
}

struct FallThroughCase {
    std::string name;
    bool menuEnabled, itemEnabled, itemVisible;
    Vec2 touch;
    int activations, layerTouches;
};

// The corner case touches (300 + 50, 400 + 30), which shows that the edge belongs to the button.
// In each row where nothing is activated the layer gets the touch instead, so a touch is never
// lost or used twice.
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
        // One button serves all rows, so all three switches are set in each round and nothing
        // carries over from the row before.
        menu->setEnabled(c.menuEnabled);
        b->setEnabled(c.itemEnabled);
        b->setVisible(c.itemVisible);
        tap(c.touch, c.touch);
        EXPECT_EQ(static_cast<int>(senders.size()), c.activations);
        EXPECT_EQ(layerTouches, c.layerTouches);
    }
}

TEST_F(MenuTest, AHiddenMenuClaimsNothing) {
    button({300, 400});
    menu->setVisible(false);
    tap({300, 400}, {300, 400});
    EXPECT_TRUE(senders.empty());
    // The button was not hidden itself; hiding the menu above it is enough.
    EXPECT_EQ(layerTouches, 1);
}

TEST_F(MenuTest, TheLastDrawnOfOverlappingItemsWins) {
    MenuButton* first = button({300, 400});
    MenuButton* second = button({320, 400});
    // The buttons cover 250 to 350 and 270 to 370, so x = 310 lies on both.
    tap({310, 400}, {310, 400});
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0], second);
    // A negative z puts the second button below the first, and hit testing follows the new drawing
    // order straight away.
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
    // button's 0 to 100 by 20 to 80.
    tap({290, 350}, {290, 350});
    EXPECT_EQ(senders.size(), 1u);
    // Here x becomes (310 - 100) / 2 = 105, just past the edge, so the touch goes to the layer.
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
    // The button takes its size from the normal picture, so the centre is (50, 30). The pressed
    // one is 100 * 0.9 = 90 wide and shares that centre.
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
    // The same sprite passed three times is added once, since a second add would be refused for
    // having a parent.
    EXPECT_EQ(b->childCount(), 1u);
    // Switching looks hides the other pictures and shows the current one. When they are the same
    // sprite, it must end up visible.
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
    // A missing disabled picture falls back to the normal one, so the button never goes blank.
    EXPECT_EQ(without->shownImage(), without->normalImage());
    // The normal picture is required, and without it no button is made.
    EXPECT_EQ(MenuButton::create(nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(MenuTest, AToggleSwitchesStateThenRunsItsCallback) {
    int ownCallbacks = 0;
    MenuButton* on = MenuButton::create(picture(), picture(), nullptr, [&](Ref*) { ++ownCallbacks; });
    MenuButton* off = MenuButton::create(picture(), picture(), nullptr, [&](Ref*) { ++ownCallbacks; });
    std::vector<std::size_t> seen;
    MenuToggle* toggle = MenuToggle::create({on, off}, [&](Ref* sender) {
        // The index is read inside the callback, so it tells whether the switch came before the
        // call. The sender is the toggle, not the item that was touched.
        seen.push_back(static_cast<MenuToggle*>(sender)->selectedIndex());
    });
    ASSERT_NE(toggle, nullptr);
    toggle->setPosition(300, 400);
    menu->addChild(toggle);
    EXPECT_EQ(toggle->selectedItem(), on);
    EXPECT_EQ(toggle->contentSize(), Size(100, 60));
    EXPECT_TRUE(on->isVisible());
    EXPECT_FALSE(off->isVisible());

    director().input().touchBegan(0, {300, 400});
    // The touch on the toggle is passed on to the selected item, which shows its own pressed look.
    EXPECT_TRUE(on->isPressed());
    EXPECT_EQ(on->shownImage(), on->pressedImage());
    director().input().touchEnded(0, {300, 400});
    EXPECT_EQ(toggle->selectedIndex(), 1u);
    // The item must be released before it is hidden, or it would still look pressed when its turn
    // comes again.
    EXPECT_FALSE(on->isPressed());
    EXPECT_TRUE(off->isVisible());
    EXPECT_FALSE(on->isVisible());
    tap({300, 400}, {300, 400});
    // The first tap moves from 0 to 1 and the second wraps round to 0.
    EXPECT_EQ(seen, (std::vector<std::size_t>{1, 0}));
    // Inside a toggle the items serve as pictures for its states, and their own callbacks are not
    // run.
    EXPECT_EQ(ownCallbacks, 0);
    EXPECT_EQ(MenuToggle::create({}, nullptr), nullptr);
}

TEST_F(MenuTest, AMenuListensOnlyWhileInTheRunningScene) {
    const std::size_t before = director().input().touchListenerCount();
    // The menu has to outlive its removal, because it is added again below.
    RefPtr<Menu> keep(menu);
    menu->removeFromParent();
    // The listener goes when the menu leaves the running scene and is back as soon as it enters
    // again, so repeated moves do not pile up listeners.
    EXPECT_EQ(director().input().touchListenerCount(), before - 1);
    scene->addChild(menu);
    EXPECT_EQ(director().input().touchListenerCount(), before);
}

TEST_F(MenuTest, AButtonThatRemovesItsMenuIsSafe) {
    MenuButton* b = button({300, 400});
    // The callback destroys the menu, and the button with it, while the release is still being
    // handled. Code that runs after a callback must not rely on either still being there.
    b->setCallback([this](Ref*) { menu->removeFromParent(); });
    director().stepFrame(1.0 / 60);  // the scene is now the menu's only owner
    tap({300, 400}, {300, 400});
    // Only the layer is left in the scene.
    EXPECT_EQ(scene->childCount(), 1u);
    tap({300, 400}, {300, 400});
    // The count is 1 and not 2: the first tap was claimed by the menu at its start and did not
    // pass to the layer when the menu vanished.
    EXPECT_EQ(layerTouches, 1);
}

}  // namespace
