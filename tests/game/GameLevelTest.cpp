// A level on a running game scene: the fresh board and its draws, the intro and its banner and
// the score count-up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "effects/FireFly.h"
#include "engine/nodes/BitmapLabel.h"
#include "engine/ui/Menu.h"
#include "engine/nodes/NineSliceSprite.h"
#include "game/support/BoardText.h"
#include "game/support/GameFixture.h"

namespace {

using gametest::kFrame;

using boardtext::kStripes;
using boardtext::twoPairs;

// The start-up tests read the level from outside, by time since the scene began. Blocks enter from
// 0.5 s to 1.5 s, the banner stands from 2.0 s, and taps count from 3.5 s.
class GameLevel : public gametest::GameTest {
protected:
    // Looks the banner up again at every call, so null means that none is in the scene now. Don't
    // keep the pointer past 3.5 s, when the banner leaves the tree.
    eng::Node* levelBanner() const { return game->findByName("level-banner"); }
};

TEST_F(GameLevel, AFreshLevelDrawsItsDirectionThenTheLightsThenTheColoursColumnByColumn) {
    DataHolder::moveType = 2;
    ASSERT_NE(start(), nullptr);

    // The same sequence, from the same seed: direction, 20 fireflies, then 100 colours.
    std::srand(static_cast<unsigned>(SceneGame::seedClock()));
    // These draws must keep the level's own order, because every rand() call advances one shared
    // sequence. A draw added, dropped or moved in the level's start shifts all the values after
    // it, and the colours no longer match.
    const int moveType = std::rand() % 3;
    // The flights are planned just for the numbers they use up and their results are dropped. A
    // flight takes 38 or 40 draws depending on its path, so a fixed count of rand() calls could
    // not stand in for it.
    for (int i = 0; i < 20; ++i) FireFly::planFlight([] { return std::rand(); });
    std::array<int, BoardModel::kCells> colours{};
    // Columns are the outer loop, so column 0 is coloured from row 0 to row 9 before column 1
    // begins. Swapping the loops would give the same numbers to other cells.
    for (int c = 0; c < 10; ++c)
        for (int r = 0; r < 10; ++r) colours[static_cast<std::size_t>(BoardModel::index(c, r))] = std::rand() % 5 + 1;

    EXPECT_EQ(DataHolder::moveType, moveType);
    EXPECT_EQ(game->board.grid, colours);
    // Storage runs column by column: index 37 is column 3, row 7.
    for (int i = 0; i < BoardModel::kCells; ++i) {
        const Block* b = game->blocks[static_cast<std::size_t>(i)];
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->getType(), colours[static_cast<std::size_t>(i)]);
        EXPECT_EQ(b->getCoor(), std::make_pair(i / 10, i % 10));
        EXPECT_EQ(b->position(), eng::Vec2(BoardModel::centreX(i / 10), BoardModel::centreY(i % 10)));
        EXPECT_EQ(b->parent(), game->panel);
        EXPECT_TRUE(b->isVisible());
    }
}

TEST_F(GameLevel, TheFirstLevelOfAFreshRunHasTheTarget450AndStartsTheMusic) {
    DataHolder::score = 5000;  // whatever the score
    ASSERT_NE(start(), nullptr);
    EXPECT_EQ(DataHolder::lv_ms, 450);
    ASSERT_NE(game->targetLabel, nullptr);
    EXPECT_EQ(game->targetLabel->text(), "450");
    EXPECT_EQ(game->levelLabel->text(), "1");
    const auto& r = eng::AudioEngine::instance().record();
    // Stops the test on a shorter record, since the checks below read its first two entries by
    // index.
    ASSERT_GE(r.size(), 2u);
    EXPECT_EQ(r[0].op, "playMusic");
    EXPECT_EQ(r[0].file, "raw/mu-common.mp3");
    EXPECT_TRUE(r[0].loop);
    EXPECT_EQ(r[1].op, "setMusicVolume");
    EXPECT_FLOAT_EQ(r[1].volume, 1.0f);
}

TEST_F(GameLevel, ALaterLevelKeepsItsStoredTarget) {
    DataHolder::level = 6;
    DataHolder::score = 1200;
    DataHolder::lv_ms = 1480;
    ASSERT_NE(start(), nullptr);
    EXPECT_EQ(DataHolder::lv_ms, 1480);
    EXPECT_EQ(game->targetLabel->text(), "1480");
    EXPECT_EQ(game->levelLabel->text(), "6");
}

TEST_F(GameLevel, TheScreenStandsAsLaidOut) {
    ASSERT_NE(start(), nullptr);
    ASSERT_NE(game->panel, nullptr);
    EXPECT_TRUE(game->panel->showsFrame(frame("panel")));
    EXPECT_EQ(game->panel->anchorPoint(), eng::Vec2(0.5f, 0.0f));
    EXPECT_EQ(game->panel->position(), eng::Vec2(384, 220));
    EXPECT_EQ(game->panel->zOrder(), 1);
    // The lights are counted by type among the scene's direct children. Their number must agree
    // with the 20 flights replayed in the draw order test.
    int lights = 0;
    for (eng::Node* n : game->children())
        if (dynamic_cast<FireFly*>(n)) ++lights;
    EXPECT_EQ(lights, 20);
    struct LabelCase {
        eng::BitmapLabel* label;
        float scale;
        eng::Vec2 at;
    };
    // The positions are in the panel's coordinates, as the labels are its children. With the
    // panel's corner at (5, 220), the level label at (592, 800) stands at (597, 1020) on screen.
    for (const LabelCase& k : std::vector<LabelCase>{{game->levelLabel, 0.6f, {592, 800}},
                                                     {game->scoreLabel, 0.65f, {373, 800}},
                                                     {game->targetLabel, 0.6f, {152, 800}}}) {
        ASSERT_NE(k.label, nullptr);
        EXPECT_EQ(k.label->parent(), game->panel);
        EXPECT_FLOAT_EQ(k.label->scale(), k.scale);
        EXPECT_EQ(k.label->position(), k.at);
        EXPECT_EQ(k.label->alignment(), eng::TextAlign::Center);
    }
    ASSERT_NE(game->buttonMenu, nullptr);
    // The menu slides down 170 within the first second but stays off after it arrives. It is
    // switched on at 3.5 s, together with the board.
    EXPECT_FALSE(game->buttonMenu->isEnabled());
    EXPECT_EQ(game->buttonMenu->position(), eng::Vec2(498, 1330));
    advance(1.0);
    EXPECT_EQ(game->buttonMenu->position(), eng::Vec2(498, 1160));
}

TEST_F(GameLevel, BlocksEnterByFadingInAndTurningOnceAfterHalfASecond) {
    ASSERT_NE(start(), nullptr);
    Block* b = blockAt(4, 4);
    EXPECT_EQ(b->opacity(), 0);
    advance(0.5);
    EXPECT_EQ(b->opacity(), 0);
    EXPECT_FLOAT_EQ(b->rotation(), 0.0f);
    advance(0.5);
    // One second in, the fade has run half of its one second after the wait. Quartic-out gives 1 -
    // 0.5^4 = 0.9375 there, about 239 of 255, while a linear fade would stand near 128 and fail.
    EXPECT_GT(b->opacity(), 200);  // quartic-out: most of the way after half the time
    advance(0.5);
    EXPECT_EQ(b->opacity(), 255);
    EXPECT_FLOAT_EQ(b->rotation(), 360.0f);
}

TEST_F(GameLevel, TheBannerComesAtTwoSecondsAndTheFirstTapIsTakenAtThreeAndAHalf) {
    DataHolder::level = 3;
    // A target far out of reach keeps the level clear stamp out of this test.
    DataHolder::lv_ms = 99999;
    DataHolder::conti = true;
    DataHolder::save_str = boardtext::saveText(boardtext::parse(twoPairs()));
    ASSERT_NE(start(), nullptr);
    // Stopping one frame short pins the banner to the exact frame: absent here, present after one
    // more.
    advance(2.0 - kFrame);
    EXPECT_EQ(levelBanner(), nullptr);
    advance(kFrame);
    auto* banner = dynamic_cast<eng::NineSliceSprite*>(levelBanner());
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->frame() == frame("black"));
    EXPECT_EQ(banner->contentSize(), eng::Size(768, 150));
    EXPECT_EQ(banner->position(), eng::Vec2(384, 640));
    EXPECT_EQ(banner->zOrder(), 2);
    EXPECT_FLOAT_EQ(banner->scaleX(), 1.0f);
    // The banner starts flat and opens in height alone: 0 at 2.0 s, full at 2.5 s, still full at
    // 3.0 s.
    EXPECT_FLOAT_EQ(banner->scaleY(), 0.0f);
    ASSERT_EQ(banner->childCount(), 1u);
    auto* text = dynamic_cast<eng::BitmapLabel*>(banner->children().front().get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "LEVEL : 3");
    EXPECT_FLOAT_EQ(text->scale(), 1.5f);
    EXPECT_EQ(text->position(), eng::Vec2(384, 75));
    advance(0.5);
    EXPECT_FLOAT_EQ(banner->scaleY(), 1.0f);
    advance(0.5);
    EXPECT_FLOAT_EQ(banner->scaleY(), 1.0f);

    // A tap during the banner does nothing.
    advance(0.5 - kFrame);
    // The clock is one frame before 3.5 s, the last moment at which a tap must be ignored.
    tap(0, 0);
    EXPECT_EQ(DataHolder::score, 0);
    EXPECT_FALSE(game->turn.mayStartTurn());
    EXPECT_FALSE(game->buttonMenu->isEnabled());
    ASSERT_NE(levelBanner(), nullptr);

    // 3.5 s: the banner is gone, the menu is on and the board takes its first tap.
    advance(kFrame);
    EXPECT_EQ(levelBanner(), nullptr);
    EXPECT_TRUE(game->buttonMenu->isEnabled());
    EXPECT_TRUE(game->turn.mayStartTurn());
    tap(0, 0);
    // The tap removes a pair at 5 points a block.
    EXPECT_EQ(DataHolder::score, 10);
}

// The label starts at most ten points below the score and never below zero: 517 starts at 507,
// while 3 and 10 both start at 0.
struct CountCase {
    int score;
    std::string first;
};

TEST_F(GameLevel, TheScoreLabelCountsUpOnePointPerFrameOnceTheBoardTakesTaps) {
    for (const CountCase& k : std::vector<CountCase>{{3, "0"}, {517, "507"}, {10, "0"}}) {
        SCOPED_TRACE("score " + std::to_string(k.score));
        // Each case needs a new scene and default game state, otherwise the score and target of
        // the case before would carry over.
        eng::Director::instance().reset();
        gametest::resetDataHolder();
        DataHolder::score = k.score;
        DataHolder::lv_ms = 99999;
        std::vector<std::string> rows = kStripes;
        rows[0][8] = rows[0][9] = '1';  // a pair keeps the level going once it takes taps
        // With false the intro is left to run, so the test has to advance through its 3.5 s
        // itself.
        ASSERT_NE(startWith(rows, false), nullptr);
        EXPECT_EQ(game->scoreLabel->text(), k.first);
        advance(3.5);
        EXPECT_EQ(game->scoreLabel->text(), k.first) << "it stands still during the intro";
        const int from = game->shownScore;
        for (int n = from + 1; n <= k.score; ++n) {
            frames(1);
            EXPECT_EQ(game->scoreLabel->text(), std::to_string(n));
        }
        // Extra frames after the count is complete would show a label that runs past the score.
        frames(5);
        EXPECT_EQ(game->scoreLabel->text(), std::to_string(k.score)) << "and never beyond";
    }
}

TEST_F(GameLevel, AContinuedBoardRestoresItsEmptyCellsAndPlaysOutOfRangeColoursAsOne) {
    DataHolder::conti = true;
    DataHolder::moveType = 1;
    DataHolder::lv_ms = 777;
    // Column 0: 2, 0, 9 (plays as 1), then 3, 4, 5, 1, 2, 3, 4; every other cell 5; a tail after
    // the hundredth value is ignored.
    DataHolder::save_str = "2,0,9,3,4,5,1,2,3,4,";
    // Ninety fives fill up the hundred cells after the ten values of column 0. The two ones of the
    // tail are still parsed, which makes 102 saved values, but no cell takes them.
    for (int i = 10; i < BoardModel::kCells; ++i) DataHolder::save_str += "5,";
    DataHolder::save_str += "1,1,junk";
    ASSERT_NE(start(), nullptr);
    EXPECT_EQ(DataHolder::moveType, 1);
    EXPECT_EQ(DataHolder::lv_ms, 777);
    ASSERT_EQ(game->savedTypes.size(), 102u);
    EXPECT_EQ(blockAt(0, 0)->getType(), 2);
    // An empty cell still has its Block, hidden and with both marks set, so blocks can be indexed
    // without a null check.
    EXPECT_FALSE(blockAt(0, 1)->isVisible());
    EXPECT_TRUE(blockAt(0, 1)->isAction());
    EXPECT_TRUE(blockAt(0, 1)->isParsed());
    EXPECT_EQ(blockAt(0, 2)->getType(), 1);
    EXPECT_TRUE(blockAt(0, 2)->showsFrame(frame("block-1")));
    // The grid keeps the saved 9 although the block plays as 1, so the two differ for this cell.
    EXPECT_EQ(game->board.grid[2], 9);
    for (int i = 10; i < BoardModel::kCells; ++i) {
        EXPECT_EQ(game->board.grid[static_cast<std::size_t>(i)], 5) << i;
        EXPECT_TRUE(game->blocks[static_cast<std::size_t>(i)]->isVisible()) << i;
    }
}

TEST_F(GameLevel, ASceneExistsExactlyWhileIsInGameIsSet) {
    EXPECT_FALSE(AppShell::is_in_game);
    ASSERT_NE(start(), nullptr);
    EXPECT_TRUE(AppShell::is_in_game);
    eng::Director::instance().reset();
    // Draining the pool releases what the reset left waiting there, and the flag is read after
    // that. The fixture's pointer is then cleared, because its scene is gone.
    eng::AutoreleasePool::instance().drain();
    game = nullptr;
    EXPECT_FALSE(AppShell::is_in_game);
}

}  // namespace

namespace {

class GameDrawn : public gametest::GameTest {};

// Sums the red, green and blue differences and ignores alpha, giving 0 for equal colours and 765
// at most. For example, (200, 100, 50) and (180, 110, 50) are 20 + 10 + 0 = 30 apart.
int distance(eng::Color4B a, eng::Color4B b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

TEST_F(GameDrawn, TheBoardAndTheBannerAreDrawnOffscreen) {
    std::vector<std::string> rows = kStripes;
    rows[9][0] = rows[8][0] = '1';  // a vertical pair at (0, 0), (0, 1)
    rows[0][8] = rows[0][9] = '1';
    DataHolder::lv_ms = 99999;
    ASSERT_NE(startWith(rows, false), nullptr);
    // Where a cell's centre is on screen: the panel's bottom left corner is at (5, 220).
    auto onScreen = [](int c, int r) { return eng::Vec2(5 + BoardModel::centreX(c), 220 + BoardModel::centreY(r)); };
    // Left of the panel, inside the banner's band.
    const eng::Vec2 edge{2, 640};

    // Drawing is on just around the frames whose pixels are read. The sky is sampled one frame
    // before 2.0 s, the band at 2.75 s with the banner fully open, and the next 0.75 s reaches 3.5
    // s.
    advance(2.0 - 2 * gametest::kFrame);
    drawFrames(true);
    frames(1);
    const eng::Color4B sky = pixelAt(edge);
    drawFrames(false);
    advance(0.75);
    drawFrames(true);
    frames(1);
    const eng::Color4B band = pixelAt(edge);
    EXPECT_LT(band.r + band.g + band.b + 30, sky.r + sky.g + sky.b) << "the level banner darkens the screen";
    drawFrames(false);
    advance(0.75);
    ASSERT_TRUE(game->turn.mayStartTurn());

    // The top block of the pair's column stands on its cell, then the cell empties.
    drawFrames(true);
    frames(1);
    const eng::Color4B before = pixelAt(onScreen(0, 9));
    const eng::Color4B other = pixelAt(onScreen(5, 5));
    // Column 0 loses its two lowest blocks and the other eight fall by two, so its cells 8 and 9
    // end up empty. No column empties, so nothing slides sideways and (5, 5) must keep its exact
    // colour.
    tap(0, 0);
    advance(1.0);
    const eng::Color4B after = pixelAt(onScreen(0, 9));
    EXPECT_GT(distance(before, after), 60) << "the emptied top cell shows the panel, not a block";
    EXPECT_EQ(distance(other, pixelAt(onScreen(5, 5))), 0) << "blocks elsewhere are drawn as before";
}

}  // namespace
