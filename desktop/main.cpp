// The desktop launcher: paths, settings, the host's JVM, the window and the frame loop.
#include <SDL.h>
#include <fcntl.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "ButtonFocus.h"
#include "Controls.h"
#include "DesktopHost.h"
#include "InstallPaths.h"
#include "KeyboardCursor.h"
#include "Overlay.h"
#include "app/AppShell.h"
#include "app/ResourceManager.h"
#include "app/ShownScene.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Files.h"
#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/WindowView.h"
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

// Start-up milestones, for bench/startup: with QUILLORY_STARTUP_TRACE naming a file, a line
// "<milestone> <CLOCK_MONOTONIC ns>" is appended for each; without it nothing is written.
void mark(const std::string& milestone) {
    static const int fd = [] {
        const char* path = std::getenv("QUILLORY_STARTUP_TRACE");
        return path && *path ? ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    }();
    if (fd < 0) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::string line = milestone + " " + std::to_string(now.tv_sec * 1000000000LL + now.tv_nsec) + "\n";
    // One write per line, so that the host's thread cannot split one.
    if (::write(fd, line.data(), line.size()) < 0) return;
}

// A closed terminal hangs the game up. It then ends as a closed window ends it (SDL turns SIGINT
// and SIGTERM into that request itself; SIGHUP would end the process at once and lose the level).
volatile std::sig_atomic_t hungUp = 0;
void onHangUp(int) { hungUp = 1; }

}  // namespace

int main(int, char**) {
    mark("main");
#ifdef __GLIBC__
    // A decoded picture is freed once it is a texture. With glibc's sliding threshold, blocks of
    // that size soon come from the heap instead of their own mapping, and freed they stay resident
    // there (some 12 MiB at the board); a fixed threshold gives each back when it is freed. At
    // 512 KiB it takes every picture but the smallest, and leaves the GL driver's start-up
    // buffers on the heap (at 128 KiB the window came some 5 ms later).
    mallopt(M_MMAP_THRESHOLD, 512 * 1024);
#endif
    const std::string dataDir = eng::Settings::dataFolder("quillory", "QUILLORY_DATA_DIR");
    const std::string assetDir = envOr("QUILLORY_ASSET_DIR", desktop::assetDir());
    // Without its pictures the game could show only a black window: say so instead of opening one.
    if (const auto missing = ResourceManager::assetFolderProblem(assetDir)) {
        std::fprintf(stderr, "error: %s; reinstall the game or set QUILLORY_ASSET_DIR\n", missing->c_str());
        return 1;
    }
    eng::Files::setAssetRoot(assetDir);

    if (!eng::initVideo()) return 1;
    int w = 0, h = 0;
    windowSize(w, h);
    auto window = eng::WindowView::create("Quillory", w, h);
    if (!window) return 1;
    mark("window");

    // The loading screen reads the settings at once, but the window need not wait for them.
    // (Opened on a thread of their own beside SDL's start, they delayed the window instead.)
    // A store that cannot be opened says why (and that nothing is saved); one opened read-only
    // says so once, at the first write it cannot keep.
    if (!dataDir.empty()) eng::Settings::instance().open(dataDir + "/settings.db");

    eng::Director& director = eng::Director::instance();
    director.setView(window.get());
    director.setOverlayDrawer([](eng::Renderer& r) {
        desktop::KeyboardCursor::instance().draw(r);
        desktop::ButtonFocus::instance().draw(r);
        desktop::Overlay::instance().draw(r);
    });
    // The loading screen asks for its pictures at once; they are decoded once its logo is on
    // screen (decoding beside the first frame made it up to 10 ms later, some runs in three).
    eng::TextureCache::instance().holdDecoding(true);
    AppShell* app = appInit(nullptr);
    app->start();

    bool quit = false;
    eng::WindowEvents events;
    // As a phone's platform does, the music pauses while the app is away (coming back resumes it).
    events.onBackground = [app] {
        app->background();
        eng::AudioEngine::instance().pauseMusic();
    };
    events.onForeground = [app] { app->foreground(); };
    // The window closed (or SIGTERM, which SDL turns into the same request, or SIGHUP): a level
    // keeps its place as the pause panel's home button keeps it.
    events.onQuit = [&quit, app] {
        if (!quit) app->saveState();
        quit = true;
    };
    desktop::bindControls(events, *window);
    std::signal(SIGHUP, onHangUp);

    using clock = std::chrono::steady_clock;
    auto last = clock::now();
    bool firstFrame = true;
    const eng::Scene* shownScene = nullptr;
    while (!quit && !director.endRequested()) {
        window->pollEvents(events);
        if (hungUp) events.onQuit();
        if (quit) break;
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
        if (eng::Scene* scene = director.runningScene(); scene && scene != shownScene) {
            shownScene = scene;
            mark("scene:" + shownSceneName(*scene));
        }
        if (firstFrame) {
            firstFrame = false;
            mark("frame");
            eng::TextureCache::instance().holdDecoding(false);
            // The JVM serves only the host's few calls, none of them before the title screen.
            // Started here, after the first frame, it costs the window and the loading screen
            // nothing (before the window it delayed it by some 50 ms); a call made before it is
            // ready waits for it.
            desktop::startHost(envOr("QUILLORY_HOST_CLASSES", desktop::hostClassesDir()), dataDir, [] { mark("host"); });
        }
        const double spent = std::chrono::duration<double>(clock::now() - now).count();
        const double wait = director.frameInterval() - spent;
        if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }

    // The VM's thread must not be running while the process ends.
    desktop::finishHostStart();
    desktop::Overlay::instance().clear();
    desktop::ButtonFocus::instance().clear();
    app->shutdown();
    director.setView(nullptr);
    window.reset();
    SDL_Quit();
    return AppShell::exitStatus();
}
