// Fuzzes the saved-board text reader: any text reads as the C library's atoi reads each
// comma-ended piece, writes back to a text that reads the same, and, when it fills a board, gives a
// board whose level can be played out: every turn a tap can start removes blocks, and the level
// ends within fifty turns.
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/BoardModel.h"
#include "core/SavedBoard.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "saved board: %s\n", what);
    std::abort();
}

// The reading of one piece, written out by hand: leading white space, a sign, decimal digits;
// anything else ends the number; no digits give 0; a number past the int range is held at its end.
int atoiHeld(std::string_view piece) {
    std::size_t i = 0;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    while (i < piece.size() && space(piece[i])) ++i;
    bool negative = false;
    if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) negative = piece[i++] == '-';
    long long value = 0;
    bool beyond = false;
    // A zero byte ends the piece as the C library sees it.
    for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i) {
        if (!beyond) {
            value = value * 10 + (piece[i] - '0');
            if (value > static_cast<long long>(INT_MAX) + 1) beyond = true;
        }
    }
    if (negative) value = -value;
    if (beyond) return negative ? INT_MIN : INT_MAX;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

std::vector<int> reference(std::string_view text) {
    std::vector<int> values;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ',') continue;
        std::string_view piece = text.substr(start, i - start);
        // The C library reads a piece only up to its first zero byte.
        if (const std::size_t zero = piece.find('\0'); zero != std::string_view::npos) piece = piece.substr(0, zero);
        values.push_back(atoiHeld(piece));
        start = i + 1;
    }
    return values;
}

// One turn as the game scene runs it on its model: the group search and removal at the tap, the
// fall, the snap-back and the closing of emptied columns at 0.6 s, the snap-back again at 1.0 s.
// Returns the number of blocks removed.
int turn(BoardModel& board, int column, int row, int moveType) {
    int removed = 0;
    board.checkEating(column, row, [&](int c, int r, int) {
        if (board.removeBlock(c, r)) ++removed;
    });
    board.fall(nullptr);
    // What a save during the turn stores.
    const std::array<int, BoardModel::kCells> saved = board.settledAfterTurn(moveType);
    board.clearMarks();
    board.resort();
    board.closeColumns(moveType, nullptr);
    board.resort();
    for (int i = 0; i < BoardModel::kCells; ++i)
        if (board.blocks[static_cast<std::size_t>(i)].type != saved[static_cast<std::size_t>(i)])
            fail("a save during a turn does not store the board the turn leaves");
    return removed;
}

void playOut(const std::vector<int>& values, int moveType) {
    BoardModel board;
    for (int c = 0; c < BoardModel::kColumns; ++c)
        for (int r = 0; r < BoardModel::kRows; ++r)
            board.place(c, r, values[static_cast<std::size_t>(BoardModel::index(c, r))], true);
    for (const BlockState& b : board.blocks)
        if (b.type < 0 || b.type > 5) fail("a block of no colour");
    int turns = 0;
    while (board.canContinue()) {
        if (++turns > 50) fail("a level that never ends");
        // The first block with a same-coloured neighbour, as a player would tap it.
        int tapped = -1;
        for (int c = 0; c < BoardModel::kColumns && tapped < 0; ++c) {
            for (int r = 0; r < BoardModel::kRows && tapped < 0; ++r) {
                const int t = board.block(c, r).type;
                if (t == 0) continue;
                const int near[4][2] = {{c, r + 1}, {c, r - 1}, {c + 1, r}, {c - 1, r}};
                for (const auto& n : near)
                    if (BoardModel::onBoard(n[0], n[1]) && board.block(n[0], n[1]).type == t) tapped = BoardModel::index(c, r);
            }
        }
        if (tapped < 0) fail("canContinue holds but no two neighbours share a colour");
        // The tap lands where the block is drawn.
        const int c = tapped / BoardModel::kRows, r = tapped % BoardModel::kRows;
        if (board.firstHitAt(BoardModel::centreX(c), BoardModel::centreY(r)) != tapped) fail("a tap misses its block");
        const int before = board.blockCount();
        if (turn(board, c, r, moveType) < 2) fail("a turn with a move removes fewer than two blocks");
        if (board.blockCount() > before - 2) fail("the removed blocks come back");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<int> values = SavedBoard::parse(text);
    if (values != reference(text)) fail("the reader does not read as atoi does");
    std::size_t commas = 0;
    for (char ch : text) commas += ch == ',';
    if (values.size() != commas) fail("not one value per comma");

    // What is written reads back the same.
    const std::string written = SavedBoard::format(values);
    if (SavedBoard::parse(written) != values) fail("a written board does not read back");

    if (values.size() >= static_cast<std::size_t>(BoardModel::kCells)) {
        // The closing direction comes from the first byte, as any stored one could.
        playOut(values, size > 0 ? data[0] % 3 : 0);
    }
    return 0;
}
