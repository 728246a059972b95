// The board rules on the plain model: hit test, groups, fall, closing directions, end of level.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "core/BoardModel.h"
#include "game/support/BoardText.h"

namespace {

using Cell = std::pair<int, int>;

using boardtext::kStripes;

// Plays a removal as the scene does: each removal the search asks for scores once.
struct Eaten {
    std::vector<Cell> asked;    // every call, duplicates included
    std::vector<Cell> removed;  // the removals that took effect
    int points = 0;
};

// Taps one cell and logs what the search does. removeBlock returns false for a block already
// removed, so a cell that is asked for twice is scored once. Blocks go while the search is still
// running, which works because it compares block colours and a removal leaves those unchanged.
Eaten eatGroup(BoardModel& m, int c, int r) {
    Eaten e;
    m.checkEating(c, r, [&](int cc, int rr, int p) {
        e.asked.emplace_back(cc, rr);
        if (m.removeBlock(cc, rr)) {
            e.removed.emplace_back(cc, rr);
            e.points += p;
        }
    });
    return e;
}

TEST(BoardModel, NormalizeTypeKeepsZeroToFiveAndMakesTheRestColourOne) {
    const std::vector<std::pair<int, int>> table = {{0, 0}, {1, 1}, {3, 3}, {5, 5}, {6, 1}, {7, 1}, {-1, 1}, {-2147483647 - 1, 1}, {2147483647, 1}};
    for (auto [in, out] : table) EXPECT_EQ(BoardModel::normalizeType(in), out) << in;
}

TEST(BoardModel, PlaceFromSaveHidesAndMarksEmptyCellsAndKeepsRawGridValues) {
    // The last argument says whether the value comes from a save. Column 0 is stored first, so (0,
    // r) has index r and the checks below use plain indices 0 to 3.
    BoardModel m;
    m.place(0, 0, 0, true);
    m.place(0, 1, 7, true);
    m.place(0, 2, 0, false);
    m.place(0, 3, 4, false);
    EXPECT_EQ(m.grid[0], 0);
    EXPECT_FALSE(m.blocks[0].visible);
    EXPECT_TRUE(m.blocks[0].removed);
    EXPECT_TRUE(m.blocks[0].visited);
    EXPECT_EQ(m.grid[1], 7);  // the grid keeps the stored value until it is next written
    EXPECT_EQ(m.blocks[1].type, 1);
    EXPECT_TRUE(m.blocks[1].visible);
    EXPECT_FALSE(m.blocks[1].removed);
    EXPECT_FALSE(m.blocks[2].visible);  // not from a save: hidden but unmarked
    EXPECT_FALSE(m.blocks[2].removed);
    EXPECT_EQ(m.blocks[3].type, 4);
}

struct HitCase {
    const char* what;
    float x, y;
    int expected;  // index, -1 for no cell
};

TEST(BoardModel, HitTestFindsTheFirstBlockInStorageOrderEdgesIncluded) {
    BoardModel m = boardtext::model(kStripes);
    // Cells are 70 apart with centres at (57 + 70c, 55 + 70r), and a block reaches 35 each way, so
    // neighbours share their edges. The index is 10c + r, and the lowest one wins: (162, 125) is
    // on the edge between (1, 1) and (2, 1), indices 11 and 21, and gives 11.
    const std::vector<HitCase> table = {
        {"centre of (0, 0)", 57, 55, 0},
        {"bottom left corner of (0, 0)", 22, 20, 0},
        {"top right corner of (0, 0), shared by four blocks", 92, 90, 0},
        {"just left of the board", 21.9f, 55, -1},
        {"just below the board", 57, 19.9f, -1},
        {"edge shared by (0, 0) and (1, 0)", 92, 55, 0},
        {"edge shared by (0, 0) and (0, 1)", 57, 90, 0},
        {"edge shared by (1, 1) and (2, 1)", 162, 125, 11},
        {"edge shared by (4, 6) and (4, 7)", 337, 510, 46},
        {"top right corner of the board", 722, 720, 99},
        {"just right of the board", 722.1f, 700, -1},
        {"just above the board", 700, 720.1f, -1},
        {"centre of (9, 0)", 687, 55, 90},
    };
    for (const HitCase& h : table) EXPECT_EQ(m.firstHitAt(h.x, h.y), h.expected) << h.what;
}

TEST(BoardModel, HitTestNeverHitsEmptyCells) {
    // Rows are written top line first: rows[9 - r][c] is the cell (c, r), so rows[9] is the bottom
    // row.
    std::vector<std::string> rows = kStripes;
    rows[9][0] = '.';  // (0, 0) empty
    BoardModel m = boardtext::model(rows);
    EXPECT_EQ(m.firstHitAt(57, 55), -1);
    EXPECT_EQ(m.firstHitAt(92, 55), 10);  // the shared edge now belongs to (1, 0)
    EXPECT_EQ(m.firstHitAt(57, 90), 1);   // and to (0, 1)
}

TEST(BoardModel, HitTestAsksTheGivenShapesInStorageOrder) {
    BoardModel m = boardtext::model(kStripes);
    std::vector<int> asked;
    // firstHit leaves the geometry to the given test and stops at its first yes, so cells after
    // (0, 2) are not asked about.
    const int hit = m.firstHit([&](int c, int r) {
        asked.push_back(BoardModel::index(c, r));
        return c == 0 && r == 2;
    });
    EXPECT_EQ(hit, 2);
    EXPECT_EQ(asked, (std::vector<int>{0, 1, 2}));
}

struct GroupCase {
    const char* what;
    std::vector<std::string> rows;
    Cell tap;
    int removed;
};

TEST(BoardModel, GroupsAreRemovedWholeFromAnyOfTheirBlocks) {
    std::vector<std::string> two = kStripes;
    two[9][0] = '1';
    two[9][1] = '1';  // (0, 0) and (1, 0)
    std::vector<std::string> ell = kStripes;
    for (int line : {6, 7, 8, 9}) ell[static_cast<std::size_t>(line)][0] = '1';  // (0, 0)..(0, 3)
    ell[9][1] = '1';                                                              // (1, 0)
    std::vector<std::string> lone = kStripes;
    lone[5][5] = '1';

    std::vector<GroupCase> table = {
        {"lone block", lone, {5, 4}, 0},
        {"pair, left", two, {0, 0}, 2},
        {"pair, right", two, {1, 0}, 2},
    };
    for (Cell c : std::vector<Cell>{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}})
        table.push_back({"L of five", ell, c, 5});

    for (const GroupCase& g : table) {
        BoardModel m = boardtext::model(g.rows);
        const auto before = m.grid;
        const Eaten e = eatGroup(m, g.tap.first, g.tap.second);
        SCOPED_TRACE(std::string(g.what) + " tapped at " + std::to_string(g.tap.first) + "," + std::to_string(g.tap.second));
        EXPECT_EQ(static_cast<int>(e.removed.size()), g.removed);
        // Each block pays 5 points, so the L of five gives 25 and a lone block 0.
        EXPECT_EQ(e.points, 5 * g.removed);
        for (Cell c : e.removed) {
            const int i = BoardModel::index(c.first, c.second);
            EXPECT_EQ(m.grid[i], 0);
            EXPECT_FALSE(m.blocks[i].visible);
            EXPECT_TRUE(m.blocks[i].removed);
            EXPECT_EQ(m.blocks[i].type, before[i]) << "a removed block keeps its colour until the snap-back";
        }
        if (g.removed == 0) {
            EXPECT_EQ(m.grid, before);
        }
    }
}

TEST(BoardModel, GroupSearchRunsDepthFirstAboveBelowLeftRight) {
    std::vector<std::string> ell = kStripes;
    for (int line : {6, 7, 8, 9}) ell[static_cast<std::size_t>(line)][0] = '1';
    ell[9][1] = '1';
    BoardModel m = boardtext::model(ell);
    const Eaten e = eatGroup(m, 0, 0);
    // (0, 1) and (0, 2), which lead on to a further cell, are asked for twice; the ends (0, 3) and
    // (1, 0) once. The callback has to bear such repeats, and removed lists each cell just once.
    EXPECT_EQ(e.asked, (std::vector<Cell>{{0, 0}, {0, 1}, {0, 1}, {0, 2}, {0, 2}, {0, 3}, {1, 0}}));
    EXPECT_EQ(e.removed, (std::vector<Cell>{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}}));

    BoardModel top = boardtext::model(ell);
    const Eaten fromTop = eatGroup(top, 0, 3);
    EXPECT_EQ(fromTop.removed, (std::vector<Cell>{{0, 3}, {0, 2}, {0, 1}, {0, 0}, {1, 0}}));

    // From the middle of the column: above before below.
    BoardModel middle = boardtext::model(ell);
    const Eaten fromMiddle = eatGroup(middle, 0, 1);
    EXPECT_EQ(fromMiddle.asked, (std::vector<Cell>{{0, 1}, {0, 2}, {0, 2}, {0, 3}, {0, 0}, {0, 0}, {1, 0}}));
    EXPECT_EQ(fromMiddle.removed, (std::vector<Cell>{{0, 1}, {0, 2}, {0, 3}, {0, 0}, {1, 0}}));

    // From the middle of a row: left before right.
    std::vector<std::string> tee = ell;
    tee[9][2] = '1';  // (2, 0)
    BoardModel row = boardtext::model(tee);
    const Eaten fromRow = eatGroup(row, 1, 0);
    // From (1, 0) the search goes left first and follows (0, 0) up the whole column before it
    // comes back for (2, 0) on the right.
    EXPECT_EQ(fromRow.removed, (std::vector<Cell>{{1, 0}, {0, 0}, {0, 1}, {0, 2}, {0, 3}, {2, 0}}));
}

TEST(BoardModel, SearchComparesColoursOnTheBlocksNotTheGrid) {
    // (0, 0) was removed earlier in the turn: its grid cell is 0 but the block still shows colour 1,
    // so it still joins (1, 0) to a group; it is not scored again.
    std::vector<std::string> rows = kStripes;
    rows[9][0] = '1';
    rows[9][1] = '1';
    BoardModel m = boardtext::model(rows);
    ASSERT_TRUE(m.removeBlock(0, 0));
    ASSERT_EQ(m.grid[0], 0);
    const Eaten e = eatGroup(m, 1, 0);
    EXPECT_EQ(e.asked, (std::vector<Cell>{{1, 0}, {0, 0}}));
    EXPECT_EQ(e.removed, (std::vector<Cell>{{1, 0}}));
    EXPECT_EQ(e.points, 5);
}

TEST(BoardModel, OffBoardCellsDoNothing) {
    BoardModel m = boardtext::model(kStripes);
    int asked = 0;
    // The column and the row have to be checked apart: (0, 10) would give index 10, which is a
    // valid cell, (1, 0).
    for (Cell c : std::vector<Cell>{{-1, 0}, {10, 0}, {0, -1}, {0, 10}}) m.checkEating(c.first, c.second, [&](int, int, int) { ++asked; });
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(m.removeBlock(10, 10));
}

TEST(BoardModel, ColumnThreeLosingItsBottomThreeFallsByThreeCells) {
    BoardModel m = boardtext::model(kStripes);
    const auto before = m.grid;
    for (int r = 0; r < 3; ++r) ASSERT_TRUE(m.removeBlock(3, r));
    std::vector<std::vector<int>> falls;
    // Each report is column, starting row and distance, from the bottom up: the block at row 3
    // falls 3 cells to row 0.
    m.fall([&](int c, int r, int a) { falls.push_back({c, r, a}); });
    std::vector<std::vector<int>> expected;
    for (int r = 3; r < 10; ++r) expected.push_back({3, r, 3});
    EXPECT_EQ(falls, expected);
    for (int r = 0; r < 7; ++r) EXPECT_EQ(m.grid[BoardModel::index(3, r)], before[BoardModel::index(3, r + 3)]) << r;
    for (int r = 7; r < 10; ++r) EXPECT_EQ(m.grid[BoardModel::index(3, r)], 0) << r;
    for (int c = 0; c < 10; ++c) EXPECT_EQ(m.holes[c], c == 3 ? 3 : 0) << c;
    // Only the grid changed: the blocks still show the board as it was.
    for (int r = 3; r < 10; ++r) EXPECT_EQ(m.blocks[BoardModel::index(3, r)].type, before[BoardModel::index(3, r)]);
    // resort copies the packed grid into the blocks, which hides the top three cells of the
    // column.
    m.resort();
    for (int r = 7; r < 10; ++r) EXPECT_FALSE(m.blocks[BoardModel::index(3, r)].visible);
}

TEST(BoardModel, FallPacksEachColumnKeepingItsOrder) {
    BoardModel m = boardtext::model(kStripes);
    const auto before = m.grid;
    // Holes at rows 1, 4 and 5 of column 6.
    for (int r : {1, 4, 5}) ASSERT_TRUE(m.removeBlock(6, r));
    std::vector<std::vector<int>> falls;
    m.fall([&](int c, int r, int a) { falls.push_back({c, r, a}); });
    // A block falls by the number of holes below it: rows 2 and 3 have one, rows 6 to 9 have
    // three. Row 0 has none and isn't reported.
    EXPECT_EQ(falls, (std::vector<std::vector<int>>{{6, 2, 1}, {6, 3, 1}, {6, 6, 3}, {6, 7, 3}, {6, 8, 3}, {6, 9, 3}}));
    // kept[r] is the row from which the block now at row r came; rows 7 to 9 have no source and
    // are empty.
    const std::vector<int> kept = {0, 2, 3, 6, 7, 8, 9};
    for (int r = 0; r < 10; ++r) {
        const int expected = r < 7 ? before[BoardModel::index(6, kept[static_cast<std::size_t>(r)])] : 0;
        EXPECT_EQ(m.grid[BoardModel::index(6, r)], expected) << r;
    }
}

// Columns told apart by height: column c holds c + 1 blocks, columns 2 and 5 are empty.
std::vector<std::string> heightsBoard() {
    std::vector<std::string> rows(10, std::string(10, '.'));
    for (int c = 0; c < 10; ++c) {
        if (c == 2 || c == 5) continue;
        // The line is 9 - r because the top line is written first. The colour depends on column
        // and row: (3, 1) gets '1' + 4 % 5 = '5'.
        for (int r = 0; r <= c; ++r) rows[static_cast<std::size_t>(9 - r)][static_cast<std::size_t>(c)] = static_cast<char>('1' + (c + r) % 5);
    }
    return rows;
}

struct CloseCase {
    int moveType;
    std::vector<std::pair<int, int>> shifts;  // (column, by)
    std::vector<int> source;                  // for each final column, the column it came from, -1 empty
};

TEST(BoardModel, EmptiedColumnsCloseInTheLevelsDirection) {
    // 0 closes to the left, and so does 7; 1 closes to the right; 2 closes each half towards the
    // centre. A column moves by the number of empty columns on its way: with 0, column 3 passes
    // the gap at 2 and moves by 1, while column 6 passes 2 and 5 and moves by 2. With 2, columns 0
    // and 1 move right over 2, and 6 to 9 move left over 5.
    const std::vector<CloseCase> table = {
        {0, {{3, -1}, {4, -1}, {6, -2}, {7, -2}, {8, -2}, {9, -2}}, {0, 1, 3, 4, 6, 7, 8, 9, -1, -1}},
        {7, {{3, -1}, {4, -1}, {6, -2}, {7, -2}, {8, -2}, {9, -2}}, {0, 1, 3, 4, 6, 7, 8, 9, -1, -1}},
        {1, {{4, 1}, {3, 1}, {1, 2}, {0, 2}}, {-1, -1, 0, 1, 3, 4, 6, 7, 8, 9}},
        {2, {{1, 1}, {0, 1}, {6, -1}, {7, -1}, {8, -1}, {9, -1}}, {-1, 0, 1, 3, 4, 6, 7, 8, 9, -1}},
    };
    const auto original = boardtext::parse(heightsBoard());
    for (const CloseCase& k : table) {
        SCOPED_TRACE("moveType " + std::to_string(k.moveType));
        BoardModel m = boardtext::model(heightsBoard());
        m.clearMarks();
        std::vector<std::pair<int, int>> shifts;
        m.closeColumns(k.moveType, [&](int c, int by) { shifts.emplace_back(c, by); });
        // The order of the reports is fixed too: within a closing direction the column nearest the
        // target side comes first, so none lands on one that has yet to move.
        EXPECT_EQ(shifts, k.shifts);
        for (int c = 0; c < 10; ++c) {
            for (int r = 0; r < 10; ++r) {
                const int from = k.source[static_cast<std::size_t>(c)];
                const int expected = from < 0 ? 0 : original[static_cast<std::size_t>(BoardModel::index(from, r))];
                EXPECT_EQ(m.grid[BoardModel::index(c, r)], expected) << "column " << c << " row " << r;
            }
        }
    }
}

TEST(BoardModel, SeparateCentreHalvesNeverExchangeColumns) {
    // Left half full, right half: only column 9 holds blocks.
    std::vector<std::string> rows(10, std::string(10, '.'));
    for (int c = 0; c < 5; ++c) rows[9][static_cast<std::size_t>(c)] = '2';
    rows[9][9] = '3';
    BoardModel m = boardtext::model(rows);
    std::vector<std::pair<int, int>> shifts;
    m.closeColumns(2, [&](int c, int by) { shifts.emplace_back(c, by); });
    // The right half begins at column 5, so column 9 moves by 5 - 9 = -4 and stops there, next to
    // the left half.
    EXPECT_EQ(shifts, (std::vector<std::pair<int, int>>{{9, -4}}));
    EXPECT_EQ(m.grid[BoardModel::index(5, 0)], 3);
    EXPECT_EQ(m.grid[BoardModel::index(9, 0)], 0);
    for (int c = 0; c < 5; ++c) EXPECT_EQ(m.grid[BoardModel::index(c, 0)], 2);
}

struct ContinueCase {
    const char* what;
    std::vector<std::string> rows;
    bool expected;
};

TEST(BoardModel, CanContinueNeedsTwoOrthogonalNeighboursOfOneColour) {
    std::vector<std::string> empty(10, std::string(10, '.'));
    std::vector<std::string> diagonal = empty;
    diagonal[9][0] = '1';
    diagonal[8][1] = '1';
    diagonal[7][2] = '1';
    std::vector<std::string> noWrap = empty;
    noWrap[0][0] = '4';  // (0, 9)
    noWrap[9][1] = '4';  // (1, 0): next in storage order, not a neighbour
    std::vector<std::string> vertical = kStripes;
    vertical[0][9] = vertical[1][9];  // (9, 9) takes the colour of (9, 8)
    std::vector<std::string> horizontal = empty;
    horizontal[4][8] = '5';
    horizontal[4][9] = '5';
    std::vector<std::string> gapped = empty;
    gapped[4][2] = '5';
    gapped[4][4] = '5';
    // The pairs that count sit at the edges of the board, (9, 8) with (9, 9) and (8, 5) with (9,
    // 5), so a search that stops a row or column short would miss them.
    const std::vector<ContinueCase> table = {
        {"stripes", kStripes, false},
        {"empty board", empty, false},
        {"diagonal only", diagonal, false},
        {"no wrap between columns", noWrap, false},
        {"two with an empty cell between", gapped, false},
        {"vertical pair at the top right", vertical, true},
        {"horizontal pair at the right edge", horizontal, true},
    };
    for (const ContinueCase& k : table) EXPECT_EQ(boardtext::model(k.rows).canContinue(), k.expected) << k.what;
}

TEST(BoardModel, ResortCopiesTheGridIntoTheBlocks) {
    BoardModel m = boardtext::model(kStripes);
    // The grid is written directly here: 0 empties a cell, and 9, outside 0 to 5, becomes colour 1
    // on the block. One of the 100 blocks is now empty, which leaves 99.
    m.grid[5] = 0;
    m.grid[6] = 9;
    m.resort();
    EXPECT_EQ(m.blocks[5].type, 0);
    EXPECT_FALSE(m.blocks[5].visible);
    EXPECT_EQ(m.blocks[6].type, 1);
    EXPECT_TRUE(m.blocks[6].visible);
    EXPECT_EQ(m.blockCount(), 99);
}

}  // namespace

namespace {

// A turn on the model as the scene plays it: the removal and the fall at the tap, the closing
// at 0.6 s, the snap-back at 1.0 s.
struct TurnSteps {
    static void tap(BoardModel& m, int c, int r) {
        m.checkEating(c, r, [&m](int cc, int rr, int) { m.removeBlock(cc, rr); });
        m.fall(nullptr);
    }
    // The blocks take over the fallen grid before the columns close. The closing then changes the
    // grid again, so a caller that reads the blocks needs another resort, as end gets below.
    static void close(BoardModel& m, int moveType) {
        m.clearMarks();
        m.resort();
        m.closeColumns(moveType, nullptr);
    }
};

// Reads the colours from the blocks, not from the grid; the two can differ between a removal and
// the next resort.
std::array<int, BoardModel::kCells> colours(const BoardModel& m) {
    std::array<int, BoardModel::kCells> out{};
    for (int i = 0; i < BoardModel::kCells; ++i) out[static_cast<std::size_t>(i)] = m.blocks[static_cast<std::size_t>(i)].type;
    return out;
}

TEST(BoardModel, TheBoardATurnWillLeaveIsKnownFromItsFallOnWithoutTouchingTheBoard) {
    // Column 2 is a pair at the bottom: the tap empties it; column 0 only loses a block.
    const std::vector<std::string> rows = {
        "..........", "..........", "..........", "..........", "..........",
        "..........", "..........", "..........", "351.3.....", "24123.....",
    };
    for (int moveType : {0, 1, 2}) {
        SCOPED_TRACE("moveType " + std::to_string(moveType));
        // end plays the turn through step by step, with the final resort, and gives the colours
        // that the forecast must match.
        BoardModel end = boardtext::model(rows);
        TurnSteps::tap(end, 2, 0);
        TurnSteps::close(end, moveType);
        end.resort();
        const auto left = colours(end);
        ASSERT_EQ(boardtext::draw(left)[9].find('1'), std::string::npos) << "the pair is gone";

        BoardModel m = boardtext::model(rows);
        TurnSteps::tap(m, 2, 0);
        const BoardModel before = m;
        // The blocks still show the removed pair at this point, so the forecast has to start from
        // the fallen grid.
        EXPECT_EQ(m.settledAfterTurn(moveType), left) << "right after the tap";
        EXPECT_EQ(m.grid, before.grid);
        EXPECT_EQ(colours(m), colours(before)) << "the board itself is left alone";
        TurnSteps::close(m, moveType);
        // No resort comes after this closing, so the forecast can't count on the snap-back having
        // been done.
        EXPECT_EQ(m.settledAfterTurn(moveType), left) << "after the closing: closing again closes nothing";
    }
}

}  // namespace
