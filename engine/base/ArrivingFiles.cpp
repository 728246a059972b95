// Files on their way, let through in the order they were expected.
#include "engine/base/ArrivingFiles.h"

#include <deque>

namespace eng {

namespace {

struct Expected {
    std::string path;
    bool came = false;
    std::vector<std::function<void()>> waits;
};

struct List {
    std::deque<Expected> files;
    std::vector<std::function<void()>> whenEmpty;
};

List& list() {
    static List* l = new List();
    return *l;
}

Expected* find(const std::string& path) {
    for (Expected& e : list().files)
        if (e.path == path) return &e;
    return nullptr;
}

}  // namespace

void ArrivingFiles::expect(const std::vector<std::string>& fullPaths) {
    for (const std::string& path : fullPaths)
        if (!find(path)) list().files.push_back(Expected{path, false, {}});
}

void ArrivingFiles::came(const std::string& fullPath) {
    Expected* e = find(fullPath);
    if (!e) return;
    e->came = true;
    // Let through from the front while the front has come; a wait may expect or wait again, so
    // each file is taken out before its waits run.
    while (!list().files.empty() && list().files.front().came) {
        Expected front = std::move(list().files.front());
        list().files.pop_front();
        for (auto& then : front.waits) then();
    }
    if (list().files.empty()) {
        std::vector<std::function<void()>> waits;
        waits.swap(list().whenEmpty);
        for (auto& then : waits) then();
    }
}

bool ArrivingFiles::arriving(const std::string& fullPath) { return find(fullPath) != nullptr; }

void ArrivingFiles::whenArrived(const std::string& fullPath, std::function<void()> then) {
    if (Expected* e = find(fullPath)) e->waits.push_back(std::move(then));
    else then();
}

void ArrivingFiles::whenAllArrived(std::function<void()> then) {
    if (list().files.empty()) then();
    else list().whenEmpty.push_back(std::move(then));
}

std::size_t ArrivingFiles::count() { return list().files.size(); }

void ArrivingFiles::reset() {
    list().files.clear();
    list().whenEmpty.clear();
}

}  // namespace eng
