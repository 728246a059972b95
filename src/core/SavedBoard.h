// The saved-board text: each cell's colour in storage order, every value followed by a comma.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace SavedBoard {

// The text of a board: "t," for each colour in the order given (column by column, bottom to top),
// with nothing between the entries and nothing after the last comma.
std::string format(std::span<const int> colours);

// The values of a saved text, one per comma-ended piece; what follows the last comma is not a
// value. Each piece reads as the C library's atoi reads it (leading white space, a sign, digits,
// the rest ignored; no digits give 0), except that a number beyond the int range is held at the
// range's end. Never fails: any text gives some list, possibly empty or shorter than a board.
std::vector<int> parse(std::string_view text);

}  // namespace SavedBoard
