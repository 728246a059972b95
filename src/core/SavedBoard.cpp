// Writing and reading the saved-board text.
#include "core/SavedBoard.h"

#include <climits>
#include <cstdlib>

namespace SavedBoard {

std::string format(std::span<const int> colours) {
    std::string text;
    text.reserve(colours.size() * 2);
    for (int t : colours) {
        text += std::to_string(t);
        text += ',';
    }
    return text;
}

std::vector<int> parse(std::string_view text) {
    std::vector<int> values;
    std::string piece;
    for (char ch : text) {
        if (ch != ',') {
            piece += ch;
            continue;
        }
        // strtol reads as atoi does and, unlike atoi, says what it read past the int range.
        const long long value = std::strtoll(piece.c_str(), nullptr, 10);
        values.push_back(value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value));
        piece.clear();
    }
    return values;
}

}  // namespace SavedBoard
