// The application object's hooks, the game-scene count and the ordered shutdown.
#include "app/AppShell.h"

#include <syslog.h>

#include <cstdio>
#include <memory>

#include "app/AudioManager.h"
#include "app/ShownScene.h"
#include "core/SceneGame.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Ref.h"
#include "engine/director/Director.h"
#include "engine/http/HttpClient.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/WindowView.h"
#include "engine/resources/Texture.h"
#include "engine/settings/Settings.h"
#include "scenes/SceneLoading.h"

bool AppShell::is_in_game = false;
bool AppShell::is_hide = false;
int AppShell::gameScenes_ = 0;
int AppShell::exitStatus_ = 0;

namespace {

constexpr float kDesignWidth = 768.0f;
constexpr float kDesignHeight = 1280.0f;
// 1/60 s as the frame loop's single-precision interval.
constexpr float kFrameInterval = 0.016666668f;

// The application object, for as long as the library is loaded.
std::unique_ptr<AppShell>& heldApp() {
    static std::unique_ptr<AppShell> app;
    return app;
}

// The window start() opens when the platform brought no view of its own.
std::unique_ptr<eng::WindowView>& ownWindow() {
    static std::unique_ptr<eng::WindowView> window;
    return window;
}

}  // namespace

void AppShell::gameSceneCreated() {
    ++gameScenes_;
    is_in_game = true;
}

void AppShell::gameSceneDestroyed() {
    if (gameScenes_ > 0) --gameScenes_;
    is_in_game = gameScenes_ > 0;
}

void AppShell::endUnplayable(const std::string& message) {
    std::fprintf(stderr, "error: %s\n", message.c_str());
    exitStatus_ = 1;
    eng::Director::instance().end();
}

AppShell::~AppShell() = default;

bool AppShell::start() {
    eng::Director& director = eng::Director::instance();
    if (!director.view()) {
        ownWindow() = eng::WindowView::create("Quillory", 540, 900);
        director.setView(ownWindow().get());
    }
    director.setDesignResolution(kDesignWidth, kDesignHeight);
    director.setFrameInterval(kFrameInterval);
    exitStatus_ = 0;
    director.runScene(SceneLoading::createScene());
    return true;
}

void AppShell::background() {
    eng::Director::instance().stopLoop();
    AudioManager::stopAllSound();
    if (is_in_game) is_hide = true;
}

void AppShell::foreground() {
    eng::Director::instance().startLoop();
    AudioManager::resumeMusic();
}

void AppShell::saveState() {
    if (auto* game = dynamic_cast<SceneGame*>(shownLayer())) game->saveOnClose();
}

void AppShell::surfaceAttributes(eng::SurfaceAttributes& attributes) {
    attributes.red = 8;
    attributes.green = 8;
    attributes.blue = 8;
    attributes.alpha = 8;
    attributes.depth = 24;
    attributes.stencil = 8;
}

void AppShell::shutdown() {
    eng::Director& director = eng::Director::instance();
    // Scenes first: their nodes hold textures and may have requests in flight.
    director.reset();
    eng::HttpClient::instance().shutdown();
    eng::TextureCache::instance().shutdown();
    eng::AudioEngine::instance().shutdown();
    eng::Settings::instance().close();
    eng::AutoreleasePool::instance().drain();
    if (ownWindow()) {
        director.setView(nullptr);
        ownWindow().reset();
    }
}

AppShell* appInit(JNIEnv*) {
    openlog("main", 0, LOG_USER);
    syslog(LOG_DEBUG, "%s", __func__);
    closelog();
    // The new object is made before the old one goes, so the engine always knows an application.
    heldApp() = std::make_unique<AppShell>();
    return heldApp().get();
}
