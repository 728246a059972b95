// Assets fetched after start with the browser's fetch, written into the page's file system.
#include <emscripten/fetch.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/base/ArrivingFiles.h"
#include "engine/base/FetchFiles.h"
#include "engine/base/Files.h"

namespace eng {

namespace {

// Makes every folder above the file.
bool makeFolders(const std::string& fullPath) {
    // The search starts at index 1 so that a leading '/' does not give an empty folder name. For
    // "/assets/a/b.png" it makes "/assets", then "/assets/a"; the part after the last slash is the
    // file itself and is left alone.
    for (std::size_t slash = fullPath.find('/', 1); slash != std::string::npos; slash = fullPath.find('/', slash + 1)) {
        const std::string dir = fullPath.substr(0, slash);
        // Files share folders, so one that exists already counts as made.
        if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool writeFile(const std::string& fullPath, const char* data, std::size_t size) {
    if (!makeFolders(fullPath)) return false;
    std::FILE* f = std::fopen(fullPath.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(data, 1, size, f) == size;
    // fclose comes first so that it runs even after a short write; it also flushes, so a full disk
    // may show only here.
    return std::fclose(f) == 0 && written;
}

// The fetch's user data: the file's full path.
void done(emscripten_fetch_t* fetch) {
    auto* fullPath = static_cast<std::string*>(fetch->userData);
    if (fetch->status != 200) {
        warn("cannot fetch " + std::string(fetch->url) + ": status " + std::to_string(fetch->status));
    } else if (!writeFile(*fullPath, fetch->data, static_cast<std::size_t>(fetch->numBytes))) {
        warn("cannot keep " + *fullPath + ": " + std::strerror(errno));
        // A half-written file would be read as a whole one; removed, it is simply missing.
        std::remove(fullPath->c_str());
    }
    emscripten_fetch_close(fetch);
    // The waits run inside this call and may read the file, so it must be written and closed by
    // now.
    ArrivingFiles::came(*fullPath);
    delete fullPath;
}

}  // namespace

void fetchFiles(const std::string& baseUrl, const std::vector<std::string>& assetPaths) {
    std::vector<std::string> fullPaths;
    for (const std::string& path : assetPaths) fullPaths.push_back(Files::fullPath(path));
    // The whole list is expected before the first request, so replies in any order are still let
    // through in list order.
    ArrivingFiles::expect(fullPaths);
    for (std::size_t i = 0; i < assetPaths.size(); ++i) {
        emscripten_fetch_attr_t attr;
        emscripten_fetch_attr_init(&attr);
        std::strcpy(attr.requestMethod, "GET");
        attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
        attr.onsuccess = done;
        attr.onerror = done;
        // The reply comes after this function has returned, so each request gets its own copy,
        // which done() deletes.
        attr.userData = new std::string(fullPaths[i]);
        emscripten_fetch(&attr, (baseUrl + assetPaths[i]).c_str());
    }
}

}  // namespace eng
