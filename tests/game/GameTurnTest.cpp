// The timed turn on a running game scene: taps, the 0.6 s / 1.0 s / 2.0 s steps, combos and the
// level's end, observed through the scene tree, the audio record and the game state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/Menu.h"
#include "game/support/BoardText.h"
#include "game/support/DialogView.h"
#include "game/support/GameFixture.h"

namespace {

using gametest::kFrame;

using boardtext::kStripes;
using boardtext::kLastTap;

// kStripes with colour 1 on the first n cells of a snake up column 0, down column 1, ..., and a
// pair of colour 1 far away at (8, 9), (9, 9) so that the level goes on.
std::vector<std::string> withSnake(int n) {
    std::vector<std::string> rows = kStripes;
    rows[0][8] = rows[0][9] = '1';
    int placed = 0;
    for (int c = 0; c < 10 && placed < n; ++c)
        for (int k = 0; k < 10 && placed < n; ++k, ++placed) {
            const int r = c % 2 == 0 ? k : 9 - k;
            rows[static_cast<std::size_t>(9 - r)][static_cast<std::size_t>(c)] = '1';
        }
    return rows;
}

// A small board: column 2 is one pair that empties its column, column 3 keeps a pair for later.
//   row 1:  3 5 1 . 3
//   row 0:  2 4 1 2 3
const std::vector<std::string> kClosing = {
    "..........", "..........", "..........", "..........", "..........",
    "..........", "..........", "..........", "351.3.....", "24123.....",
};

class GameTurn : public gametest::GameTest {};

struct ComboCase {
    int group;
    int points;          // 5 a block plus the bonus
    const char* banner;  // null: no banner
    const char* sound;
};

TEST_F(GameTurn, GroupSizesScoreFivePerBlockPlusTheComboBonus) {
    const std::vector<ComboCase> table = {
        {2, 10, nullptr, nullptr},
        {5, 25, nullptr, nullptr},
        {6, 45, "text-combo", "raw/so-combo-1.mp3"},
        {7, 60, "text-cool", "raw/so-combo-2.mp3"},
        {9, 85, "text-good", "raw/so-combo-3.mp3"},
        {11, 115, "text-excellent", "raw/so-combo-4.mp3"},
        {12, 145, "text-incredible", "raw/so-combo-4.mp3"},
    };
    for (const ComboCase& k : table) {
        SCOPED_TRACE("group of " + std::to_string(k.group));
        eng::Director::instance().reset();
        gametest::resetDataHolder();
        DataHolder::score = 100;
        DataHolder::lv_ms = 100000;
        ASSERT_NE(startWith(withSnake(k.group)), nullptr);
        eng::AudioEngine::instance().clearRecord();
        tap(0, 0);
        EXPECT_EQ(DataHolder::score, 100 + k.points);
        std::vector<std::string> sounds(static_cast<std::size_t>(k.group), "raw/so-eat.mp3");
        if (k.sound) sounds.push_back(k.sound);
        EXPECT_EQ(effectsPlayed(), sounds);
        if (k.banner) {
            ASSERT_NE(game->comboBanner, nullptr);
            EXPECT_TRUE(game->comboBanner->showsFrame(frame(k.banner)));
            EXPECT_EQ(game->comboBanner->parent(), game->panel);
            EXPECT_EQ(game->eatenCount, 0);
        } else {
            EXPECT_EQ(game->comboBanner, nullptr);
            EXPECT_EQ(game->eatenCount, k.group);
        }
        advance(1.0);
        EXPECT_EQ(game->eatenCount, 0);
    }
}

TEST_F(GameTurn, TheTurnsStepsHappenAtZeroPointSixAndOneSecond) {
    DataHolder::moveType = 0;
    DataHolder::lv_ms = 1000;
    ASSERT_NE(startWith(kClosing), nullptr);
    ASSERT_TRUE(game->turn.mayStartTurn());
    tap(2, 1);

    // At the tap: the pair is gone from the grid, hidden, still showing its colour.
    EXPECT_FALSE(game->turn.mayStartTurn());
    EXPECT_EQ(DataHolder::score, 10);
    EXPECT_EQ(gridRows()[8], "35..3.....");
    EXPECT_EQ(gridRows()[9], "24.23.....");
    EXPECT_FALSE(blockAt(2, 0)->isVisible());
    EXPECT_TRUE(blockAt(2, 0)->isAction());
    EXPECT_EQ(blockAt(2, 0)->getType(), 1);

    advance(0.6 - kFrame);
    EXPECT_TRUE(blockAt(2, 0)->isAction()) << "marks are cleared at 0.6 s, not before";

    // 0.6 s: marks cleared, blocks snapped to the fallen grid, the emptied column closed in the grid.
    advance(kFrame);
    EXPECT_FALSE(blockAt(2, 0)->isAction());
    EXPECT_FALSE(blockAt(2, 0)->isParsed());
    EXPECT_EQ(blockAt(2, 0)->getType(), 0);
    EXPECT_EQ(shownRows()[8], "35..3.....");
    EXPECT_EQ(shownRows()[9], "24.23.....");
    EXPECT_EQ(gridRows()[8], "35.3......");
    EXPECT_EQ(gridRows()[9], "2423......");
    EXPECT_FALSE(game->turn.mayStartTurn());

    // The closing slide takes 0.3 s: the blocks of column 3 stand over column 2 at 0.9 s.
    advance(0.3);
    EXPECT_FLOAT_EQ(blockAt(3, 0)->position().x, BoardModel::centreX(2));
    EXPECT_FLOAT_EQ(blockAt(4, 1)->position().x, BoardModel::centreX(3));

    advance(0.1 - kFrame);
    EXPECT_FALSE(game->turn.mayStartTurn());

    // 1.0 s: snapped to the closed board; moves are left, so the board takes taps again.
    advance(kFrame);
    EXPECT_TRUE(game->turn.mayStartTurn());
    EXPECT_EQ(shownRows()[8], "35.3......");
    EXPECT_EQ(shownRows()[9], "2423......");
    EXPECT_FLOAT_EQ(blockAt(3, 0)->position().x, BoardModel::centreX(3));
    EXPECT_EQ(gametest::dialogShown(game), "");
}

TEST_F(GameTurn, FallingBlocksMoveDownBySeventyPerCellOverHalfASecond) {
    // Column 3 loses its bottom three: the seven above fall by three cells.
    std::vector<std::string> rows = kStripes;
    for (int line : {7, 8, 9}) rows[static_cast<std::size_t>(line)][3] = '1';
    DataHolder::lv_ms = 100000;
    ASSERT_NE(startWith(rows), nullptr);
    tap(3, 0);
    EXPECT_EQ(DataHolder::score, 15);
    const float startY = blockAt(3, 3)->position().y;
    advance(0.5);
    for (int r = 3; r < 10; ++r) EXPECT_FLOAT_EQ(blockAt(3, r)->position().y, BoardModel::centreY(r) - 210.0f) << r;
    EXPECT_FLOAT_EQ(startY, BoardModel::centreY(3));
    for (int r = 7; r < 10; ++r) EXPECT_EQ(game->board.grid[BoardModel::index(3, r)], 0) << r;
    for (int r = 0; r < 7; ++r)
        EXPECT_EQ(game->board.grid[BoardModel::index(3, r)], rows[static_cast<std::size_t>(9 - r - 3)][3] - '0') << r;
    EXPECT_EQ(game->board.holes[3], 3);
}

struct DirectionCase {
    int moveType;
    std::string row1, row0;
};

TEST_F(GameTurn, EmptiedColumnsCloseInTheLevelsDirection) {
    const std::vector<DirectionCase> table = {
        {0, "35.3......", "2423......"},
        {1, "......35.3", "......2423"},
        {2, ".35.3.....", ".2423....."},
    };
    for (const DirectionCase& k : table) {
        SCOPED_TRACE("moveType " + std::to_string(k.moveType));
        eng::Director::instance().reset();
        gametest::resetDataHolder();
        DataHolder::moveType = k.moveType;
        DataHolder::lv_ms = 1000;
        ASSERT_NE(startWith(kClosing), nullptr);
        EXPECT_EQ(DataHolder::moveType, k.moveType) << "a continued game keeps its direction";
        tap(2, 0);
        advance(1.0);
        EXPECT_EQ(shownRows()[8], k.row1);
        EXPECT_EQ(shownRows()[9], k.row0);
    }
}

TEST_F(GameTurn, TapsAreIgnoredWhileATurnRuns) {
    std::vector<std::string> rows = kStripes;
    rows[9][0] = rows[9][1] = '1';  // pair at (0, 0), (1, 0)
    rows[0][8] = rows[0][9] = '1';  // pair at (8, 9), (9, 9)
    DataHolder::lv_ms = 100000;
    ASSERT_NE(startWith(rows), nullptr);
    tap(0, 0);
    EXPECT_EQ(DataHolder::score, 10);
    advance(0.3);
    tap(8, 9);
    advance(0.7 - kFrame);
    tap(8, 9);
    EXPECT_EQ(DataHolder::score, 10);
    EXPECT_EQ(game->board.grid[BoardModel::index(8, 9)], 1);
    advance(kFrame);
    ASSERT_TRUE(game->turn.mayStartTurn());
    tap(8, 9);
    EXPECT_EQ(DataHolder::score, 20);
}

TEST_F(GameTurn, ALoneBlockRemovesNothingButLocksTheBoardForOneSecond) {
    DataHolder::lv_ms = 100000;
    std::vector<std::string> rows = kStripes;
    rows[0][8] = rows[0][9] = '1';  // a pair elsewhere keeps the level going
    ASSERT_NE(startWith(rows), nullptr);
    const auto before = game->board.grid;
    eng::AudioEngine::instance().clearRecord();
    tap(4, 4);
    EXPECT_EQ(DataHolder::score, 0);
    EXPECT_EQ(game->board.grid, before);
    EXPECT_TRUE(effectsPlayed().empty());
    EXPECT_FALSE(game->turn.mayStartTurn());
    advance(1.0 - kFrame);
    EXPECT_FALSE(game->turn.mayStartTurn());
    advance(kFrame);
    EXPECT_TRUE(game->turn.mayStartTurn());
}

TEST_F(GameTurn, TouchesOffTheBoardAndTouchMovesAndEndsStartNothing) {
    std::vector<std::string> rows = kStripes;
    rows[0][8] = rows[0][9] = '1';  // a pair far from the touches keeps the level going
    ASSERT_NE(startWith(rows), nullptr);
    for (eng::Vec2 p : {eng::Vec2(10, 10), eng::Vec2(26.9f, 267), eng::Vec2(760, 900), eng::Vec2(384, 1250)}) {
        touch(p);
        EXPECT_TRUE(game->turn.mayStartTurn()) << p.x << "," << p.y;
    }
    // A touch that begins off the board and then moves onto a block and ends there.
    eng::Director::instance().input().touchBegan(2, {10, 10});
    eng::Director::instance().input().touchMoved(2, cellPoint(0, 0));
    eng::Director::instance().input().touchEnded(2, cellPoint(0, 0));
    EXPECT_TRUE(game->turn.mayStartTurn());
    EXPECT_EQ(game->board.blockCount(), 100);
}

TEST_F(GameTurn, TheTapShiftFindsTheCellAndSharedEdgesGoToTheFirstBlock) {
    // (0, 0) and (0, 1) are a pair of colour 1; (1, 0) is a lone 4.
    std::vector<std::string> rows = kStripes;
    rows[9][0] = rows[8][0] = '1';
    DataHolder::lv_ms = 100000;
    ASSERT_NE(startWith(rows), nullptr);
    // The touch (92 + 5, 55 + 212) lies on the edge shared by (0, 0) and (1, 0): the tap acts on
    // (0, 0), the first in storage order, and removes its pair.
    touch({97, 267});
    EXPECT_EQ(DataHolder::score, 10);
    EXPECT_FALSE(blockAt(0, 0)->isVisible());
    EXPECT_FALSE(blockAt(0, 1)->isVisible());
    EXPECT_TRUE(blockAt(1, 0)->isVisible());
    EXPECT_EQ(game->board.grid[BoardModel::index(1, 0)], 4);
}

struct EndCase {
    int target;
    const char* variant;
};

TEST_F(GameTurn, TheLevelEndsWithOnePointPerBlockLeftAndTheDialogTwoSecondsAfterTheTap) {
    const std::vector<EndCase> table = {{16, "win"}, {17, "win"}, {18, "failed"}, {450, "failed"}};
    for (const EndCase& k : table) {
        SCOPED_TRACE("target " + std::to_string(k.target));
        eng::Director::instance().reset();
        gametest::resetDataHolder();
        DataHolder::lv_ms = k.target;
        ASSERT_NE(startWith(kLastTap), nullptr);
        eng::AudioEngine::instance().clearRecord();
        tap(0, 0);
        EXPECT_EQ(DataHolder::score, 10);
        advance(1.0 - kFrame);
        EXPECT_EQ(countPlayed("raw/so-eat.mp3"), 2);

        // 1.0 s: no same-coloured neighbours: the seven blocks left go for 1 point each.
        advance(kFrame);
        EXPECT_EQ(DataHolder::score, 17);
        EXPECT_EQ(countPlayed("raw/so-eat.mp3"), 2 + 7);
        EXPECT_EQ(game->board.blockCount(), 7) << "removed blocks keep their colour until the next snap-back";
        for (int c = 0; c < 10; ++c)
            for (int r = 0; r < 10; ++r) EXPECT_FALSE(blockAt(c, r)->isVisible());
        EXPECT_FALSE(game->turn.mayStartTurn());

        advance(1.0 - kFrame);
        EXPECT_EQ(gametest::dialogShown(game), "");
        // 2.0 s: won when the score reached the target (equal counts), failed otherwise.
        advance(kFrame);
        EXPECT_EQ(gametest::dialogShown(game), k.variant);
        EXPECT_FALSE(game->turn.mayStartTurn()) << "the emptied board is under the dialog";
    }
}

TEST_F(GameTurn, ReachingTheTargetDoesNotEndTheLevelAndShowsTheStampOnce) {
    std::vector<std::string> rows = kStripes;
    rows[9][0] = rows[9][1] = '1';
    rows[0][8] = rows[0][9] = '1';
    DataHolder::score = 95;
    DataHolder::lv_ms = 100;
    ASSERT_NE(startWith(rows), nullptr);
    EXPECT_EQ(game->levelClearSprite, nullptr);
    eng::AudioEngine::instance().clearRecord();
    tap(0, 0);
    advance(1.0 - kFrame);
    EXPECT_EQ(game->levelClearSprite, nullptr) << "nothing is shown while the turn runs";
    advance(kFrame);
    ASSERT_TRUE(game->turn.mayStartTurn());
    EXPECT_EQ(gametest::dialogShown(game), "");
    frames(1);
    ASSERT_NE(game->levelClearSprite, nullptr);
    EXPECT_EQ(countPlayed("raw/so-clear.mp3"), 1);
    EXPECT_TRUE(game->levelClearSprite->showsFrame(frame("lv-clear")));
    EXPECT_EQ(game->levelClearSprite->parent(), game);
    EXPECT_EQ(game->levelClearSprite->zOrder(), 2);
    EXPECT_FLOAT_EQ(game->levelClearSprite->scale(), 0.0f);
    EXPECT_EQ(game->levelClearSprite->position(), eng::Vec2(384, 640));
    advance(2.0);
    EXPECT_FLOAT_EQ(game->levelClearSprite->scale(), 0.5f);
    EXPECT_EQ(game->levelClearSprite->position(), eng::Vec2(150, 1195));
    EXPECT_TRUE(game->levelClearSprite->isVisible());
    tap(8, 9);
    advance(1.5);
    EXPECT_EQ(countPlayed("raw/so-clear.mp3"), 1);
}

}  // namespace
