// Files read and written whole, captured output taken line by line, and junk bytes that come out
// the same on every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/Files.h"

namespace qtest {

// The whole file as it is on disk, or "" when it cannot be read.
inline std::string readFile(const std::string& path) { return eng::Files::readText(path).value_or(""); }

// The file made or replaced with exactly these bytes.
inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The lines of the text without their '\n'. Empty lines are kept; a '\n' at the end starts none.
inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The lines of the text that hold `word`.
inline std::vector<std::string> linesWith(const std::string& text, const std::string& word) {
    std::vector<std::string> out;
    for (std::string& line : lines(text))
        if (line.find(word) != std::string::npos) out.push_back(std::move(line));
    return out;
}

// `n` bytes no reader makes sense of; the same seed gives the same bytes.
inline std::string randomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(rng() & 0xFF);
    return out;
}

}  // namespace qtest
