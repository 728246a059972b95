// The play screen as built: every node's place in the tree, position, scale and picture, the
// sliding button menu, the buttons under touches, the trace label, the seed and the direction.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "effects/FireFly.h"
#include "engine/actions/Easing.h"
#include "engine/nodes/BitmapLabel.h"
#include "engine/ui/Menu.h"
#include "game/support/DialogView.h"
#include "game/support/GameFixture.h"

namespace {

using gametest::kFrame;

// No two orthogonal neighbours share a colour; colour 1 appears only as the pair (0, 0)-(1, 0).
const std::vector<std::string> kOnePair = {
    "2345234523", "3452345234", "4523452345", "5234523452", "2345234523",
    "3452345234", "4523452345", "5234523452", "2345234523", "1152345234",
};

// Shared lookups for the tests below. They work on the live scene in `game`, so a test has to call
// start() or startWith() first.
class SceneLayout : public gametest::GameTest {
protected:
    // Searches the menu's nodes by the name of the button's sheet frame. The result is null when
    // nothing has that name or when the node found is not a MenuButton, so callers assert on it
    // before using it.
    eng::MenuButton* button(const char* frameName) const {
        return dynamic_cast<eng::MenuButton*>(game->buttonMenu->findByName(frameName));
    }
    static eng::Color3B white() { return eng::Color3B::white(); }
    // The tests compare the returned pointer with the one a label holds, so they count on a
    // repeated load of one file giving the same font object.
    static eng::BitmapFont* font(const char* file) { return eng::BitmapFont::load(file); }
};

// One node of the screen as laid out.
struct Placed {
    const char* what;
    eng::Node* node;
    eng::Node* parent;
    int z;
    eng::Vec2 position;
    eng::Vec2 anchor;
    // One value serves both axes: the test compares it with scaleX and scaleY, so an uneven scale
    // fails.
    float scale;
};

TEST_F(SceneLayout, EveryNodeSitsWhereTheScreenPutsIt) {
    // These values have to be in place before start(), because the labels get their texts while
    // the scene is being built.
    DataHolder::level = 7;
    DataHolder::score = 517;
    DataHolder::change = 3;
    DataHolder::lv_ms = 900;
    ASSERT_NE(start(), nullptr);
    ASSERT_NE(game->panel, nullptr);
    ASSERT_NE(game->buttonMenu, nullptr);
    eng::MenuButton* pause = button("bt-pause");
    eng::MenuButton* change = button("bt-change");
    ASSERT_NE(pause, nullptr);
    ASSERT_NE(change, nullptr);
    ASSERT_NE(game->changeLabel, nullptr);
    // The icon is reached through the count label. The table then checks the link from the other
    // side, that the icon is a child of the change button.
    eng::Node* icon = game->changeLabel->parent();
    ASSERT_NE(icon, nullptr);

    const auto& layer = game->children();
    // The exact count also guards the fixed indices used later: 0 is the background and 1 to 20
    // are the lights.
    ASSERT_EQ(layer.size(), 23u) << "background, 20 lights, panel, menu";
    auto* background = dynamic_cast<eng::Sprite*>(layer[0].get());
    ASSERT_NE(background, nullptr);

    // Positions are relative to the parent. The menu is still at its starting height of 1330,
    // above the 1280 high screen, since no frame has run yet. The count sits two units right of
    // and above the icon's middle: with a 64 by 64 icon that is 64 * 0.5 + 2 = 34 on both axes.
    const std::vector<Placed> table = {
        {"background", background, game, 0, {384, 640}, {0.5f, 0.5f}, 1.0f},
        {"panel", game->panel, game, 1, {384, 220}, {0.5f, 0.0f}, 1.0f},
        {"level", game->levelLabel, game->panel, 0, {592, 800}, {0.5f, 0.5f}, 0.6f},
        {"score", game->scoreLabel, game->panel, 0, {373, 800}, {0.5f, 0.5f}, 0.65f},
        {"target", game->targetLabel, game->panel, 0, {152, 800}, {0.5f, 0.5f}, 0.6f},
        {"menu", game->buttonMenu, game, 2, {498, 1330}, {0.0f, 0.0f}, 1.0f},
        {"pause", pause, game->buttonMenu, 0, {150, -5}, {0.0f, 0.0f}, 1.0f},
        {"change", change, game->buttonMenu, 0, {0, 0}, {0.0f, 0.0f}, 1.0f},
        {"icon", icon, change, 0, {57, 57}, {0.0f, 0.0f}, 1.0f},
        {"count", game->changeLabel, icon, 0, {icon->contentSize().width * 0.5f + 2, icon->contentSize().height * 0.5f + 2},
         {0.5f, 0.5f}, 0.4f},
    };
    for (const Placed& p : table) {
        SCOPED_TRACE(p.what);
        // Some entries come straight from the scene's fields and were not checked earlier, so a
        // null one has to stop the test before it is dereferenced.
        ASSERT_NE(p.node, nullptr);
        EXPECT_EQ(p.node->parent(), p.parent);
        EXPECT_EQ(p.node->zOrder(), p.z);
        EXPECT_EQ(p.node->position(), p.position);
        EXPECT_EQ(p.node->anchorPoint(), p.anchor);
        EXPECT_FLOAT_EQ(p.node->scaleX(), p.scale);
        EXPECT_FLOAT_EQ(p.node->scaleY(), p.scale);
    }

    // Pictures and texts.
    EXPECT_EQ(background->frame()->texture(), ResourceManager::getInstance()->getTexture(gametest::kBackground));
    EXPECT_TRUE(game->panel->showsFrame(frame("panel")));
    EXPECT_TRUE(dynamic_cast<eng::Sprite*>(icon)->showsFrame(frame("ic-change")));
    EXPECT_EQ(icon->contentSize(), eng::Size(64, 64));
    struct Text {
        eng::BitmapLabel* label;
        std::string text;
    };
    for (const Text& t : std::vector<Text>{{game->levelLabel, "7"},
                                           {game->scoreLabel, "507"},
                                           {game->targetLabel, "900"},
                                           {game->changeLabel, "3"}}) {
        SCOPED_TRACE(t.text);
        EXPECT_EQ(t.label->text(), t.text);
        EXPECT_EQ(t.label->font(), font("fonts/font.fnt"));
        EXPECT_EQ(t.label->alignment(), eng::TextAlign::Center);
    }

    // Right after the background come the twenty lights, at z-order 0, with nothing set on them.
    for (std::size_t i = 1; i <= 20; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(dynamic_cast<FireFly*>(layer[i].get()), nullptr);
        EXPECT_EQ(layer[i]->zOrder(), 0);
    }
    // The loop above only looks at places 1 to 20. Counting over all the children also rules out a
    // further light somewhere else in the layer.
    int lights = 0;
    for (eng::Node* n : layer) lights += dynamic_cast<FireFly*>(n) != nullptr;
    EXPECT_EQ(lights, 20);

    // The blocks are the panel's children at z-order 0.
    for (Block* b : game->blocks) {
        // A newly started level has a block in every slot, so a null entry is a failure here and
        // not an empty cell.
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->parent(), game->panel);
        EXPECT_EQ(b->zOrder(), 0);
    }
}

struct ButtonCase {
    const char* frameName;
    eng::Vec2 bottomLeftOnScreen;
};

TEST_F(SceneLayout, EachButtonShowsItsFrameTintsItsPressedCopyAndEndsFlushAtTheTop) {
    ASSERT_NE(start(), nullptr);
    // The corners are measured on the screen, so the menu has to finish its one second slide
    // first.
    advance(1.0);
    // The corners are the menu's resting place plus each button's offset: (498, 1160) + (150, -5)
    // = (648, 1155) for pause. With a size of 120, change ends at 1160 + 120 = 1280, the top edge,
    // and pause at 648 + 120 = 768, the right edge.
    for (const ButtonCase& k : std::vector<ButtonCase>{{"bt-pause", {648, 1155}}, {"bt-change", {498, 1160}}}) {
        SCOPED_TRACE(k.frameName);
        eng::MenuButton* b = button(k.frameName);
        ASSERT_NE(b, nullptr);
        ASSERT_NE(b->normalImage(), nullptr);
        ASSERT_NE(b->pressedImage(), nullptr);
        EXPECT_TRUE(b->normalImage()->showsFrame(frame(k.frameName)));
        EXPECT_TRUE(b->pressedImage()->showsFrame(frame(k.frameName)));
        EXPECT_NE(b->pressedImage(), b->normalImage()) << "the pressed picture is a second sprite";
        EXPECT_EQ(b->normalImage()->color(), white());
        // Both pictures use the same frame, so this darker tint is what tells a pressed button
        // from a released one.
        EXPECT_EQ(b->pressedImage()->color(), eng::Color3B(193, 193, 193));
        EXPECT_EQ(b->disabledImage(), b->normalImage());
        EXPECT_EQ(b->contentSize(), eng::Size(120, 120));
        // Local (0, 0) is the button's lower left corner, and converting it takes in the offsets
        // of all its parents, the moved menu included.
        EXPECT_EQ(b->convertToWorldSpace({0, 0}), k.bottomLeftOnScreen);
    }
}

TEST_F(SceneLayout, TheMenuSlidesDownInASecondAndIsSwitchedOnWhenTheBannerHasGone) {
    ASSERT_NE(start(), nullptr);
    EXPECT_EQ(game->buttonMenu->position(), eng::Vec2(498, 1330));
    // The frame numbers count from the start of the scene and t is the same moment as a share of
    // the one second slide, so 15 frames are 0.25.
    struct Sample {
        int frames;
        float t;
    };
    int done = 0;
    for (const Sample& s : std::vector<Sample>{{15, 0.25f}, {30, 0.5f}, {45, 0.75f}, {60, 1.0f}}) {
        // Only the frames since the previous sample are run, for example 30 - 15 = 15 for the
        // second one, because the scene is not restarted between samples.
        frames(s.frames - done);
        done = s.frames;
        SCOPED_TRACE(s.t);
        EXPECT_FLOAT_EQ(game->buttonMenu->position().x, 498.0f);
        // The slide covers 170 units. When the easing reaches 1 the height is 1330 - 170 = 1160,
        // the resting place checked at the end.
        EXPECT_NEAR(game->buttonMenu->position().y, 1330.0f - 170.0f * eng::easing::quarticOut(s.t), 1e-3);
        EXPECT_FALSE(game->buttonMenu->isEnabled());
    }
    // One second has passed already, so this stops a single frame short of 3.5 s. The menu must
    // still be off here and on after the next frame, which pins the switch to that frame.
    advance(2.5 - kFrame);
    EXPECT_FALSE(game->buttonMenu->isEnabled());
    frames(1);
    EXPECT_TRUE(game->buttonMenu->isEnabled()) << "on at 3.5 s, with the banner's call back";
    EXPECT_EQ(game->findByName("level-banner"), nullptr);
    EXPECT_EQ(game->buttonMenu->position(), eng::Vec2(498, 1160));
}

TEST_F(SceneLayout, TheButtonsTakeTouchesOnlyOnceTheMenuIsOnAndShowTheirPressedCopy) {
    ASSERT_NE(startWith(kOnePair, false), nullptr);
    // Half of the 120 wide button added to its resting corner: (498 + 60, 1160 + 60).
    const eng::Vec2 changeCentre{558, 1220};
    advance(1.0);  // slid in, still off
    // Emptying the record makes the counts below cover only what the touches play.
    eng::AudioEngine::instance().clearRecord();
    touch(changeCentre);
    EXPECT_EQ(countPlayed("raw/so-change.mp3"), 0) << "a switched-off menu takes no touch";
    EXPECT_EQ(DataHolder::change, 2);

    // Together with the first second this reaches 3.5 s, the moment the menu is switched on.
    advance(2.5);
    ASSERT_TRUE(game->buttonMenu->isEnabled());
    eng::MenuButton* change = button("bt-change");
    ASSERT_NE(change, nullptr);
    eng::InputDispatcher& input = eng::Director::instance().input();
    // The touch is sent in two halves so that the picture can be checked while the finger is still
    // down.
    input.touchBegan(1, changeCentre);
    EXPECT_EQ(change->shownImage(), change->pressedImage());
    EXPECT_EQ(countPlayed("raw/so-change.mp3"), 0) << "a button acts when the touch ends on it";
    input.touchEnded(1, changeCentre);
    EXPECT_EQ(change->shownImage(), change->normalImage());
    EXPECT_EQ(countPlayed("raw/so-change.mp3"), 1);
    // One press uses up exactly one change, from 2 to 1, and the label has to follow the stored
    // number.
    EXPECT_EQ(DataHolder::change, 1);
    EXPECT_EQ(game->changeLabel->text(), "1");

    // The pause button, once the change has given the board back.
    advance(1.0);
    eng::AudioEngine::instance().clearRecord();
    // The middle of the pause button: (648 + 60, 1155 + 60).
    touch({708, 1215});
    // The whole list is compared, so a board sound played by the same touch would fail here too.
    EXPECT_EQ(effectsPlayed(), std::vector<std::string>{"raw/so-button.mp3"});
    EXPECT_EQ(gametest::dialogShown(game), "pause");
    EXPECT_EQ(DataHolder::score, 0) << "a touch the menu takes never reaches the board";
}

TEST_F(SceneLayout, TouchesMovedAndEndedOnTheLayerChangeNothing) {
    DataHolder::lv_ms = 99999;
    ASSERT_NE(startWith(kOnePair), nullptr);
    const std::vector<std::string> before = gridRows();
    // No frame runs between this count and the later comparison, so a difference can only come
    // from the touches.
    const std::size_t actions = game->runningActionCount();
    eng::AudioEngine::instance().clearRecord();
    // Reading the host calls also empties their list. This drops those made during the start, so
    // the check at the end sees only what the touches caused.
    hostCalls();

    // A touch begun on the empty sky (claimed, nothing hit), moved over the pair and ended on it.
    eng::InputDispatcher& input = eng::Director::instance().input();
    input.touchBegan(1, {100, 1240});
    input.touchMoved(1, cellPoint(0, 0));
    input.touchMoved(1, cellPoint(1, 0));
    input.touchEnded(1, cellPoint(1, 0));
    // And the handlers called directly.
    eng::Touch t;
    t.location = cellPoint(0, 0);
    game->onTouchMoved(&t);
    game->onTouchEnded(&t);
    // The moved and ended handlers have to accept a null touch without reading it.
    game->onTouchMoved(nullptr);
    game->onTouchEnded(nullptr);
    // The began handler claims every touch, also one that hits nothing.
    eng::Touch sky;
    sky.location = {100, 1240};
    EXPECT_TRUE(game->onTouchBegan(&sky));

    EXPECT_EQ(gridRows(), before);
    EXPECT_EQ(shownRows(), before);
    EXPECT_EQ(DataHolder::score, 0);
    EXPECT_TRUE(game->turn.mayStartTurn());
    EXPECT_EQ(game->runningActionCount(), actions);
    EXPECT_TRUE(effectsPlayed().empty());
    EXPECT_TRUE(hostCalls().empty());
}

struct TraceCase {
    int level;
    const char* label;
};

TEST_F(SceneLayout, TheSceneTracesItsLevelWithTwoDigitsAtLeast) {
    for (const TraceCase& k : std::vector<TraceCase>{{1, "01"}, {7, "07"}, {9, "09"}, {10, "10"}, {12, "12"}, {105, "105"}}) {
        SCOPED_TRACE(k.label);
        // One test builds six scenes, so each round begins from a clean director and clean data.
        // The level is set after the reset, which would otherwise overwrite it.
        eng::Director::instance().reset();
        gametest::resetDataHolder();
        DataHolder::level = k.level;
        hostCalls();
        ASSERT_NE(start(), nullptr);
        // Two digits are a minimum and not a fixed width: 7 becomes "07", while 105 keeps all
        // three. Comparing the whole list also proves that the level is traced once and nothing
        // else is sent.
        EXPECT_EQ(hostCalls(), std::vector<std::string>{std::string("traceScene|") + k.label});
    }
}

TEST_F(SceneLayout, AFreshLevelDrawsItsDirectionFromTheTimeSeedAndAContinuedGameKeepsItsOwn) {
    // Static, so that the lambda below can read it without a capture and sees each new seed.
    static std::time_t current = 0;
    SceneGame::seedClock = [] { return current; };
    for (std::time_t seed : {std::time_t{1}, std::time_t{20260101}, std::time_t{1767225600}}) {
        current = seed;
        // Seeding here and drawing once predicts the scene's result. The draw moves the generator
        // on, so the scene only matches if it seeds again itself and uses its first number for the
        // direction.
        std::srand(static_cast<unsigned>(seed));
        const int expected = std::rand() % 3;
        SCOPED_TRACE(seed);

        eng::Director::instance().reset();
        gametest::resetDataHolder();
        // The stored direction is deliberately a different one: with 2 expected, (2 + 1) % 3 = 0
        // is stored. A scene that left it alone would fail.
        DataHolder::moveType = (expected + 1) % 3;
        ASSERT_NE(start(), nullptr);
        EXPECT_EQ(DataHolder::moveType, expected) << "fresh: rand() % 3 right after seeding";

        eng::Director::instance().reset();
        gametest::resetDataHolder();
        // This value also differs from what the seed would draw, for example 0 when 1 is expected,
        // so a continued game that drew again would be noticed.
        DataHolder::moveType = (expected + 2) % 3;
        ASSERT_NE(startWith(kOnePair, false), nullptr);
        EXPECT_EQ(DataHolder::moveType, (expected + 2) % 3) << "continued: the stored direction";
    }
}

}  // namespace
