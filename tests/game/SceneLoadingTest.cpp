// The loading screen: the launch count for the rate prompt, the logo on white, and the one switch
// to the title screen once every picture is in, with the sounds preloaded and the sheets registered.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/resources/SpriteFrame.h"
#include "engine/resources/Texture.h"
#include "game/support/ShellFixture.h"

namespace {

using gametest::layerOf;

class SceneLoadingTest : public gametest::ShellTest {
protected:
    // Runs frames, letting the loader thread work between them, until the title screen is on
    // screen or `limit` real seconds pass. After every frame the loading layer must still be
    // loading exactly while some picture is outstanding: the switch comes in the frame in which
    // the last picture completes, not before and not later.
    bool runUntilMenu(SceneLoading* loading, double limit = 20.0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
        ResourceManager* res = ResourceManager::getInstance();
        while (!running<SceneMenu>()) {
            if (std::chrono::steady_clock::now() > end) return false;
            frames(1);
            if (running<SceneMenu>()) break;
            EXPECT_EQ(loading->isLoading, !res->isLoadTexturesDone());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

TEST_F(SceneLoadingTest, EveryLaunchCountsForTheRatePromptUntilThePlayerHasRated) {
    struct Case {
        const char* what;
        std::optional<int> stored;
        int counted;
        std::vector<std::string> writes;
    };
    const Case cases[] = {
        {"first launch", std::nullopt, 1, {"save_rate=1"}},
        {"sixth launch", 5, 6, {"save_rate=6"}},
        {"rated", -1, -1, {}},
        {"a count that cannot grow", std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        eng::Settings::instance().close();
        ASSERT_TRUE(store().open((dataFolder() / (std::string(c.what) + ".db")).string()));
        if (c.stored) store().setInt("save_rate", *c.stored);
        gametest::StoreLog log(store().file());
        ASSERT_EQ(log.error(), "");
        DataHolder::rate = 42;

        eng::Scene* scene = SceneLoading::createScene();
        ASSERT_NE(layerOf<SceneLoading>(scene), nullptr);
        EXPECT_TRUE(layerOf<SceneLoading>(scene)->isLoading);
        EXPECT_EQ(DataHolder::rate, c.counted);
        EXPECT_EQ(log.writes(), c.writes);
        EXPECT_EQ(store().getInt("save_rate", 0), c.counted);
    }
}

TEST_F(SceneLoadingTest, TheScreenIsTheLogoOnWhite) {
    eng::Scene* scene = SceneLoading::createScene();
    SceneLoading* loading = layerOf<SceneLoading>(scene);
    ASSERT_NE(loading, nullptr);
    const std::vector<eng::Node*> shown(loading->children().begin(), loading->children().end());
    ASSERT_EQ(shown.size(), 2u) << "no progress bar, no text";

    auto* white = dynamic_cast<eng::ColorLayer*>(shown[0]);
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white->zOrder(), 0);
    EXPECT_EQ(white->color(), eng::Color3B::white());
    EXPECT_EQ(white->opacity(), 255);
    EXPECT_EQ(gametest::screenBox(white), eng::Rect(0, 0, 768, 1280));

    auto* logo = dynamic_cast<eng::Sprite*>(shown[1]);
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->zOrder(), 1);
    EXPECT_EQ(logo->position(), eng::Vec2(384, 640));
    EXPECT_EQ(logo->anchorPoint(), eng::Vec2(0.5f, 0.5f));
    ASSERT_NE(logo->frame(), nullptr);
    EXPECT_EQ(logo->frame()->texture(), eng::TextureCache::instance().find("drawable/textures/logo.jpg"))
        << "the logo is its own picture, not a sheet frame";

    // Drawn: white around the logo.
    eng::Director::instance().runScene(scene);
    drawFrames(true);
    frames(1);
    drawFrames(false);
    EXPECT_EQ(pixelAt({20, 20}), eng::Color4B(255, 255, 255, 255));
    EXPECT_EQ(pixelAt({748, 1260}), eng::Color4B(255, 255, 255, 255));
}

TEST_F(SceneLoadingTest, TheTitleScreenComesOnceTheLastPictureIsInWithSoundsPreloadedAndSheetsRegistered) {
    // The background and one sheet are not loaded yet, and that sheet's frames not registered.
    eng::TextureCache::instance().remove(gametest::kBackground);
    eng::SpriteFrameCache::instance().removeSheet("drawable/objs/objs2.plist");
    ASSERT_EQ(frame("rank-text"), nullptr);

    eng::Scene* scene = SceneLoading::createScene();
    SceneLoading* loading = layerOf<SceneLoading>(scene);
    ASSERT_NE(loading, nullptr);
    EXPECT_FALSE(ResourceManager::getInstance()->isLoadTexturesDone()) << "four pictures requested";
    const eng::RefPtr<SceneLoading> keep(loading);
    eng::Director::instance().runScene(scene);
    eng::AudioEngine::instance().clearRecord();

    ASSERT_TRUE(runUntilMenu(loading));
    EXPECT_FALSE(loading->isLoading);
    for (const char* picture : {"drawable/objs/objs0.png", "drawable/objs/objs1.png", "drawable/objs/objs2.png",
                                gametest::kBackground})
        EXPECT_NE(eng::TextureCache::instance().find(picture), nullptr) << picture;
    EXPECT_NE(frame("rank-text"), nullptr) << "the sheets are registered at the switch";
    ASSERT_NE(running<SceneMenu>()->rankBadge, nullptr);
    EXPECT_TRUE(running<SceneMenu>()->rankBadge->showsFrame(frame("rank-text")));

    // The music and the ten effects are preloaded, music first, before the title screen starts
    // its music.
    std::vector<std::string> audio;
    for (const auto& e : eng::AudioEngine::instance().record())
        if (e.op == "preloadMusic" || e.op == "preloadEffect" || e.op == "playMusic") audio.push_back(e.op + " " + e.file);
    const std::vector<std::string> expected = {
        "preloadMusic raw/mu-common.mp3",  "preloadEffect raw/so-button.mp3",  "preloadEffect raw/so-change.mp3",
        "preloadEffect raw/so-clear.mp3",  "preloadEffect raw/so-combo-1.mp3", "preloadEffect raw/so-combo-2.mp3",
        "preloadEffect raw/so-combo-3.mp3", "preloadEffect raw/so-combo-4.mp3", "preloadEffect raw/so-eat.mp3",
        "preloadEffect raw/so-fail.mp3",   "preloadEffect raw/so-win.mp3",     "playMusic raw/mu-common.mp3",
    };
    EXPECT_EQ(audio, expected);

    // The per-frame hook of the gone loading layer switches no second time.
    loading->update(static_cast<float>(gametest::kFrame));
    frames(2);
    EXPECT_EQ(audioOps("playMusic").size(), 1u) << "one title screen was made";
    EXPECT_EQ(audioOps("preloadMusic").size(), 1u);
}

TEST_F(SceneLoadingTest, WithEveryPictureAlreadyInTheTitleScreenFollowsAtTheNextFrame) {
    eng::Scene* scene = SceneLoading::createScene();
    SceneLoading* loading = layerOf<SceneLoading>(scene);
    ASSERT_NE(loading, nullptr);
    const eng::RefPtr<SceneLoading> keep(loading);
    eng::Director::instance().runScene(scene);
    frames(1);
    EXPECT_FALSE(loading->isLoading) << "cached pictures complete at the first frame";
    // The hook running again before the title screen takes over changes nothing.
    loading->update(static_cast<float>(gametest::kFrame));
    frames(1);
    EXPECT_NE(running<SceneMenu>(), nullptr);
    EXPECT_EQ(audioOps("playMusic").size(), 1u);
}

// The web page opens the store only once the rest of its code and the browser's copy have come:
// the launch counts then, and the title screen, which reads the stored run, waits for it.
TEST_F(SceneLoadingTest, AStoreOpenedLaterCountsTheLaunchAsItOpensAndTheTitleScreenWaitsForIt) {
    const std::string file = store().file();
    store().setInt("save_rate", 2);
    store().close();
    store().openLater();
    DataHolder::rate = 42;

    eng::Scene* scene = SceneLoading::createScene();
    SceneLoading* loading = layerOf<SceneLoading>(scene);
    ASSERT_NE(loading, nullptr);
    const eng::RefPtr<SceneLoading> keep(loading);
    EXPECT_EQ(DataHolder::rate, 42) << "nothing read before the store is open";
    eng::Director::instance().runScene(scene);
    frames(3);
    ASSERT_TRUE(ResourceManager::getInstance()->isLoadTexturesDone()) << "cached pictures complete at once";
    EXPECT_TRUE(loading->isLoading) << "the title screen waits for the store";
    EXPECT_EQ(running<SceneMenu>(), nullptr);

    gametest::StoreLog log(file);
    ASSERT_TRUE(store().open(file));
    EXPECT_EQ(DataHolder::rate, 3);
    EXPECT_EQ(log.writes(), std::vector<std::string>{"save_rate=3"});
    frames(1);
    EXPECT_FALSE(loading->isLoading);
    frames(1);
    EXPECT_NE(running<SceneMenu>(), nullptr);
    EXPECT_EQ(audioOps("playMusic").size(), 1u);
}

TEST_F(SceneLoadingTest, TheLogoPictureGoesWithTheLoadingScreen) {
    const char* logo = "drawable/textures/logo.jpg";
    {
        const eng::RefPtr<eng::Scene> scene(SceneLoading::createScene());
        ASSERT_NE(eng::TextureCache::instance().find(logo), nullptr) << "shown while loading";
        eng::Director::instance().runScene(scene.get());
        ASSERT_TRUE(runUntilMenu(layerOf<SceneLoading>(scene.get())));
        frames(1);
    }
    eng::AutoreleasePool::instance().drain();
    EXPECT_EQ(eng::TextureCache::instance().find(logo), nullptr);
    EXPECT_NE(eng::TextureCache::instance().find("drawable/objs/objs0.png"), nullptr) << "the sheets stay";
    EXPECT_NE(frame("logo"), nullptr) << "the title screen's logo is a sheet frame";
}

}  // namespace
