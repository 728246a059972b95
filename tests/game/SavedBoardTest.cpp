// The saved-board text on its own: a board written as "t," per cell, and any text read back
// tolerantly, one value per comma-ended piece.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <string>
#include <vector>

#include "core/BoardModel.h"
#include "core/SavedBoard.h"
#include "game/support/BoardText.h"

namespace {

// Checks the saved-board text in both directions: format() turns the cells into numbers that each
// end with a comma, and parse() turns such a text, or a damaged one, back into numbers. The two
// have to agree on the cell order, column by column from the bottom.
TEST(SavedBoard, ABoardIsWrittenColumnByColumnBottomToTopEachValueEndedByAComma) {
    std::vector<std::string> rows = boardtext::kStripes;
    rows[9] = "2511......";  // column 0 holds 2, 2, 5, 4, ... from the bottom
    const std::array<int, BoardModel::kCells> colours = boardtext::parse(rows);
    const std::string text = SavedBoard::format(colours);
    EXPECT_EQ(text.substr(0, 20), "2,2,5,4,3,2,5,4,3,2,");
    EXPECT_EQ(text.substr(20, 20), "5,3,2,5,4,3,2,5,4,3,");
    // Two characters per cell and ten cells per column put the start of column 4 at 4 * 20 = 80.
    EXPECT_EQ(text.substr(80, 4), "0,2,") << "column 4 begins with its empty bottom cell";
    EXPECT_EQ(std::count(text.begin(), text.end(), ','), 100);
    EXPECT_EQ(text.back(), ',');
    EXPECT_EQ(text.find(' '), std::string::npos);
}

TEST(SavedBoard, WhatIsWrittenReadsBackAsTheSameBoard) {
    std::array<int, BoardModel::kCells> colours{};
    // Yields 0, 1, 2, 3, 4, 5 and over again, so empty cells take part too.
    for (int i = 0; i < BoardModel::kCells; ++i) colours[static_cast<std::size_t>(i)] = (i * 7) % 6;
    const std::vector<int> back = SavedBoard::parse(SavedBoard::format(colours));
    EXPECT_EQ(back, std::vector<int>(colours.begin(), colours.end()));
    EXPECT_EQ(SavedBoard::format({}), "");
}

// The text is a std::string because one case contains a NUL character, which has to reach parse().
struct ParseCase {
    std::string text;
    std::vector<int> values;
};

TEST(SavedBoard, ATextIsReadOnePiecePerCommaAsAtoiReadsEachPiece) {
    const std::vector<ParseCase> table = {
        {"3,1,4", {3, 1}},
        {"3,,4,", {3, 0, 4}},
        {"", {}},
        {"4", {}},
        {",,,", {0, 0, 0}},
        {"abc,12x, -7,+2,  9 ,x9,5", {0, 12, -7, 2, 9, 0}},
        {"99999999999,-99999999999,", {INT_MAX, INT_MIN}},
        {"2;3,\n4,", {2, 4}},
        {std::string("1\0002,3,", 6), {1, 3}},
    };
    for (const ParseCase& k : table) {
        SCOPED_TRACE("\"" + k.text + "\"");
        EXPECT_EQ(SavedBoard::parse(k.text), k.values);
    }
}

}  // namespace
