// The plain 10 × 10 board: the colour grid, the blocks' own colours and marks, and the rules on them.
#pragma once

#include <array>
#include <functional>

// One block as the rules see it: its own copy of the colour, whether it shows, and its two
// per-turn marks. The sprites of the game scene mirror these values.
struct BlockState {
    int type = 0;          // 0 = empty, 1..5 = the colours
    bool visible = false;  // hidden when empty, and from its removal until the next snap-back
    bool removed = false;  // removed in this turn: never removed or scored again in it
    bool visited = false;  // the group search has finished with it in this turn
};

// The board model without any drawing. Cells are (column, row), column 0..9 from the left, row
// 0..9 from the bottom, stored column by column (index = column × 10 + row).
//
// The colour lives twice, with fixed roles: the group search, the hit test, the end-of-level test
// and the empty-column test read the blocks' colours (`blocks[i].type`); the fall reads the
// blocks' visibility; the fall and the column moves write only `grid`; `resort` copies `grid`
// back into the blocks. So a block removed earlier in a turn still shows its colour to its
// neighbours until the next snap-back. The operations report what moves or is removed through
// callbacks, which the game scene turns into sounds, effects and actions.
class BoardModel {
public:
    static constexpr int kColumns = 10;
    static constexpr int kRows = 10;
    static constexpr int kCells = kColumns * kRows;
    static constexpr float kCellSize = 70.0f;

    // Called once per removal the group search asks for (the cell may already be removed).
    using EatFn = std::function<void(int column, int row, int points)>;
    // A visible block of (column, row) falls by `cells` cells.
    using FallFn = std::function<void(int column, int row, int cells)>;
    // Every block of `column` slides by `columns` cells (negative: to the left).
    using ShiftFn = std::function<void(int column, int columns)>;
    // Whether the block of (column, row) contains the point; the scene asks its sprites.
    using HitFn = std::function<bool(int column, int row)>;

    static constexpr int index(int column, int row) { return column * kRows + row; }
    static constexpr bool onBoard(int column, int row) {
        return column >= 0 && column < kColumns && row >= 0 && row < kRows;
    }
    // The colour a block takes for a stored value: values outside 0..5 show as colour 1.
    static int normalizeType(int t);
    // Centre of a cell in the board panel's space.
    static float centreX(int column) { return 57.0f + kCellSize * static_cast<float>(column); }
    static float centreY(int row) { return 55.0f + kCellSize * static_cast<float>(row); }
    // Whether a point of the panel's space lies in the 70 × 70 box of a block resting on its
    // cell, edges included.
    static bool cellContains(int column, int row, float x, float y);

    // Fills one cell while the board is built: `grid` takes t as it is, the block takes its
    // colour by normalizeType and shows unless empty. A cell left empty by a saved game (`fromSave`
    // and t == 0) also gets both marks, until the first turn clears them.
    void place(int column, int row, int t, bool fromSave);
    // Gives a block a colour as Block::setType does; `grid` is left alone.
    void setBlockType(int column, int row, int t);

    bool isEmpty(int column, int row) const { return blocks[index(column, row)].type == 0; }
    const BlockState& block(int column, int row) const { return blocks[index(column, row)]; }

    // The first non-empty cell, in storage order, whose block contains the touch; -1 when none.
    int firstHit(const HitFn& contains) const;
    // The same for blocks resting on their cells, given a point of the panel's space.
    int firstHitAt(float x, float y) const;

    // Removes the group of (column, row) depth first, calling `eat` in the order the removals
    // start; a cell without a same-coloured neighbour removes nothing. Off-board cells do nothing.
    void checkEating(int column, int row, const EatFn& eat);
    // Takes one block off: `grid` becomes 0, the block hides and is marked removed; its colour
    // stays until the next snap-back. Returns false (changing nothing) when it was removed already.
    bool removeBlock(int column, int row);

    // Lets the visible blocks of every column fall into the gaps below them, recording `holes`
    // and writing the packed columns into `grid`.
    void fall(const FallFn& moved);
    // Clears the removed and visited marks of all blocks.
    void clearMarks();
    // Copies `grid` into the blocks: each takes its cell's colour and shows exactly when not empty.
    void resort();

    // Close emptied columns (a column is empty when its bottom block is) toward the left, the
    // right, and, as a pair, the centre; they read the blocks and write `grid`.
    void moveColL(const ShiftFn& moved);
    void moveColR(const ShiftFn& moved);
    void moveColLC(const ShiftFn& moved);
    void moveColRC(const ShiftFn& moved);
    // The closing of a turn for a direction: 1 right, 2 centre, any other value left.
    void closeColumns(int moveType, const ShiftFn& moved);

    // The blocks' colours as a running turn will leave them: snapped back onto the fallen grid and
    // with emptied columns closed in the direction `moveType`. For a turn whose fall has run (the
    // fall writes the grid at the tap); the board itself is left alone. Closing twice closes
    // nothing more, so it holds before and after the turn's own closing.
    std::array<int, kCells> settledAfterTurn(int moveType) const;

    // Whether any two orthogonal neighbours share a colour (on the blocks).
    bool canContinue() const;
    // Number of non-empty blocks.
    int blockCount() const;
    // The blocks' colours in storage order.
    std::array<int, kCells> colours() const;
    // The same two questions of a board of colours in storage order (0 = empty), such as the one
    // settledAfterTurn gives.
    static bool movesIn(const std::array<int, kCells>& colours);
    static int blocksIn(const std::array<int, kCells>& colours);

    std::array<int, kCells> grid{};
    std::array<int, kColumns> holes{};
    std::array<BlockState, kCells> blocks{};

private:
    void search(int column, int row, const EatFn& eat);
    void shiftColumn(int column, int by, const ShiftFn& moved);
};
