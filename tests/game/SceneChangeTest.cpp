// The change item: both refusals with their sound and toast, the re-colouring in storage order
// with its animation, the stored count, and the board given back after 1.0 s.
#include <gtest/gtest.h>

#include <cmath>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/nodes/BitmapLabel.h"
#include "engine/ui/Menu.h"
#include "game/support/GameFixture.h"

namespace {

using gametest::kFrame;

// 37 blocks: columns 0..2 full, column 3 rows 0..6; (0,0)-(1,0) a pair of colour 1.
const std::vector<std::string> kThirtySeven = {
    "234.......", "345.......", "452.......", "5234......", "2345......",
    "3452......", "4523......", "5234......", "2345......", "1152......",
};

class SceneChange : public gametest::GameTest {
protected:
    int blocksLeft() const { return game->board.blockCount(); }
};

TEST_F(SceneChange, WithoutAnItemThePressSoundsAndToastsAndChangesNothing) {
    DataHolder::change = 0;
    ASSERT_NE(startWith(kThirtySeven), nullptr);
    const std::vector<std::string> board = gridRows();
    eng::AudioEngine::instance().clearRecord();
    storeLog().clear();
    hostCalls();
    std::srand(5);
    const int next = std::rand();
    std::srand(5);

    game->changeButtonHandler();

    EXPECT_EQ(std::rand(), next) << "no colour drawn";
    EXPECT_EQ(effectsPlayed(), std::vector<std::string>{"raw/so-change.mp3"});
    EXPECT_EQ(toasts(), std::vector<std::string>{"You don't have item !|false"});
    EXPECT_EQ(DataHolder::change, 0);
    EXPECT_EQ(game->changeLabel->text(), "0");
    EXPECT_EQ(gridRows(), board);
    EXPECT_EQ(shownRows(), board);
    EXPECT_TRUE(storeLog().writes().empty());
    EXPECT_TRUE(game->turn.mayStartTurn());
}

struct BusyCase {
    const char* what;
    double introTime;  // how long the intro ran before the press
    bool tapFirst;     // a turn runs
};

TEST_F(SceneChange, WhileTheBoardIsBusyThePressSoundsAndAsksToWait) {
    for (const BusyCase& k : std::vector<BusyCase>{{"during a turn", 3.5, true}, {"during the level banner", 2.5, false}}) {
        SCOPED_TRACE(k.what);
        eng::Director::instance().reset();
        gametest::resetDataHolder();
        DataHolder::lv_ms = 99999;
        ASSERT_NE(startWith(kThirtySeven, false), nullptr);
        advance(k.introTime);
        if (k.tapFirst) tap(0, 0);
        ASSERT_FALSE(game->turn.mayStartTurn());
        const std::vector<std::string> board = gridRows();
        eng::AudioEngine::instance().clearRecord();
        storeLog().clear();
        hostCalls();

        game->changeButtonHandler();

        EXPECT_EQ(effectsPlayed(), std::vector<std::string>{"raw/so-change.mp3"});
        EXPECT_EQ(toasts(), std::vector<std::string>{"Please wait until end of turn !|false"});
        EXPECT_EQ(DataHolder::change, 2);
        EXPECT_EQ(game->changeLabel->text(), "2");
        EXPECT_EQ(gridRows(), board);
        EXPECT_TRUE(storeLog().writes().empty());
    }
}

TEST_F(SceneChange, AnItemRecoloursEveryBlockLeftInStorageOrderAndGivesTheBoardBackAfterASecond) {
    DataHolder::lv_ms = 99999;
    ASSERT_NE(startWith(kThirtySeven), nullptr);
    ASSERT_EQ(blocksLeft(), 37);
    ASSERT_TRUE(game->turn.mayStartTurn());
    std::vector<float> turned;
    for (const Block* b : game->blocks) turned.push_back(b->rotation());
    eng::AudioEngine::instance().clearRecord();
    storeLog().clear();
    hostCalls();

    std::srand(99);
    game->changeButtonHandler();
    const int drawnNext = std::rand();

    // The colours the game drew: one per block left, column by column, bottom to top.
    std::srand(99);
    std::array<int, BoardModel::kCells> expected{};
    const auto before = boardtext::parse(kThirtySeven);
    for (int i = 0; i < BoardModel::kCells; ++i)
        if (before[static_cast<std::size_t>(i)] != 0) expected[static_cast<std::size_t>(i)] = std::rand() % 5 + 1;
    EXPECT_EQ(drawnNext, std::rand()) << "exactly 37 colours drawn";
    EXPECT_EQ(game->board.grid, expected);
    for (int i = 0; i < BoardModel::kCells; ++i) {
        SCOPED_TRACE(i);
        const Block* b = game->blocks[static_cast<std::size_t>(i)];
        const int t = expected[static_cast<std::size_t>(i)];
        EXPECT_EQ(b->getType(), t);
        EXPECT_EQ(game->board.blocks[static_cast<std::size_t>(i)].type, t);
        EXPECT_EQ(b->isVisible(), t != 0) << "empty cells stay empty";
        if (t != 0) {
            EXPECT_TRUE(b->showsFrame(frame("block-" + std::to_string(t))));
            EXPECT_EQ(b->opacity(), 0);
        }
        EXPECT_EQ(b->position(), eng::Vec2(BoardModel::centreX(i / 10), BoardModel::centreY(i % 10))) << "no block moves";
    }
    EXPECT_EQ(effectsPlayed(), std::vector<std::string>{"raw/so-change.mp3"});
    EXPECT_TRUE(hostCalls().empty());
    EXPECT_EQ(DataHolder::change, 1);
    EXPECT_EQ(game->changeLabel->text(), "1");
    EXPECT_EQ(storeLog().writes(), std::vector<std::string>{"change=1"});
    EXPECT_EQ(eng::Settings::instance().getInt("change", -1), 1);
    EXPECT_FALSE(game->turn.mayStartTurn());
    EXPECT_EQ(DataHolder::score, 0) << "nothing is scored";

    // A tap and a second change are refused while it runs.
    tap(0, 0);
    EXPECT_EQ(game->board.grid, expected);
    hostCalls();
    game->changeButtonHandler();
    EXPECT_EQ(toasts(), std::vector<std::string>{"Please wait until end of turn !|false"});
    EXPECT_EQ(DataHolder::change, 1);

    // Half a second of waiting, then a fade-in and a full turn over 1.0 s, both quartic-out.
    Block* sample = blockAt(3, 6);
    const float from = turned[static_cast<std::size_t>(BoardModel::index(3, 6))];
    frames(30);
    EXPECT_EQ(sample->opacity(), 0);
    EXPECT_FLOAT_EQ(sample->rotation(), from);
    frames(29);
    EXPECT_GT(sample->opacity(), 200);
    EXPECT_FALSE(game->turn.mayStartTurn());
    frames(1);  // 1.0 s
    EXPECT_TRUE(game->turn.mayStartTurn());
    EXPECT_TRUE(game->buttonMenu->isEnabled());
    tap(3, 6);  // accepted: a lone block still runs a turn and locks the board
    EXPECT_FALSE(game->turn.mayStartTurn());
    advance(0.5);
    for (int i = 0; i < BoardModel::kCells; ++i) {
        const Block* b = game->blocks[static_cast<std::size_t>(i)];
        if (expected[static_cast<std::size_t>(i)] == 0) continue;
        EXPECT_EQ(b->opacity(), 255) << i;
        EXPECT_FLOAT_EQ(b->rotation(), turned[static_cast<std::size_t>(i)] + 360.0f) << i;
    }
}

// At 1.0 s the board takes taps again while the blocks still turn for half a second; a turned
// block covers more than its cell, but a tap belongs to the cell it lands in.
TEST_F(SceneChange, ATapNearACellsEdgeWhileTheBlocksStillTurnHitsThatCell) {
    DataHolder::lv_ms = 99999;
    ASSERT_NE(startWith(kThirtySeven), nullptr);
    game->changeButtonHandler();
    advance(1.0);
    ASSERT_TRUE(game->turn.mayStartTurn());
    ASSERT_GT(std::fmod(blockAt(1, 0)->rotation(), 90.0f), 5.0f) << "the blocks are still turned";
    struct Case {
        const char* what;
        int column, row;
        float dx, dy;  // from the cell's centre, in board units
    };
    const Case table[] = {
        {"left edge of (2, 0), next to (1, 0)", 2, 0, -33, 0},
        {"bottom edge of (0, 1), above (0, 0)", 0, 1, 0, -33},
        {"corner of (1, 1)", 1, 1, -33, -33},
        {"the centre of (2, 3)", 2, 3, 0, 0},
    };
    for (const Case& c : table) {
        const eng::Vec2 p{BoardModel::centreX(c.column) + c.dx, BoardModel::centreY(c.row) + c.dy};
        EXPECT_EQ(game->hitCell(p), BoardModel::index(c.column, c.row)) << c.what;
    }
}

}  // namespace
