// The loading screen: launch count, the picture requests and the switch to the title screen.
#include "scenes/SceneLoading.h"

#include <limits>

#include "app/AppShell.h"
#include "app/ResourceManager.h"
#include "core/DataHolder.h"
#include "core/StoredKeys.h"
#include "engine/director/Director.h"
#include "engine/nodes/Sprite.h"
#include "engine/resources/Texture.h"
#include "engine/settings/Settings.h"
#include "scenes/SceneMenu.h"

namespace {

// The launch counter's value once the player has gone to rate the game; it never counts again.
constexpr int kRated = -1;

// The loading screen's own picture: the title screen draws the sheets' "logo" frame instead.
constexpr const char* kLogoPicture = "drawable/textures/logo.jpg";

}  // namespace

eng::Scene* SceneLoading::createScene() { return eng::Scene::createHolding<SceneLoading>(); }

SceneLoading::~SceneLoading() {
    // Gone before its pictures were in (the app quit during loading): nothing stays held back.
    if (isLoading) ResourceManager::getInstance()->releaseHeldProblems();
    removeAllChildren(true);
    // Nothing else shows it: its texture goes with the screen rather than staying for the run.
    eng::TextureCache::instance().remove(kLogoPicture);
}

bool SceneLoading::init() {
    if (!eng::Layer::init()) return false;
    initialize();
    loadTextures();
    scheduleUpdate();
    return true;
}

void SceneLoading::countLaunch() {
    eng::Settings& store = eng::Settings::instance();
    DataHolder::rate = store.getInt(StoredKey::kRate, 0);
    // A count at the top of the range (only a damaged store holds one) stays there.
    if (DataHolder::rate != kRated && DataHolder::rate < std::numeric_limits<int>::max()) {
        ++DataHolder::rate;
        store.setInt(StoredKey::kRate, DataHolder::rate);
    }
}

void SceneLoading::initialize() {
    // At once where the settings are open from the start; on the web, once the page has opened
    // them, which comes before the pictures that the switch waits for.
    eng::Settings::instance().whenReady(countLaunch);
    isLoading = true;
    if (eng::ColorLayer* white = eng::ColorLayer::create({255, 255, 255, 255})) addChild(white, 0);
    // The logo is a plain picture, not a sheet frame: no frame is registered yet.
    if (eng::Sprite* logo = eng::Sprite::createWithFile(kLogoPicture)) {
        logo->setPosition(384.0f, 640.0f);
        addChild(logo, 1);
    }
}

void SceneLoading::loadTextures() {
    ResourceManager* res = ResourceManager::getInstance();
    // Should a sheet the game cannot do without be damaged, its loss is said once, as the reason
    // the game ends.
    res->holdEssentialProblems();
    res->loadPlists(ResourceManager::kSheetFolder, "png", ResourceManager::essentialSheets());
    res->loadTexture("drawable/textures/background.jpg");
}

void SceneLoading::loadSound() {
    ResourceManager* res = ResourceManager::getInstance();
    res->loadAudio(1, {"raw/mu-common.mp3"});
    res->loadAudio(0, {"raw/so-button.mp3", "raw/so-change.mp3", "raw/so-clear.mp3", "raw/so-combo-1.mp3",
                       "raw/so-combo-2.mp3", "raw/so-combo-3.mp3", "raw/so-combo-4.mp3", "raw/so-eat.mp3",
                       "raw/so-fail.mp3", "raw/so-win.mp3"});
}

void SceneLoading::update(float) {
    ResourceManager* res = ResourceManager::getInstance();
    // The title screen reads the stored run: it waits for the store too.
    if (!res->isLoadTexturesDone() || !isLoading || !eng::Settings::instance().ready()) return;
    switchToMenu();
}

// Out of line: the web page's first part of the code holds what runs while the pictures load,
// and this runs only once they are in.
[[gnu::noinline]] void SceneLoading::switchToMenu() {
    ResourceManager* res = ResourceManager::getInstance();
    isLoading = false;
    res->attachPlists();
    // Without its blocks, buttons, panels or score there is no game to show: the run ends here,
    // on the logo, rather than on a title screen without buttons.
    if (const auto unplayable = res->checkEssentials()) {
        AppShell::endUnplayable(*unplayable);
        return;
    }
    loadSound();
    if (eng::Scene* menu = SceneMenu::createScene()) eng::Director::instance().replaceScene(menu);
}
