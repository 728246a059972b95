// The game-test fixture: the real engine offscreen with the real assets and the virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/AppShell.h"
#include "app/AudioManager.h"
#include "app/ResourceManager.h"
#include "core/Block.h"
#include "core/BoardModel.h"
#include "core/DataHolder.h"
#include "core/SceneGame.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Files.h"
#include "engine/base/MainQueue.h"
#include "engine/director/Director.h"
#include "engine/drawing/View.h"
#include "engine/nodes/Scene.h"
#include "engine/resources/BitmapFont.h"
#include "engine/resources/SpriteFrame.h"
#include "engine/resources/Texture.h"
#include "engine/settings/Settings.h"
#include "game/support/BoardText.h"
#include "game/support/RecordingHost.h"
#include "game/support/StoreLog.h"

namespace gametest {

constexpr double kFrame = 1.0 / 60.0;
inline constexpr const char* kSheetDir = "drawable/objs/";
inline constexpr const char* kBackground = "drawable/textures/background.jpg";

// Runs the director's frames until `done` holds or `limit` real seconds pass; for waiting on the
// texture loader thread, whose completions arrive through the main-thread queue.
template <class Pred>
bool pumpUntil(Pred done, double limit = 20.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        eng::MainQueue::instance().drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Loads the pictures as the loading scene does, when they are not (or no longer) in the caches.
inline void ensureAssets() {
    ResourceManager* res = ResourceManager::getInstance();
    const bool loaded = eng::TextureCache::instance().find("drawable/objs/objs0.png") &&
                        eng::TextureCache::instance().find("drawable/objs/objs1.png") &&
                        eng::TextureCache::instance().find("drawable/objs/objs2.png") && res->getTexture(kBackground) &&
                        res->getFrame("block-1", "png") && res->getFrame("dot-light", "png") &&
                        res->getFrame("dialog", "png") && res->getFrame("bt-pause", "png");
    if (loaded) return;
    // Start the counts afresh: a test may have unloaded pictures, which leaves them unbalanced.
    res->clearTextureCache();
    res->loadPlists(kSheetDir, "png", {"objs1", "objs0", "objs2"});
    res->loadTexture(kBackground);
    ASSERT_TRUE(pumpUntil([res] { return res->isLoadTexturesDone(); })) << "the textures never finished loading";
    res->attachPlists();
    ASSERT_NE(res->getFrame("block-1", "png"), nullptr);
}

// Every field of DataHolder at its program-start value.
inline void resetDataHolder() {
    DataHolder::level = 1;
    DataHolder::change = 2;
    DataHolder::score = 0;
    DataHolder::lv_ms = 0;
    DataHolder::moveType = 0;
    DataHolder::conti = false;
    DataHolder::win = false;
    DataHolder::save_str.clear();
    DataHolder::highscore = 0;
    DataHolder::rank = 0;
    DataHolder::rate = 0;
    DataHolder::inform.clear();
    DataHolder::hasGift = false;
    DataHolder::gift_url.clear();
}

// A fresh folder under the system's temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder() {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("quillory-game-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The engine, offscreen at the design size, with the real assets; a fresh director, audio record,
// settings file and game state for every test.
class EngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        eng::Files::setAssetRoot(QUILLORY_ASSET_DIR);
        if (!view()) {
            ASSERT_TRUE(eng::initVideo());
            view() = eng::OffscreenView::create(768, 1280);
            ASSERT_NE(view(), nullptr);
        }
    }

    void SetUp() override {
        eng::Director& d = eng::Director::instance();
        d.reset();
        d.setView(view().get());
        d.setDesignResolution(768, 1280);
        d.setFrameInterval(kFrame);
        d.startLoop();
        ensureAssets();
        // Both fonts of the game must be there for the labels the scenes build.
        ASSERT_NE(eng::BitmapFont::load("fonts/font.fnt"), nullptr);
        ASSERT_NE(eng::BitmapFont::load("fonts/font-3.fnt"), nullptr);
        folder_ = std::make_unique<TempFolder>();
        ASSERT_TRUE(eng::Settings::instance().open(settingsFile()));
        resetDataHolder();
        AudioManager::SOUND_ENABLE = true;
        AudioManager::MUSIC_ENABLE = true;
        AppShell::is_in_game = false;
        AppShell::is_hide = false;
        eng::AudioEngine::instance().clearRecord();
    }

    void TearDown() override {
        eng::Director::instance().reset();
        eng::AutoreleasePool::instance().drain();
        eng::AudioEngine::instance().stopAllEffects();
        eng::AudioEngine::instance().stopMusic();
        eng::Settings::instance().close();
        folder_.reset();
        AudioManager::SOUND_ENABLE = false;
        AudioManager::MUSIC_ENABLE = false;
    }

    // Runs whole frames of 1/60 s covering `seconds` of the virtual clock.
    static void advance(double seconds) { eng::Director::instance().advance(seconds); }
    static void frames(int n) {
        for (int i = 0; i < n; ++i) eng::Director::instance().stepFrame(kFrame);
    }

    // The effects the audio engine was asked to play, in order.
    static std::vector<std::string> effectsPlayed() {
        std::vector<std::string> out;
        for (const auto& e : eng::AudioEngine::instance().record())
            if (e.op == "playEffect") out.push_back(e.file);
        return out;
    }
    static int countPlayed(const std::string& file) {
        int n = 0;
        for (const std::string& f : effectsPlayed()) n += f == file;
        return n;
    }

    static eng::SpriteFrame* frame(const std::string& name) { return ResourceManager::getInstance()->getFrame(name, "png"); }

    const std::filesystem::path& dataFolder() const { return folder_->path(); }
    std::string settingsFile() const { return (folder_->path() / "settings.db").string(); }

    static std::unique_ptr<eng::OffscreenView>& view() {
        static std::unique_ptr<eng::OffscreenView> v;
        return v;
    }

private:
    std::unique_ptr<TempFolder> folder_;
};

// A game scene running in the director, with helpers to build its board and tap its cells.
//
// The pictures live on the offscreen renderer, but frames are not drawn unless a test asks with
// drawFrames(true): the software renderer takes about 45 ms for a frame of the play screen (most
// of it the full-screen background and the panel), and these tests run thousands of frames.
class GameTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        drawFrames(false);
        SceneGame::seedClock = [] { return static_cast<std::time_t>(20260101); };
        RecordingHost::instance().install();
        RecordingHost::instance().takeCalls();
    }
    static void drawFrames(bool on) { eng::Director::instance().setView(on ? view().get() : nullptr); }
    // The colour drawn at a design point in the last frame.
    static eng::Color4B pixelAt(eng::Vec2 p) {
        return view()->pixel(static_cast<int>(p.x), static_cast<int>(1280.0f - p.y));
    }
    void TearDown() override {
        game = nullptr;
        scene = nullptr;
        storeLog_.reset();
        EngineTest::TearDown();
        SceneGame::seedClock = [] { return std::time(nullptr); };
        RecordingHost::uninstall();
    }

    // The host calls (toasts, traces) made since the last call of hostCalls, then forgets them.
    static std::vector<std::string> hostCalls() { return RecordingHost::instance().takeCalls(); }
    // The toasts among them, as "text|flag".
    static std::vector<std::string> toasts() {
        std::vector<std::string> out;
        for (const std::string& call : hostCalls())
            if (call.rfind("showToast|", 0) == 0) out.push_back(call.substr(10));
        return out;
    }
    // From now on, every write to the stored settings, in order.
    StoreLog& storeLog() {
        if (!storeLog_) storeLog_ = std::make_unique<StoreLog>(settingsFile());
        return *storeLog_;
    }

    // Builds and runs a game scene for the current DataHolder state.
    SceneGame* start() {
        scene = SceneGame::createScene();
        if (!scene || scene->childCount() != 1) return nullptr;
        game = static_cast<SceneGame*>(scene->children().front().get());
        eng::Director::instance().runScene(scene);
        return game;
    }

    // Builds a game scene on a given board (as a continued game does) and runs it past the level
    // banner, so the board takes taps.
    SceneGame* startWith(const std::vector<std::string>& rowsTopDown, bool waitIntro = true) {
        DataHolder::conti = true;
        DataHolder::save_str = boardtext::saveText(boardtext::parse(rowsTopDown));
        if (!start()) return nullptr;
        if (waitIntro) advance(3.5);
        return game;
    }

    // The design point of a cell's centre as the player touches it (the tap shift undone).
    static eng::Vec2 cellPoint(int c, int r) {
        return {BoardModel::centreX(c) + 5.0f, BoardModel::centreY(r) + 212.0f};
    }
    static void touch(eng::Vec2 p) {
        eng::Director::instance().input().touchBegan(1, p);
        eng::Director::instance().input().touchEnded(1, p);
    }
    static void tap(int c, int r) { touch(cellPoint(c, r)); }

    Block* blockAt(int c, int r) const { return game->blocks[static_cast<std::size_t>(BoardModel::index(c, r))]; }
    std::vector<std::string> gridRows() const { return boardtext::draw(game->board.grid); }
    // The colours the block sprites show, as rows ('.' for a hidden block).
    std::vector<std::string> shownRows() const {
        std::array<int, BoardModel::kCells> shown{};
        for (int i = 0; i < BoardModel::kCells; ++i) {
            const Block* b = game->blocks[static_cast<std::size_t>(i)];
            shown[static_cast<std::size_t>(i)] = b && b->isVisible() ? b->getType() : 0;
        }
        return boardtext::draw(shown);
    }

    eng::Scene* scene = nullptr;
    SceneGame* game = nullptr;

private:
    std::unique_ptr<StoreLog> storeLog_;
};

}  // namespace gametest
