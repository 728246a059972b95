// Asset paths and file reading.
#include "engine/base/Files.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace eng {

namespace {
// Built on first use, so it is ready even for a call made during static initialisation.
std::string& root() {
    static std::string r = "assets";
    return r;
}
}  // namespace

void Files::setAssetRoot(const std::string& dir) {
    // Trailing slashes go because fullPath() adds its own: "data//" becomes "data", while a lone
    // "/" stays.
    root() = dir;
    while (root().size() > 1 && root().back() == '/') root().pop_back();
}

const std::string& Files::assetRoot() { return root(); }

std::string Files::fullPath(const std::string& assetPath) {
    if (!assetPath.empty() && assetPath.front() == '/') return assetPath;
    return root() + "/" + assetPath;
}

namespace {

// The whole file, read in large blocks through the C library (no stream or locale machinery,
// which the web page's first part of the code then need not hold); false when it cannot be
// opened or read.
template <typename Bytes>
bool readWhole(const std::string& path, Bytes& out) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    char block[16384];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) out.insert(out.end(), block, block + got);
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return !failed;
}

}  // namespace

std::optional<std::vector<unsigned char>> Files::readBytes(const std::string& path) {
    std::vector<unsigned char> bytes;
    // An empty file gives an empty vector, not nullopt; a read that fails midway drops the bytes
    // already read.
    if (!readWhole(path, bytes)) return std::nullopt;
    return bytes;
}

std::optional<std::string> Files::readText(const std::string& path) {
    std::string text;
    if (!readWhole(path, text)) return std::nullopt;
    return text;
}

std::string Files::directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    // The slash is kept so that a file name can be appended directly: "fonts/a.fnt" gives
    // "fonts/", and "a.fnt" gives "".
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool Files::isNameBeside(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return false;
    std::size_t start = 0;
    // Checks the name part by part. A trailing slash leaves start equal to the size, which is
    // still a valid position for compare and gives an empty last part.
    while (start <= name.size()) {
        const std::size_t slash = name.find('/', start);
        const std::size_t end = slash == std::string::npos ? name.size() : slash;
        // The whole part is compared, so "a/../b" is refused at its second part while "a..b"
        // passes.
        if (name.compare(start, end - start, "..") == 0) return false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return true;
}

void warn(const std::string& message) { std::fprintf(stderr, "warning: %s\n", message.c_str()); }

void warnOnce(const std::string& message) {
    static std::mutex mutex;
    static std::set<std::string> seen;
    // Held through the printing too, so threads warning at once cannot both find the same text
    // new. The set keeps each text until the process exits.
    std::lock_guard<std::mutex> lock(mutex);
    if (seen.insert(message).second) warn(message);
}

}  // namespace eng
