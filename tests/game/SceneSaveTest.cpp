// The saved game: the writes of saveData, saveWin and resetData in the SQLite file in their order,
// their toasts, the saved text, its reader, and a continued game restored from the stored keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/RunStore.h"
#include "effects/FireFly.h"
#include "engine/nodes/BitmapLabel.h"
#include "game/support/BoardText.h"
#include "game/support/GameFixture.h"

namespace {

using gametest::kFrame;

using boardtext::kStripes;

// Plays and saves games, then compares three places: the fields of DataHolder, the ordered writes
// in the store log and the keys read back from the settings. A board is saved as text, column by
// column from the bottom, and a new scene rebuilds it from that text when DataHolder::conti is
// set. The tests therefore fill DataHolder before starting a scene, clear the log after the start
// and only then call the save method. Loops over several cases reset the director and DataHolder
// first, as both outlive a scene.
class SceneSave : public gametest::GameTest {
protected:
    // The first cell, in storage order, with a same-coloured neighbour; false when none.
    bool findGroup(int& c, int& r) const {
        // The loops run on the caller's own variables, so a hit leaves the cell in c and r. When
        // nothing is found both end at 10, outside the board, and must not be used.
        for (c = 0; c < 10; ++c)
            for (r = 0; r < 10; ++r) {
                const int t = game->board.block(c, r).type;
                if (t == 0) continue;
                // Looking up and to the right is enough, since a pair is met first at its lower or
                // left cell. The bounds are tested before the neighbour is read, so row 9 and
                // column 9 stay inside the grid.
                if ((r < 9 && game->board.block(c, r + 1).type == t) || (c < 9 && game->board.block(c + 1, r).type == t))
                    return true;
            }
        return false;
    }
};

TEST_F(SceneSave, SaveDataWritesTheBoardAndTheRunInOrderAndToastsAutoSaved) {
    DataHolder::level = 3;
    DataHolder::score = 120;
    DataHolder::change = 4;
    DataHolder::lv_ms = 400;
    DataHolder::moveType = 2;
    // Starts as true so that the win=0 at the end of the writes is a real change: a saved game and
    // a won level must not both be on record.
    DataHolder::win = true;
    std::vector<std::string> rows = kStripes;
    rows[9] = "2511......";  // column 0 holds 2, 2, 5, 4, ... from the bottom
    ASSERT_NE(startWith(rows), nullptr);
    // Drops what starting the scene wrote, so the exact list below holds the writes of saveData
    // alone.
    storeLog().clear();
    ASSERT_EQ(storeLog().error(), "");
    hostCalls();

    game->saveData();

    const std::string text = boardtext::saveText(boardtext::parse(rows));
    EXPECT_EQ(DataHolder::save_str, text);
    // Each value is one digit and a comma, so the ten cells of a column take 20 characters: the
    // first 20 are column 0 and the next 20 column 1, which starts with the 5 of the bottom row.
    EXPECT_EQ(text.substr(0, 20), "2,2,5,4,3,2,5,4,3,2,");
    EXPECT_EQ(text.substr(20, 20), "5,3,2,5,4,3,2,5,4,3,");
    EXPECT_EQ(std::count(text.begin(), text.end(), ','), 100);
    EXPECT_EQ(text.back(), ',');
    EXPECT_TRUE(DataHolder::conti);
    EXPECT_FALSE(DataHolder::win);
    EXPECT_EQ(storeLog().writes(), (std::vector<std::string>{"conti=1", "level=3", "moveType=2", "change=4", "score=120",
                                                             "lv_ms=400", "save_str=\"" + text + "\"", "win=0"}));
    EXPECT_EQ(toasts(), std::vector<std::string>{"Auto-saved|false"});
}

struct MidTurnCase {
    int moveType;
    double at;  // seconds after the tap
};

TEST_F(SceneSave, ASaveDuringATurnStoresTheBoardAsTheTurnLeavesIt) {
    // Column 4 is one group: the tap empties it and the columns close in the level's direction;
    // the pair at the top right keeps the level going.
    std::vector<std::string> rows = kStripes;
    for (std::string& line : rows) line[4] = '1';
    rows[0][8] = rows[0][9] = '1';
    for (int moveType : {0, 1, 2}) {
        // The board the turn leaves, once it is over.
        eng::Director::instance().reset();
        gametest::resetDataHolder();
        DataHolder::lv_ms = 99999;
        DataHolder::moveType = moveType;
        ASSERT_NE(startWith(rows), nullptr);
        tap(4, 0);
        advance(1.0);
        ASSERT_TRUE(game->turn.mayStartTurn());
        // The reference comes from what the blocks show after an undisturbed turn, one per
        // direction. The loop below replays the same tap and saves at four moments, and each save
        // has to give this same text.
        const std::string settled = boardtext::saveText(boardtext::parse(shownRows()));

        for (double at : {0.0, 0.3, 0.6, 0.9}) {
            SCOPED_TRACE("moveType " + std::to_string(moveType) + ", " + std::to_string(at) + " s after the tap");
            eng::Director::instance().reset();
            gametest::resetDataHolder();
            DataHolder::lv_ms = 99999;
            DataHolder::moveType = moveType;
            ASSERT_NE(startWith(rows), nullptr);
            tap(4, 0);
            // Read right after the tap, before any frame runs. The stored score must equal it at
            // each later moment too, so the whole gain is booked at the tap and not during the
            // animation.
            const int score = DataHolder::score;
            if (at > 0) advance(at);
            // Board and score have to belong together: if the group were still in the text, a
            // continued game could remove it again and score it twice.
            game->saveData();
            EXPECT_EQ(DataHolder::save_str, settled) << "the removed group, already scored, is not saved";
            EXPECT_EQ(eng::Settings::instance().getString("save_str", ""), settled);
            EXPECT_EQ(eng::Settings::instance().getInt("score", 0), score);
        }
    }
}

struct WinCase {
    int level, score, change;
    int newLevel, newChange, newTarget;
    std::vector<std::string> writes;
    const char* toast;
    const char* countShown;
};

TEST_F(SceneSave, SaveWinRecordsTheWonLevelAndEveryFifthLevelBringsAChangeItem) {
    // The bonus depends on the level reached, not the one won: winning 4 leads to 5 and raises the
    // items from 2 to 3, while winning 5 leads to 6 and adds none. With a bonus, "change" is
    // written twice, first the old count and at the end the new one, and the bonus toast takes the
    // place of the usual one. The new target lies above the score carried over, for example 1002
    // for 800.
    const std::vector<WinCase> table = {
        {4, 800, 2, 5, 3, 1002,
         {"win=1", "change=2", "level=5", "score=800", "lv_ms=1002", "conti=0", "change=3"}, "Bonus change-item|false", "3"},
        {5, 1500, 3, 6, 3, 1753,
         {"win=1", "change=3", "level=6", "score=1500", "lv_ms=1753", "conti=0"}, "Auto-saved|false", "3"},
        {1, 517, 2, 2, 2, 567, {"win=1", "change=2", "level=2", "score=517", "lv_ms=567", "conti=0"}, "Auto-saved|false", "2"},
        {9, 3000, 0, 10, 1, 3611,
         {"win=1", "change=0", "level=10", "score=3000", "lv_ms=3611", "conti=0", "change=1"}, "Bonus change-item|false", "1"},
    };
    for (const WinCase& k : table) {
        SCOPED_TRACE("level " + std::to_string(k.level));
        eng::Director::instance().reset();
        gametest::resetDataHolder();
        DataHolder::level = k.level;
        DataHolder::score = k.score;
        DataHolder::change = k.change;
        DataHolder::lv_ms = 10;
        DataHolder::conti = true;
        // With conti set the scene builds its board from this text, so the case starts as a
        // continued game and shows that winning ends that state.
        DataHolder::save_str = boardtext::saveText(boardtext::parse(kStripes));
        ASSERT_NE(start(), nullptr);
        storeLog().clear();
        hostCalls();

        game->saveWin();

        EXPECT_EQ(storeLog().writes(), k.writes);
        EXPECT_EQ(toasts(), std::vector<std::string>{k.toast});
        EXPECT_EQ(DataHolder::level, k.newLevel);
        EXPECT_EQ(DataHolder::change, k.newChange);
        EXPECT_EQ(DataHolder::lv_ms, k.newTarget);
        EXPECT_EQ(DataHolder::score, k.score);
        EXPECT_TRUE(DataHolder::win);
        EXPECT_FALSE(DataHolder::conti);
        EXPECT_EQ(game->changeLabel->text(), k.countShown);
    }
}

TEST_F(SceneSave, ALevelAtTheEndOfTheRangeStaysThere) {
    DataHolder::level = INT_MAX;
    DataHolder::change = INT_MAX;
    DataHolder::score = 7;
    ASSERT_NE(start(), nullptr);
    // Adding one to INT_MAX would overflow a signed int, which is undefined, so the level has to
    // stay at the limit both in memory and in the file.
    game->saveWin();
    EXPECT_EQ(DataHolder::level, INT_MAX);
    EXPECT_EQ(eng::Settings::instance().getInt("level", 0), INT_MAX);
}

TEST_F(SceneSave, ResetDataWritesAFreshRunInOrderWithoutAToast) {
    DataHolder::level = 7;
    DataHolder::score = 900;
    DataHolder::change = 4;
    DataHolder::lv_ms = 1200;
    DataHolder::moveType = 2;
    DataHolder::win = true;
    ASSERT_NE(startWith(kStripes), nullptr);
    // A new scene shows a score 10 below the real one, here 890 for 900. This sets up the later
    // check, where shownScore falls to 0 but the label keeps its old text.
    ASSERT_EQ(game->shownScore, 890);
    storeLog().clear();
    hostCalls();

    game->resetData();

    EXPECT_EQ(storeLog().writes(), (std::vector<std::string>{"conti=0", "win=0", "level=1", "moveType=0", "change=2", "score=0",
                                                             "lv_ms=0", "save_str=\"\""}));
    EXPECT_TRUE(hostCalls().empty());
    EXPECT_FALSE(DataHolder::conti);
    EXPECT_FALSE(DataHolder::win);
    EXPECT_EQ(DataHolder::level, 1);
    EXPECT_EQ(DataHolder::moveType, 0);
    EXPECT_EQ(DataHolder::change, 2);
    EXPECT_EQ(DataHolder::score, 0);
    EXPECT_EQ(DataHolder::lv_ms, 0);
    EXPECT_EQ(DataHolder::save_str, "");
    EXPECT_EQ(game->shownScore, 0);
    EXPECT_EQ(game->scoreLabel->text(), "890") << "the label is not redrawn";

    // What the stored keys read afterwards.
    eng::Settings& s = eng::Settings::instance();
    // Each fallback differs from the expected value, so a key that was never written fails the
    // check instead of passing by its default.
    EXPECT_FALSE(s.getBool("conti", true));
    EXPECT_FALSE(s.getBool("win", true));
    EXPECT_EQ(s.getInt("level", -1), 1);
    EXPECT_EQ(s.getInt("moveType", -1), 0);
    EXPECT_EQ(s.getInt("change", -1), 2);
    EXPECT_EQ(s.getInt("score", -1), 0);
    EXPECT_EQ(s.getInt("lv_ms", -1), 0);
    EXPECT_EQ(s.getString("save_str", "absent"), "");
}

TEST_F(SceneSave, ASavedGameComesBackWithItsBoardDirectionLevelScoreItemsAndTarget) {
    DataHolder::level = 3;
    DataHolder::score = 230;
    DataHolder::change = 1;
    DataHolder::lv_ms = 99999;
    ASSERT_NE(start(), nullptr);
    advance(3.5);
    // Play two taps, each a whole turn.
    for (int turn = 0; turn < 2; ++turn) {
        int c = 0, r = 0;
        // This board is drawn at random, so a removable group has to be searched for before each
        // tap.
        ASSERT_TRUE(findGroup(c, r));
        tap(c, r);
        advance(1.0);
        ASSERT_TRUE(game->turn.mayStartTurn());
    }
    const std::vector<std::string> board = gridRows();
    // The model and the blocks on screen must agree before the save, otherwise the comparison
    // after the restart would not tell which of them was stored.
    ASSERT_EQ(shownRows(), board);
    const int moveType = DataHolder::moveType;
    const int score = DataHolder::score;
    ASSERT_GT(score, 230);
    game->saveData();
    EXPECT_EQ(DataHolder::save_str, boardtext::saveText(game->board.grid));

    // The app ends; the next start reads the stored keys and builds a new scene from them.
    eng::Director::instance().reset();
    // The reset ends the old scene, so the pointer must not be used again until start() sets it.
    game = nullptr;
    gametest::resetDataHolder();
    static std::time_t otherSeed = 777;
    // Another seed would give another random board, so an equal board after the restart can only
    // come from the stored text. The variable is static because a lambda without captures can
    // still use it.
    SceneGame::seedClock = [] { return otherSeed; };
    // DataHolder was reset above, so the values checked from here on have come through the
    // settings file.
    RunStore::load(eng::Settings::instance());
    ASSERT_TRUE(DataHolder::conti);
    ASSERT_NE(start(), nullptr);

    EXPECT_EQ(gridRows(), board);
    EXPECT_EQ(shownRows(), board);
    EXPECT_EQ(DataHolder::moveType, moveType);
    EXPECT_EQ(DataHolder::level, 3);
    EXPECT_EQ(DataHolder::score, score);
    EXPECT_EQ(DataHolder::change, 1);
    EXPECT_EQ(DataHolder::lv_ms, 99999);
    EXPECT_EQ(game->levelLabel->text(), "3");
    EXPECT_EQ(game->targetLabel->text(), "99999");
    EXPECT_EQ(game->changeLabel->text(), "1");
    EXPECT_EQ(game->scoreLabel->text(), std::to_string(score - 10));
    EXPECT_TRUE(DataHolder::conti) << "continuing does not clear the saved game";

    // And the restored level plays on.
    advance(3.5);
    int c = 0, r = 0;
    ASSERT_TRUE(findGroup(c, r));
    tap(c, r);
    EXPECT_GT(DataHolder::score, score);
}

TEST_F(SceneSave, ABoardClosedToTheRightComesBackWithItsEmptyColumnsAndClosesToTheRight) {
    // Columns 0 and 1 already closed; the pair of column 8 empties its column; row 2's pair
    // keeps the level going.
    const std::vector<std::string> rows = {
        "..........", "..........", "..........", "..........", "..........",
        "..........", "..........", "...11.....", "...4523412", "..23452315",
    };
    DataHolder::moveType = 1;
    DataHolder::lv_ms = 99999;
    ASSERT_NE(startWith(rows), nullptr);
    EXPECT_EQ(DataHolder::moveType, 1);
    for (int r = 0; r < 10; ++r) {
        // Empty cells still have a block object, which is only hidden, so blockAt can be used on a
        // closed column.
        EXPECT_FALSE(blockAt(0, r)->isVisible());
        EXPECT_FALSE(blockAt(1, r)->isVisible());
    }
    tap(8, 0);
    advance(1.0);
    ASSERT_TRUE(game->turn.mayStartTurn());
    // Columns 7 .. 2 moved one to the right.
    const std::vector<std::string> closed = gridRows();
    // Old column 7, a 3 with a 4 on top, is now column 8, and the 11 of columns 3 and 4 stands
    // over 4 and 5. Column 9 does not move, and column 2 joins the empty ones on the left.
    EXPECT_EQ(closed[7], "....11....");
    EXPECT_EQ(closed[8], "....452342");
    EXPECT_EQ(closed[9], "...2345235");
    EXPECT_EQ(shownRows(), closed);
}

struct ShortCase {
    const char* what;
    std::string text;
    std::vector<int> parsed;
};

TEST_F(SceneSave, ASavedTextOfFewerThanAHundredValuesGivesAFreshBoardAndKeepsTheRun) {
    std::string ninetyNine;
    // One value short of the 100 cells, the longest text that must still be refused.
    for (int i = 0; i < 99; ++i) ninetyNine += "3,";
    const std::vector<ShortCase> table = {
        {"empty", "", {}},
        {"three values", "2,2,3,", {2, 2, 3}},
        {"99 values", ninetyNine, std::vector<int>(99, 3)},
    };
    for (const ShortCase& k : table) {
        SCOPED_TRACE(k.what);
        eng::Director::instance().reset();
        gametest::resetDataHolder();
        DataHolder::conti = true;
        DataHolder::save_str = k.text;
        DataHolder::level = 4;
        DataHolder::score = 300;
        DataHolder::change = 1;
        DataHolder::lv_ms = 451;
        DataHolder::moveType = 2;
        ASSERT_NE(start(), nullptr);

        // From the seed: no direction drawn (the stored one stays), the lights, then 100 colours.
        std::srand(static_cast<unsigned>(SceneGame::seedClock()));
        // The lights take their numbers from the same sequence before the colours do, so their
        // draws are repeated here to reach the right place. One extra draw, such as one for a
        // direction, would shift all colours after it.
        for (int i = 0; i < 20; ++i) FireFly::planFlight([] { return std::rand(); });
        std::array<int, BoardModel::kCells> colours{};
        // The remainder is 0 to 4, so colours run from 1 to 5, for example 7 gives 3. Zero is left
        // out because it marks an empty cell.
        for (int& t : colours) t = std::rand() % 5 + 1;
        // The short list is kept as it was read, although the board is not built from it.
        EXPECT_EQ(game->savedTypes, k.parsed);
        EXPECT_EQ(game->board.grid, colours);
        for (const Block* b : game->blocks) EXPECT_TRUE(b->isVisible());
        EXPECT_EQ(DataHolder::moveType, 2);
        EXPECT_EQ(DataHolder::level, 4);
        EXPECT_EQ(DataHolder::score, 300);
        EXPECT_EQ(DataHolder::change, 1);
        EXPECT_EQ(DataHolder::lv_ms, 451);
        EXPECT_TRUE(DataHolder::conti);
    }
}

}  // namespace
