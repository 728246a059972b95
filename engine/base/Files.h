// Asset root and data-folder paths.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace eng {

// Where the game's assets live; asset paths such as "drawable/objs/objs0.png" are relative to it.
class Files {
public:
    static void setAssetRoot(const std::string& dir);
    static const std::string& assetRoot();
    // The full path of an asset path; an absolute path is returned as it is.
    static std::string fullPath(const std::string& assetPath);
    // The whole file, or nothing when it cannot be read.
    static std::optional<std::vector<unsigned char>> readBytes(const std::string& path);
    static std::optional<std::string> readText(const std::string& path);
    // The folder part of a path, with its trailing '/', or "" when there is none.
    static std::string directoryOf(const std::string& path);
    // Whether a file name read from an asset (a font's page, a sheet's picture) stays beside that
    // asset: not empty, not absolute, no ".." part, no backslash or zero byte.
    static bool isNameBeside(const std::string& name);
};

// Writes "warning: <message>" as one line to stderr.
void warn(const std::string& message);
// The same, once per distinct text, so a missing asset does not flood the log.
void warnOnce(const std::string& message);

}  // namespace eng
