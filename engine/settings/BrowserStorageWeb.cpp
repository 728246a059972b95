// The settings folder in IndexedDB through Emscripten's IDBFS: loaded once at start, written back
// after the frames that changed the settings.
#include "engine/settings/BrowserStorage.h"

#include <emscripten.h>

#include <cstdio>
#include <string>

#include "engine/settings/Settings.h"

namespace eng::BrowserStorage {

namespace {

std::function<void(bool)> whenReady;
bool usable = false;
bool inFlight = false;
unsigned long long handedOver = 0;  // the settings' write count last handed to the browser
unsigned long long carried = 0;     // the write count the hand-over under way carries
unsigned long long kept = 0;        // the write count the browser has confirmed keeping

// (browser-storage.js: the reading may have started before the program ran.)
EM_JS(void, quillory_storage_mount, (const char* folder), {
    quilloryReadStorage(UTF8ToString(folder), function(usable) { _quillory_storage_loaded(usable ? 1 : 0); });
});

EM_JS(void, quillory_storage_save, (void), {
    FS.syncfs(false, function(err) {
        if (err) console.warn("settings: the browser's storage could not be written: " + err);
        _quillory_storage_saved(err ? 0 : 1);
    });
});

// The same entries as IDBFS's own writes ({timestamp, mode, contents} under the path), all put in
// one transaction that is committed at once: the page may not live to see a callback.
EM_JS(int, quillory_storage_save_now, (const char* folder), {
    var root = UTF8ToString(folder);
    var db = IDBFS.dbs[root];
    if (!db) return 0;
    try {
        var transaction = db.transaction([IDBFS.DB_STORE_NAME], "readwrite");
        var store = transaction.objectStore(IDBFS.DB_STORE_NAME);
        var paths = [root];
        while (paths.length) {
            var path = paths.pop();
            var stat = FS.stat(path);
            if (FS.isDir(stat.mode)) {
                FS.readdir(path).forEach(function(name) {
                    if (name !== "." && name !== "..") paths.push(PATH.join2(path, name));
                });
                if (path !== root) store.put({timestamp: stat.mtime, mode: stat.mode}, path);
            } else if (FS.isFile(stat.mode)) {
                var node = FS.lookupPath(path).node;
                var contents = MEMFS.getFileDataAsTypedArray(node);
                store.put({timestamp: stat.mtime, mode: stat.mode, contents: contents}, path);
            }
        }
        if (typeof transaction.commit === "function") transaction.commit();
        return 1;
    } catch (e) {
        console.warn("settings: the browser's storage could not be written: " + e);
        return 0;
    }
});

std::string mounted;

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void quillory_storage_loaded(int ok) {
    usable = ok != 0;
    if (auto ready = std::move(whenReady)) ready(usable);
}

EMSCRIPTEN_KEEPALIVE void quillory_storage_saved(int ok) {
    inFlight = false;
    if (ok && carried > kept) kept = carried;
    // Writes made while this one ran.
    flush();
}

}  // extern "C"

void mount(const std::string& folder, std::function<void(bool)> ready) {
    whenReady = std::move(ready);
    mounted = folder;
    quillory_storage_mount(folder.c_str());
}

void flush() {
    if (!usable || inFlight) return;
    const unsigned long long writes = Settings::instance().writeCount();
    if (writes == handedOver) return;
    handedOver = writes;
    carried = writes;
    inFlight = true;
    quillory_storage_save();
}

void flushNow() {
    if (!usable) return;
    // A hand-over still under way may never finish now: what it carries goes again.
    const unsigned long long writes = Settings::instance().writeCount();
    if (writes == kept) return;
    if (quillory_storage_save_now(mounted.c_str())) handedOver = writes;
}

}  // namespace eng::BrowserStorage
