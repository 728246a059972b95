// The desktop's start path until the title and loading screens exist: load the pictures and
// sounds as the loading screen will, read the stored run, then open the game scene.
#include "GameStart.h"

#include "app/AppShell.h"
#include "app/AudioManager.h"
#include "app/ResourceManager.h"
#include "core/DataHolder.h"
#include "core/SceneGame.h"
#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/settings/Settings.h"

namespace desktop {

namespace {

// Reads the stored run into DataHolder the way the title screen does when it is built.
void loadStoredRun() {
    eng::Settings& s = eng::Settings::instance();
    DataHolder::highscore = s.getInt("highscore", 0);
    DataHolder::lv_ms = s.getInt("lv_ms", 0);
    DataHolder::conti = s.getBool("conti", false);
    if (DataHolder::conti) {
        DataHolder::score = s.getInt("score", 0);
        DataHolder::change = s.getInt("change", 0);
        DataHolder::moveType = s.getInt("moveType", 0);
        DataHolder::level = s.getInt("level", 0);
        DataHolder::save_str = s.getString("save_str", "");
    } else {
        DataHolder::win = s.getBool("win", false);
        if (DataHolder::win) {
            DataHolder::change = s.getInt("change", 0);
            DataHolder::level = s.getInt("level", 1);
            DataHolder::score = s.getInt("score", 0);
        }
    }
    AudioManager::SOUND_ENABLE = s.getBool("sound", true);
    AudioManager::MUSIC_ENABLE = s.getBool("music", true);
}

// Shows the logo on white while the sheets load, then swaps in the game.
class StartLayer : public eng::Layer {
public:
    static StartLayer* create() { return eng::createAutoreleased<StartLayer>(); }
    bool init() override {
        if (!Layer::init()) return false;
        addChild(eng::ColorLayer::create({255, 255, 255, 255}), 0);
        if (auto* logo = eng::Sprite::createWithFile("drawable/textures/logo.jpg")) {
            logo->setPosition(384, 640);
            addChild(logo, 1);
        }
        ResourceManager* rm = ResourceManager::getInstance();
        rm->loadPlists("drawable/objs/", "png", {"objs1", "objs0", "objs2"});
        rm->loadTexture("drawable/textures/background.jpg");
        scheduleUpdate();
        return true;
    }
    void update(float) override {
        ResourceManager* rm = ResourceManager::getInstance();
        if (!loading_ || !rm->isLoadTexturesDone()) return;
        loading_ = false;
        rm->loadAudio(1, {"raw/mu-common.mp3"});
        rm->loadAudio(0, {"raw/so-button.mp3", "raw/so-change.mp3", "raw/so-clear.mp3",
                          "raw/so-combo-1.mp3", "raw/so-combo-2.mp3", "raw/so-combo-3.mp3",
                          "raw/so-combo-4.mp3", "raw/so-eat.mp3", "raw/so-fail.mp3", "raw/so-win.mp3"});
        rm->attachPlists();
        loadStoredRun();
        eng::Director::instance().replaceScene(SceneGame::createScene());
    }

private:
    bool loading_ = true;
};

}  // namespace

void startGame() {
    eng::Director& director = eng::Director::instance();
    director.setDesignResolution(768, 1280);
    director.setFrameInterval(1.0 / 60.0);
    eng::Scene* scene = eng::Scene::create();
    scene->addChild(StartLayer::create());
    director.runScene(scene);
}

void appBackground() {
    eng::Director::instance().stopLoop();
    AudioManager::stopAllSound();
    if (AppShell::is_in_game) AppShell::is_hide = true;
}

void appForeground() {
    eng::Director::instance().startLoop();
    AudioManager::resumeMusic();
}

}  // namespace desktop
