// The settings folder in IndexedDB through Emscripten's IDBFS: loaded once at start, written back
// after the frames that changed the settings.
#include "engine/settings/BrowserStorage.h"

#include <emscripten.h>

#include <cstdio>

#include "engine/settings/Settings.h"

namespace eng::BrowserStorage {

namespace {

std::function<void(bool)> whenReady;
bool usable = false;
bool inFlight = false;
unsigned long long handedOver = 0;  // the settings' write count last handed to the browser

EM_JS(void, quillory_storage_mount, (const char* folder), {
    var path = UTF8ToString(folder);
    try {
        FS.mkdirTree(path);
        FS.mount(IDBFS, {}, path);
    } catch (e) {
        console.warn("settings: no browser storage: " + e);
        _quillory_storage_loaded(0);
        return;
    }
    FS.syncfs(true, function(err) {
        if (err) console.warn("settings: the browser's storage could not be read: " + err);
        _quillory_storage_loaded(err ? 0 : 1);
    });
});

EM_JS(void, quillory_storage_save, (void), {
    FS.syncfs(false, function(err) {
        if (err) console.warn("settings: the browser's storage could not be written: " + err);
        _quillory_storage_saved(err ? 0 : 1);
    });
});

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void quillory_storage_loaded(int ok) {
    usable = ok != 0;
    if (auto ready = std::move(whenReady)) ready(usable);
}

EMSCRIPTEN_KEEPALIVE void quillory_storage_saved(int) {
    inFlight = false;
    // Writes made while this one ran.
    flush();
}

}  // extern "C"

void mount(const std::string& folder, std::function<void(bool)> ready) {
    whenReady = std::move(ready);
    quillory_storage_mount(folder.c_str());
}

void flush() {
    if (!usable || inFlight) return;
    const unsigned long long writes = Settings::instance().writeCount();
    if (writes == handedOver) return;
    handedOver = writes;
    inFlight = true;
    quillory_storage_save();
}

}  // namespace eng::BrowserStorage
