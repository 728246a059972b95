// Files on their way: assets that reach the asset root after start (on the web, fetched while
// the first screens show), so that what reads them can wait for them instead of taking them for
// missing.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace eng {

// A list of expected files, each a full path, that come in one by one. They are let through in
// the order they were expected: a file counts as arrived once it and every file expected before
// it have come (or failed to), so that whoever waits for a later file finds the earlier ones in
// place. A file that failed to come is let through the same way and is then simply missing.
// Main thread only.
class ArrivingFiles {
public:
    // Adds files to the end of the list; a path already on its way is left where it is.
    static void expect(const std::vector<std::string>& fullPaths);
    // The fetcher tells that a file is now in place (or will not come): it and any files behind
    // it in the list that came already are let through, and their waits run, in list order.
    static void came(const std::string& fullPath);
    // Whether the file is expected and not yet let through.
    static bool arriving(const std::string& fullPath);
    // Runs `then` once the file is let through: at once when it is not arriving.
    static void whenArrived(const std::string& fullPath, std::function<void()> then);
    // Runs `then` once no file is arriving: at once when none is.
    static void whenAllArrived(std::function<void()> then);
    // Files still arriving.
    static std::size_t count();
    // Forgets every file and every wait (tests).
    static void reset();
};

}  // namespace eng
