// The web launcher: the page's file systems, the settings kept in the browser, the canvas and the
// frame loop. The same game as the desktop's; only this file and the engine's web parts differ.
#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/AppShell.h"
#include "app/ShownScene.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/ArrivingFiles.h"
#include "engine/base/FetchFiles.h"
#include "engine/base/Files.h"
#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/CanvasView.h"
#include "engine/resources/Texture.h"
#include "engine/settings/BrowserStorage.h"
#include "engine/settings/Settings.h"

namespace {

// The preloaded assets (--preload-file) and the folder kept in IndexedDB.
constexpr const char* kAssetRoot = "/assets";
// The assets that are not packed, listed one a line in the package, and where the site has them.
constexpr const char* kArrivingList = "/arriving.txt";
constexpr const char* kArrivingUrl = "assets/";
// (module.js names it too, so that the page reads it while the program's code comes.)
constexpr const char* kDataFolder = "/quillory";

std::unique_ptr<eng::CanvasView> canvas;
std::vector<std::string> arrivingAssets();
void openSettingsWhenAtHand();
AppShell* app = nullptr;
// The settings open once both have come: the rest of the code (SQLite is there) and the browser's
// copy of the folder.
bool codeHere = false;
bool storageRead = false;

// Milestones for the page (and its tests and benchmark): QuilloryHost.mark(name) keeps the time.
EM_JS(void, quillory_mark, (const char* name), {
    if (typeof QuilloryHost === "object" && typeof QuilloryHost.mark === "function")
        QuilloryHost.mark(UTF8ToString(name));
});

EM_JS(void, quillory_open_link, (const char* url), {
    var link = UTF8ToString(url);
    if (typeof QuilloryHost === "object" && typeof QuilloryHost.openLink === "function") QuilloryHost.openLink(link);
    else window.open(link, "_blank", "noopener,noreferrer");
});

// The rest of the program's code (module.js's QuilloryCode) is asked for once the first frame is
// up; its arrival calls quillory_code_here.
EM_JS(void, quillory_load_rest_of_code, (void), {
    QuilloryCode.whenHere(function() { _quillory_code_here(); });
});

// The page goes away (a reload, a closed tab, another address): the last moment to keep the run.
EM_JS(void, quillory_watch_page_leaving, (void), {
    window.addEventListener("pagehide", function() { _quillory_page_leaving(); });
});

}  // namespace

extern "C" {

// The assets are fetched once the code that handles them is in place; so are the settings opened.
EMSCRIPTEN_KEEPALIVE void quillory_code_here() {
    codeHere = true;
    openSettingsWhenAtHand();
    eng::fetchFiles(kArrivingUrl, arrivingAssets());
}

EMSCRIPTEN_KEEPALIVE void quillory_page_leaving() {
    if (!app) return;
    app->saveState();
    eng::BrowserStorage::flushNow();
}

}  // extern "C"

namespace {

// The assets that are not packed, as listed in the package.
std::vector<std::string> arrivingAssets() {
    std::vector<std::string> paths;
    if (auto list = eng::Files::readText(kArrivingList)) {
        std::size_t start = 0;
        while (start < list->size()) {
            std::size_t end = list->find('\n', start);
            if (end == std::string::npos) end = list->size();
            if (end > start) paths.push_back(list->substr(start, end - start));
            start = end + 1;
        }
    }
    return paths;
}

// What waited for the settings (the launch count) runs as they open.
void openSettingsWhenAtHand() {
    if (!codeHere || !storageRead) return;
    // A store that cannot be opened says why, and that nothing is saved.
    eng::Settings::instance().open(std::string(kDataFolder) + "/settings.db");
    quillory_mark("settings");
}

void storageMounted(bool stored) {
    quillory_mark("storage");
    if (!stored) std::fprintf(stderr, "warning: this browser keeps no storage for the page; playing without saving\n");
    storageRead = true;
    openSettingsWhenAtHand();
}

void startGame() {
    eng::Director& director = eng::Director::instance();
    director.setView(canvas.get());
    // Links open in a new tab (the director lets only http and https through).
    director.setUrlOpener([](const std::string& url) {
        quillory_open_link(url.c_str());
        return true;
    });
    // The loading screen's pictures are decoded once its logo is on the page, not in the drain
    // before its first frame.
    eng::TextureCache::instance().holdDecoding(true);
    app = appInit(nullptr);
    app->start();
    quillory_mark("started");

    eng::PageEvents events;
    // A hidden page is the phone's home button: the game and its music pause, and the run is
    // kept as the pause panel's home button keeps it, since a hidden page may never come back.
    events.onBackground = [] {
        app->background();
        eng::AudioEngine::instance().pauseMusic();
        app->saveState();
        eng::BrowserStorage::flush();
    };
    events.onForeground = [] { app->foreground(); };
    events.afterFrame = [] {
        static bool first = true;
        static const eng::Scene* shown = nullptr;
        eng::Director& d = eng::Director::instance();
        if (first && d.runningScene()) {
            first = false;
            quillory_mark("frame");
            eng::TextureCache::instance().holdDecoding(false);
            quillory_load_rest_of_code();
        }
        if (eng::Scene* scene = d.runningScene(); scene && scene != shown) {
            shown = scene;
            quillory_mark(("scene:" + shownSceneName(*scene)).c_str());
        }
        // What this frame wrote goes to the browser's storage now.
        eng::BrowserStorage::flush();
    };
    canvas->run(std::move(events));
    quillory_watch_page_leaving();
}

}  // namespace

int main() {
    eng::Files::setAssetRoot(kAssetRoot);
    // The assets not packed are on their way from the start (what asks for them waits); they are
    // fetched once the first frame is up, so that their arrival does not hold that frame back.
    std::vector<std::string> fullPaths;
    for (const std::string& path : arrivingAssets()) fullPaths.push_back(eng::Files::fullPath(path));
    eng::ArrivingFiles::expect(fullPaths);
    eng::ArrivingFiles::whenAllArrived([] { quillory_mark("files"); });
    if (!eng::initVideo()) return 1;
    canvas = eng::CanvasView::create("Quillory");
    if (!canvas) return 1;
    quillory_mark("window");
    // The settings are not needed for the loading screen's first frames: SQLite is in the rest of
    // the code, and what the game reads from the store waits until both have come.
    eng::Settings::instance().openLater();
    eng::BrowserStorage::mount(kDataFolder, storageMounted);
    startGame();
    return 0;
}
