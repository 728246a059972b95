// The dialog base: the panel with its title and button menu, the slide in from above the screen,
// the owner's hit test and switching the buttons off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/Dialog.h"
#include "dialogs/DialogButtons.h"
#include "engine/nodes/Scene.h"
#include "engine/ui/Menu.h"
#include "game/support/DialogView.h"
#include "game/support/GameFixture.h"

namespace {

using gametest::kFrame;

// The smallest dialog: the base with one button at (150, 15) that counts its presses.
class OneButtonDialog : public Dialog {
public:
    static OneButtonDialog* create() { return eng::createAutoreleased<OneButtonDialog>(std::string("text-exit")); }
    eng::MenuButton* button = nullptr;
    int presses = 0;

protected:
    // The constructor and init are protected, so the creation helper needs friendship to reach
    // them.
    friend struct eng::Creation;
    OneButtonDialog() = default;
    using Dialog::init;
    bool init(const std::string& titleName) {
        // The base goes first: the steps below add to its menu. A false result here, or for a
        // missing button, reports the creation as failed.
        if (!Dialog::init(ResourceManager::getInstance()->getFrame(titleName, "png"))) return false;
        button = tintedButton("bt-back", [this] { ++presses; });
        if (!button) return false;
        button->setPosition(150.0f, 15.0f);
        menu->addChild(button);
        return true;
    }
};

class DialogBase : public gametest::EngineTest {
protected:
    // Builds the scene, its layer and the dialog in that order, without advancing time, so each
    // test begins at the very start of the slide. A failed ASSERT here makes the test body be
    // skipped, so the tests can use the pointers without checking them again.
    void SetUp() override {
        EngineTest::SetUp();
        eng::Director::instance().setView(nullptr);
        scene = eng::Scene::create();
        ASSERT_NE(scene, nullptr);
        layer = eng::Layer::create();
        scene->addChild(layer);
        eng::Director::instance().runScene(scene);
        dialog = OneButtonDialog::create();
        ASSERT_NE(dialog, nullptr);
        layer->addChild(dialog, 3);
    }
    eng::Scene* scene = nullptr;
    eng::Layer* layer = nullptr;
    OneButtonDialog* dialog = nullptr;
};

TEST_F(DialogBase, ThePanelCarriesItsTitleNearTheTopAndItsMenuAboveAtTheCorner) {
    const eng::Size size = dialog->contentSize();
    EXPECT_TRUE(dialog->showsFrame(frame("dialog")));
    EXPECT_EQ(size, frame("dialog")->originalSize());
    EXPECT_EQ(dialog->anchorPoint(), eng::Vec2(0.5f, 0.5f));
    ASSERT_NE(dialog->title, nullptr);
    EXPECT_EQ(dialog->title->parent(), dialog);
    EXPECT_TRUE(dialog->title->showsFrame(frame("text-exit")));
    // Centred across the panel, 43 below its top edge.
    EXPECT_EQ(dialog->title->position(), eng::Vec2(size.width * 0.5f, size.height - 43.0f));
    EXPECT_EQ(dialog->title->zOrder(), 0);
    ASSERT_NE(dialog->menu, nullptr);
    EXPECT_EQ(dialog->menu->parent(), dialog);
    // With the menu at the panel's origin, a button's position in the menu is also its position on
    // the panel.
    EXPECT_EQ(dialog->menu->position(), eng::Vec2(0, 0));
    EXPECT_EQ(dialog->menu->zOrder(), 1);
}

TEST_F(DialogBase, ItSlidesFromAboveTheScreenToItsCentreInHalfASecond) {
    EXPECT_EQ(dialog->position(), eng::Vec2(384, 2560));
    advance(0.25);
    const float y = dialog->position().y;
    // The way down is 2560 - 640 = 1920, so the limit is 640 + 480 = 1120. A quartic-out curve has
    // covered 1 - 0.5^4 = 0.9375 of the way at half time, which is y = 760; a linear slide would
    // still be at 1600.
    EXPECT_LT(y, 640.0f + (2560.0f - 640.0f) * 0.25f) << "quartic-out: most of the way in the first half";
    EXPECT_GT(y, 640.0f);
    advance(0.25);
    EXPECT_EQ(dialog->position(), eng::Vec2(384, 640));
    // One more second shows that the panel stays where it landed.
    advance(1.0);
    EXPECT_EQ(dialog->position(), eng::Vec2(384, 640));
}

TEST_F(DialogBase, AButtonAtOneFiftyFifteenSitsThatFarFromThePanelsLowerLeftCornerWhereverThePanelIs) {
    const eng::Size size = dialog->contentSize();
    // The steps add up: the checks happen at 0, 0.1 and 0.6 seconds, so at the start, during the
    // slide and at rest.
    for (double t : {0.0, 0.1, 0.5}) {
        SCOPED_TRACE(t);
        if (t > 0) advance(t);
        // The panel is anchored at its middle, so its lower left corner lies half its size away
        // from its position.
        const eng::Vec2 corner{dialog->position().x - size.width * 0.5f, dialog->position().y - size.height * 0.5f};
        const eng::Vec2 centre = gametest::centreOnScreen(dialog->button);
        EXPECT_NEAR(centre.x - corner.x, 150.0f, 0.01f);
        EXPECT_NEAR(centre.y - corner.y, 15.0f, 0.01f);
    }
}

TEST_F(DialogBase, ThePanelIsTouchedInsideItsCurrentBoxAndNotJustOutside) {
    const eng::Size size = dialog->contentSize();
    for (double t : {0.1, 0.5}) {
        SCOPED_TRACE(t);
        advance(t);
        // Read again after each step, because the touch box moves with the panel. The checks fall
        // at 0.1 seconds, while sliding, and at 0.6, at rest.
        const eng::Vec2 at = dialog->position();
        EXPECT_TRUE(dialog->isTouched(at)) << "the centre, also while sliding in";
        const float halfW = size.width * 0.5f, halfH = size.height * 0.5f;
        EXPECT_TRUE(dialog->isTouched({at.x - halfW + 1.0f, at.y + halfH - 1.0f}));
        // One unit beyond the left, right, bottom and top edge in turn, each on the panel's middle
        // line, so only one coordinate is outside at a time.
        for (eng::Vec2 off : {eng::Vec2(-halfW - 1.0f, 0), eng::Vec2(halfW + 1.0f, 0), eng::Vec2(0, -halfH - 1.0f),
                              eng::Vec2(0, halfH + 1.0f)})
            EXPECT_FALSE(dialog->isTouched(at + off)) << off.x << "," << off.y;
    }
}

TEST_F(DialogBase, ItsButtonsWorkFromTheStartAndNotAfterDisableWhileThePanelStays) {
    gametest::tapOn(dialog->button);
    EXPECT_EQ(dialog->presses, 1) << "pressed during the slide in";
    advance(0.5);
    gametest::tapOn(dialog->button);
    EXPECT_EQ(dialog->presses, 2);
    // Disabling affects the presses alone: the count stays at 2, while the checks below find the
    // panel still shown, attached and in place.
    dialog->disable();
    gametest::tapOn(dialog->button);
    EXPECT_EQ(dialog->presses, 2);
    EXPECT_TRUE(dialog->isShown());
    EXPECT_EQ(dialog->parent(), layer);
    EXPECT_EQ(dialog->position(), eng::Vec2(384, 640));
}

}  // namespace
