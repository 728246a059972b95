// The desktop launcher: paths, settings, the host's JVM, the window and the frame loop.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "DesktopHost.h"
#include "GameStart.h"
#include "Overlay.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Files.h"
#include "engine/base/Ref.h"
#include "engine/director/Director.h"
#include "engine/drawing/View.h"
#include "engine/http/HttpClient.h"
#include "engine/resources/Texture.h"
#include "engine/settings/Settings.h"

namespace {

std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

// A portrait window that fits the screen: 9:15 like the design area, at most 85% of its height.
void windowSize(int& w, int& h) {
    SDL_DisplayMode mode;
    h = 900;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.h > 0) h = std::min(h, mode.h * 85 / 100);
    w = h * 768 / 1280;
}

}  // namespace

int main(int, char**) {
    const std::string dataDir = eng::Settings::dataFolder("quillory", "QUILLORY_DATA_DIR");
    eng::Files::setAssetRoot(envOr("QUILLORY_ASSET_DIR", QUILLORY_ASSET_DIR));
    if (dataDir.empty() || !eng::Settings::instance().open(dataDir + "/settings.db")) {
        std::fprintf(stderr, "warning: settings cannot be stored in %s; playing without saving\n", dataDir.c_str());
    }
    desktop::startHost(envOr("QUILLORY_HOST_CLASSES", QUILLORY_HOST_CLASSES), dataDir);

    if (!eng::initVideo()) return 1;
    int w = 0, h = 0;
    windowSize(w, h);
    auto window = eng::WindowView::create("Quillory", w, h);
    if (!window) return 1;

    eng::Director& director = eng::Director::instance();
    director.setView(window.get());
    director.setOverlayDrawer([](eng::Renderer& r) { desktop::Overlay::instance().draw(r); });
    desktop::startGame();

    bool quit = false;
    eng::WindowEvents events;
    events.onBackground = [] { desktop::appBackground(); };
    events.onForeground = [] { desktop::appForeground(); };
    events.onQuit = [&quit] { quit = true; };

    using clock = std::chrono::steady_clock;
    auto last = clock::now();
    while (!quit && !director.endRequested()) {
        window->pollEvents(events);
        const auto now = clock::now();
        double dt = std::chrono::duration<double>(now - last).count();
        last = now;
        if (!director.isLoopRunning()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        // A long stall (a window drag, a breakpoint) must not make every action jump to its end.
        if (dt > 0.1) dt = 0.1;
        desktop::Overlay::instance().update(dt);
        director.stepFrame(dt);
        const double spent = std::chrono::duration<double>(clock::now() - now).count();
        const double wait = director.frameInterval() - spent;
        if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }

    director.reset();
    desktop::Overlay::instance().clear();
    eng::HttpClient::instance().shutdown();
    eng::TextureCache::instance().shutdown();
    eng::AudioEngine::instance().shutdown();
    eng::Settings::instance().close();
    eng::AutoreleasePool::instance().drain();
    director.setView(nullptr);
    window.reset();
    SDL_Quit();
    return 0;
}
