// Boards written as pictures for tests: ten rows of ten characters, top row first.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/BoardModel.h"

namespace boardtext {

// A board on which no two orthogonal neighbours share a colour and colour 1 appears nowhere; tests
// put the groups they need on top of it.
inline const std::vector<std::string> kStripes = {
    "2345234523", "3452345234", "4523452345", "5234523452", "2345234523",
    "3452345234", "4523452345", "5234523452", "2345234523", "3452345234",
};

// kStripes with two pairs of colour 1: (0, 0)-(1, 0) and (8, 9)-(9, 9).
inline std::vector<std::string> twoPairs() {
    std::vector<std::string> rows = kStripes;
    rows[9][0] = rows[9][1] = '1';
    rows[0][8] = rows[0][9] = '1';
    return rows;
}

// A level's last tap: tapping the pair of column 0 leaves seven lone blocks, so the level ends
// with 10 + 7 = 17 points.
inline const std::vector<std::string> kLastTap = {
    "..........", "..........", "..........", "..........", "..........",
    "..........", "..........", "..........", "1354......", "12423.....",
};

// Colour values in storage order (column × 10 + row) from ten rows drawn top (row 9) first;
// '.' is an empty cell, a digit its colour.
inline std::array<int, BoardModel::kCells> parse(const std::vector<std::string>& rowsTopDown) {
    std::array<int, BoardModel::kCells> types{};
    for (int line = 0; line < 10 && line < static_cast<int>(rowsTopDown.size()); ++line) {
        const int row = 9 - line;
        const std::string& text = rowsTopDown[static_cast<std::size_t>(line)];
        for (int c = 0; c < 10 && c < static_cast<int>(text.size()); ++c) {
            const char ch = text[static_cast<std::size_t>(c)];
            types[static_cast<std::size_t>(BoardModel::index(c, row))] = ch == '.' ? 0 : ch - '0';
        }
    }
    return types;
}

// A model filled as a saved game would fill it (empty cells hidden and marked).
inline BoardModel model(const std::vector<std::string>& rowsTopDown) {
    BoardModel m;
    const auto types = parse(rowsTopDown);
    for (int c = 0; c < 10; ++c)
        for (int r = 0; r < 10; ++r) m.place(c, r, types[static_cast<std::size_t>(BoardModel::index(c, r))], true);
    return m;
}

// The saved-board text of the game for these colours: "t," per cell in storage order.
inline std::string saveText(const std::array<int, BoardModel::kCells>& types) {
    std::string s;
    for (int t : types) s += std::to_string(t) + ",";
    return s;
}

// The grid drawn back as rows, top first, for readable failures.
inline std::vector<std::string> draw(const std::array<int, BoardModel::kCells>& grid) {
    std::vector<std::string> rows;
    for (int row = 9; row >= 0; --row) {
        std::string line;
        for (int c = 0; c < 10; ++c) {
            const int t = grid[static_cast<std::size_t>(BoardModel::index(c, row))];
            line += t == 0 ? '.' : static_cast<char>('0' + (t >= 0 && t <= 9 ? t : 0));
        }
        rows.push_back(line);
    }
    return rows;
}

}  // namespace boardtext
