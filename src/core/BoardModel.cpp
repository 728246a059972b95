// The board rules on the plain model: filling, hit test, group search, fall, closing, end test.
#include "core/BoardModel.h"

namespace {

// Neighbour order of the group search and the end-of-level test: above, below, left, right.
struct Step {
    int dc, dr;
};
constexpr Step kNeighbours[4] = {{0, 1}, {0, -1}, {-1, 0}, {1, 0}};

}  // namespace

int BoardModel::normalizeType(int t) { return static_cast<unsigned>(t) > 5u ? 1 : t; }

bool BoardModel::cellContains(int column, int row, float x, float y) {
    const float half = kCellSize * 0.5f;
    const float cx = centreX(column), cy = centreY(row);
    return x >= cx - half && x <= cx + half && y >= cy - half && y <= cy + half;
}

void BoardModel::place(int column, int row, int t, bool fromSave) {
    if (!onBoard(column, row)) return;
    const int i = index(column, row);
    grid[i] = t;
    BlockState& b = blocks[i];
    b.type = normalizeType(t);
    b.visible = b.type != 0;
    b.removed = false;
    b.visited = false;
    if (fromSave && t == 0) {
        b.visible = false;
        b.removed = true;
        b.visited = true;
    }
}

void BoardModel::setBlockType(int column, int row, int t) {
    if (!onBoard(column, row)) return;
    BlockState& b = blocks[index(column, row)];
    b.type = normalizeType(t);
    b.visible = b.type != 0;
}

int BoardModel::firstHit(const HitFn& contains) const {
    for (int c = 0; c < kColumns; ++c)
        for (int r = 0; r < kRows; ++r)
            if (!isEmpty(c, r) && contains(c, r)) return index(c, r);
    return -1;
}

int BoardModel::firstHitAt(float x, float y) const {
    return firstHit([x, y](int c, int r) { return cellContains(c, r, x, y); });
}

void BoardModel::checkEating(int column, int row, const EatFn& eat) {
    if (!onBoard(column, row)) return;
    search(column, row, eat);
}

// Depth first in the fixed neighbour order. The tapped block is eaten only once a neighbour of its
// colour turns up, so a lone block stays; a block eaten by its parent is offered again when it
// finds a neighbour of its own, which the removed mark turns into nothing.
void BoardModel::search(int column, int row, const EatFn& eat) {
    BlockState& here = blocks[index(column, row)];
    if (here.type == 0) return;
    for (const Step& s : kNeighbours) {
        const int nc = column + s.dc, nr = row + s.dr;
        if (!onBoard(nc, nr)) continue;
        BlockState& next = blocks[index(nc, nr)];
        if (next.visited) continue;
        if (next.type != here.type) continue;
        if (!here.visited) {
            eat(column, row, 5);
            here.visited = true;
        }
        if (!next.visited) {
            eat(nc, nr, 5);
            search(nc, nr, eat);
            next.visited = true;
        }
    }
}

bool BoardModel::removeBlock(int column, int row) {
    if (!onBoard(column, row)) return false;
    const int i = index(column, row);
    BlockState& b = blocks[i];
    if (b.removed) return false;
    grid[i] = 0;
    b.visible = false;
    b.removed = true;
    return true;
}

void BoardModel::fall(const FallFn& moved) {
    for (int c = 0; c < kColumns; ++c) {
        holes[c] = 0;
        for (int r = 0; r < kRows; ++r) {
            const BlockState& b = blocks[index(c, r)];
            if (!b.visible) {
                ++holes[c];
                continue;
            }
            const int a = holes[c];
            if (a > 0) {
                if (moved) moved(c, r, a);
                grid[index(c, r - a)] = b.type;
                grid[index(c, r)] = 0;
            }
        }
    }
}

void BoardModel::clearMarks() {
    for (BlockState& b : blocks) {
        b.removed = false;
        b.visited = false;
    }
}

void BoardModel::resort() {
    for (int i = 0; i < kCells; ++i) {
        BlockState& b = blocks[i];
        b.type = normalizeType(grid[i]);
        b.visible = b.type != 0;
    }
}

// Moves a column's ten blocks (empty ones included) by `by` cells: the target takes the blocks'
// colours, the column itself is emptied. Columns are always read before anything is written into
// them, so the scans below never overwrite a column still to be moved.
void BoardModel::shiftColumn(int column, int by, const ShiftFn& moved) {
    const int target = column + by;
    if (moved) moved(column, by);
    for (int k = 0; k < kRows; ++k) {
        grid[index(target, k)] = blocks[index(column, k)].type;
        grid[index(column, k)] = 0;
    }
}

void BoardModel::moveColL(const ShiftFn& moved) {
    int j = 0;
    for (int c = 0; c <= 9; ++c) {
        if (isEmpty(c, 0)) ++j;
        else if (j > 0) shiftColumn(c, -j, moved);
    }
}

void BoardModel::moveColR(const ShiftFn& moved) {
    int j = 0;
    for (int c = 9; c >= 0; --c) {
        if (isEmpty(c, 0)) ++j;
        else if (j > 0) shiftColumn(c, j, moved);
    }
}

void BoardModel::moveColLC(const ShiftFn& moved) {
    int j = 0;
    for (int c = 4; c >= 0; --c) {
        if (isEmpty(c, 0)) ++j;
        else if (j > 0) shiftColumn(c, j, moved);
    }
}

void BoardModel::moveColRC(const ShiftFn& moved) {
    int j = 0;
    for (int c = 5; c <= 9; ++c) {
        if (isEmpty(c, 0)) ++j;
        else if (j > 0) shiftColumn(c, -j, moved);
    }
}

void BoardModel::closeColumns(int moveType, const ShiftFn& moved) {
    if (moveType == 1) {
        moveColR(moved);
    } else if (moveType == 2) {
        moveColLC(moved);
        moveColRC(moved);
    } else {
        moveColL(moved);
    }
}

std::array<int, BoardModel::kCells> BoardModel::settledAfterTurn(int moveType) const {
    BoardModel after = *this;
    after.resort();
    after.closeColumns(moveType, nullptr);
    after.resort();
    return after.colours();
}

bool BoardModel::canContinue() const { return movesIn(colours()); }

int BoardModel::blockCount() const { return blocksIn(colours()); }

std::array<int, BoardModel::kCells> BoardModel::colours() const {
    std::array<int, kCells> out{};
    for (int i = 0; i < kCells; ++i) out[i] = blocks[i].type;
    return out;
}

bool BoardModel::movesIn(const std::array<int, kCells>& colours) {
    for (int c = 0; c < kColumns; ++c) {
        for (int r = 0; r < kRows; ++r) {
            const int t = colours[index(c, r)];
            if (t == 0) continue;
            for (const Step& s : kNeighbours) {
                const int nc = c + s.dc, nr = r + s.dr;
                if (onBoard(nc, nr) && colours[index(nc, nr)] == t) return true;
            }
        }
    }
    return false;
}

int BoardModel::blocksIn(const std::array<int, kCells>& colours) {
    int n = 0;
    for (int t : colours)
        if (t != 0) ++n;
    return n;
}
