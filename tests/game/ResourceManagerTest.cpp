// The resource manager over the engine's caches: counting, sheets, look-ups, animations, audio.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "app/ResourceManager.h"
#include "engine/actions/Actions.h"
#include "engine/resources/Animation.h"
#include "game/support/GameFixture.h"

namespace {

using eng::TextureCache;
using gametest::kSheetDir;
using gametest::pumpUntil;

// Drives the one resource manager against the engine's texture, frame and animation caches and the
// audio record. Loads finish later, while the test pumps, so a test requests, waits with
// pumpUntil() and then checks two counters: the total, raised at the request, and the loaded
// count, raised at the completion; done means that they are equal. The manager and the caches are
// shared objects, so tests that need exact counts clear them first, and the sheet unloading test
// compares with values it read at its start.
class ResourceManagerTest : public gametest::EngineTest {
protected:
    ResourceManager* res = ResourceManager::getInstance();
};

TEST_F(ResourceManagerTest, TheOneInstanceAndItsCounterTypes) {
    EXPECT_EQ(ResourceManager::getInstance(), res);
    // Checked while compiling; decltype does not run the call. The counters are 16 bits wide, so
    // they wrap from 65535 to 0.
    static_assert(std::is_same_v<decltype(res->getNumberLoadedTextures()), std::uint16_t>);
    static_assert(std::is_same_v<decltype(res->getTotalNumberTextures()), std::uint16_t>);
}

TEST_F(ResourceManagerTest, CountersPercentAndDone) {
    res->clearTextureCache();
    EXPECT_EQ(res->getNumberLoadedTextures(), 0);
    EXPECT_EQ(res->getTotalNumberTextures(), 0);
    EXPECT_TRUE(res->isLoadTexturesDone()) << "nothing requested: 0 equals 0";
    // With a total of 0 there is no quotient to take: 0 / 0 would be NaN and fail this comparison.
    // An empty batch has to read as full.
    EXPECT_FLOAT_EQ(res->getLoadingPercent(), 1.0f);

    // Folder, name and extension are joined into the path that later serves as the look-up key:
    // "drawable/games/", "game-1" and "png" give "drawable/games/game-1.png".
    res->loadTextures("drawable/games/", "png", {"game-1", "game-2"});
    EXPECT_EQ(res->getTotalNumberTextures(), 2);
    // Nothing has been pumped since the request, so the total is already 2 while no completion has
    // been counted.
    EXPECT_FALSE(res->isLoadTexturesDone());
    ASSERT_TRUE(pumpUntil([&] { return res->isLoadTexturesDone(); }));
    EXPECT_EQ(res->getNumberLoadedTextures(), 2);
    EXPECT_FLOAT_EQ(res->getLoadingPercent(), 1.0f);
    EXPECT_NE(res->getTexture("drawable/games/game-1.png"), nullptr);

    // Two more requested, both outstanding: half of four is done.
    res->loadTextures(std::vector<std::string>{"drawable/games/game-3.png", "drawable/games/game-4.png"});
    // Totals add up over batches until the cache is cleared: 2 from the first batch and 2 from
    // this one. Without pumping, the loaded count stays at 2, hence 2 / 4 = 0.5.
    EXPECT_EQ(res->getTotalNumberTextures(), 4);
    EXPECT_EQ(res->getNumberLoadedTextures(), 2);
    EXPECT_FLOAT_EQ(res->getLoadingPercent(), 0.5f);
    EXPECT_FALSE(res->isLoadTexturesDone());
    ASSERT_TRUE(pumpUntil([&] { return res->isLoadTexturesDone(); }));
    EXPECT_TRUE(res->getLoadedPlists().empty()) << "plain textures register no sheet";

    // A missing picture still counts as loaded.
    res->loadTexture("drawable/games/no-such-game.png");
    // If a failed load were not counted, the counters would stay at 4 of 5 and a screen waiting
    // for isLoadTexturesDone() would wait forever. The failure shows in the null texture instead.
    EXPECT_EQ(res->getTotalNumberTextures(), 5);
    ASSERT_TRUE(pumpUntil([&] { return res->isLoadTexturesDone(); }));
    EXPECT_EQ(res->getNumberLoadedTextures(), 5);
    EXPECT_EQ(res->getTexture("drawable/games/no-such-game.png"), nullptr);

    // Unloading lowers only the loaded count, so the manager is not done until the cache is cleared.
    res->unloadTextures("drawable/games/", "png", {"game-1", "game-2"});
    // 5 loaded less the 2 unloaded leaves 3, against a total still at 5.
    EXPECT_EQ(res->getNumberLoadedTextures(), 3);
    EXPECT_EQ(res->getTotalNumberTextures(), 5);
    EXPECT_FALSE(res->isLoadTexturesDone());
    EXPECT_EQ(res->getTexture("drawable/games/game-1.png"), nullptr);
    res->clearTextureCache();
    EXPECT_EQ(res->getNumberLoadedTextures(), 0);
    EXPECT_EQ(res->getTotalNumberTextures(), 0);
    EXPECT_TRUE(res->isLoadTexturesDone());
    EXPECT_EQ(res->getTexture("drawable/games/game-3.png"), nullptr);
}

TEST_F(ResourceManagerTest, SheetsAreRegisteredInTheOrderTheirLoadsFinished) {
    res->clearTextureCache();
    res->loadPlists(kSheetDir, "png", {"objs1", "objs0"});
    EXPECT_EQ(res->getTotalNumberTextures(), 2);
    ASSERT_TRUE(pumpUntil([&] { return res->isLoadTexturesDone(); }));
    // Neither picture was in memory, and here they complete in the order requested. The list holds
    // the .plist paths although the request named the pictures' extension.
    EXPECT_EQ(res->getLoadedPlists(), (std::vector<std::string>{"drawable/objs/objs1.plist", "drawable/objs/objs0.plist"}));
    EXPECT_NE(TextureCache::instance().find("drawable/objs/objs1.png"), nullptr);
    EXPECT_NE(TextureCache::instance().find("drawable/objs/objs0.png"), nullptr);
    res->attachPlists();
    EXPECT_NE(res->getFrame("bt-play", "png"), nullptr);
    EXPECT_EQ(res->getLoadedPlists().size(), 2u) << "registering does not empty the list";

    // objs0 already in memory completes at once, objs1 only once decoded: the list follows the
    // completions, not the requests.
    res->clearTextureCache();
    // Loaded straight through the cache and not through the manager, so that the request below
    // finds objs0 in memory and objs1 not.
    ASSERT_NE(TextureCache::instance().load("drawable/objs/objs0.png"), nullptr);
    res->loadPlists(kSheetDir, "png", {"objs1", "objs0"});
    ASSERT_TRUE(pumpUntil([&] { return res->isLoadTexturesDone(); }));
    EXPECT_EQ(res->getLoadedPlists(), (std::vector<std::string>{"drawable/objs/objs0.plist", "drawable/objs/objs1.plist"}));
}

TEST_F(ResourceManagerTest, RequestsUnderWayWhenTheCountersAreClearedCountForNothing) {
    // A screen that asked for pictures and went before they came, then a fresh start: the
    // earlier completions must neither finish the new batch early nor push it past its total.
    res->clearTextureCache();
    res->loadPlists(kSheetDir, "png", {"objs1", "objs0"});
    res->loadTexture(gametest::kBackground);
    res->clearTextureCache();
    res->loadTextures("drawable/games/", "png", {"game-1", "game-2"});
    EXPECT_EQ(res->getTotalNumberTextures(), 2);
    // Waits on the cache's own pending count, since the manager may be done while older loads are
    // still running. Five requests were made, three before the clear; counting those as well would
    // end at 5 loaded of 2.
    ASSERT_TRUE(pumpUntil([&] { return TextureCache::instance().pending() == 0; }));
    EXPECT_EQ(res->getNumberLoadedTextures(), 2);
    EXPECT_TRUE(res->isLoadTexturesDone());
    EXPECT_TRUE(res->getLoadedPlists().empty());
}

TEST_F(ResourceManagerTest, ClearingTheTextureCacheKeepsFramesAndAnimations) {
    // Built before the clear, from frames block-1 and block-2, so that there is an animation for
    // the clear to leave alone.
    res->attachAnimation("clear-test", "block-", 1, 2, 0.1f);
    res->clearTextureCache();
    EXPECT_TRUE(res->getLoadedPlists().empty());
    EXPECT_EQ(res->getTexture(gametest::kBackground), nullptr);
    EXPECT_EQ(TextureCache::instance().size(), 0u);
    EXPECT_NE(res->getFrame("block-1", "png"), nullptr);
    EXPECT_NE(eng::AnimationCache::instance().find("clear-test"), nullptr);
    // The animation cache outlives the clear, and a name already taken is not registered again, so
    // the test takes its entry out itself.
    res->removeAnimation("clear-test");
}

TEST_F(ResourceManagerTest, UnloadPlistsStopsAtTheFirstPictureThatIsNotLoaded) {
    const std::uint16_t loaded = res->getNumberLoadedTextures();
    const std::uint16_t total = res->getTotalNumberTextures();
    const std::vector<std::string> plists = res->getLoadedPlists();

    // The first name is not loaded: nothing at all is removed.
    res->unloadPlists(kSheetDir, "png", {"objs9", "objs0", "objs1"});
    EXPECT_NE(TextureCache::instance().find("drawable/objs/objs0.png"), nullptr);
    EXPECT_NE(res->getFrame("block-1", "png"), nullptr);
    EXPECT_EQ(res->getNumberLoadedTextures(), loaded);

    // objs0 goes with its frames; the scan stops at objs9 and objs1 stays.
    res->unloadPlists(kSheetDir, "png", {"objs0", "objs9", "objs1"});
    EXPECT_EQ(TextureCache::instance().find("drawable/objs/objs0.png"), nullptr);
    EXPECT_EQ(res->getFrame("block-1", "png"), nullptr);
    EXPECT_EQ(res->getFrame("panel", "png"), nullptr);
    EXPECT_NE(TextureCache::instance().find("drawable/objs/objs1.png"), nullptr);
    EXPECT_NE(res->getFrame("bt-play", "png"), nullptr);
    // loaded - 1 is computed as an int; the cast brings it back to the counter's 16 bits, where 0
    // less 1 is 65535 and not -1.
    EXPECT_EQ(res->getNumberLoadedTextures(), static_cast<std::uint16_t>(loaded - 1));
    EXPECT_EQ(res->getTotalNumberTextures(), total);
    // Unloading takes away the picture and its frames but leaves the list of finished sheets as it
    // was, so the list is no proof that a sheet is in memory.
    EXPECT_EQ(res->getLoadedPlists(), plists);
}

TEST_F(ResourceManagerTest, FramesAreFoundByNameAndExtension) {
    eng::SpriteFrame* f = res->getFrame("block-1", "png");
    ASSERT_NE(f, nullptr);
    // The cache key is the name, a dot and the extension. Both look-ups return the same frame
    // object, not a copy.
    EXPECT_EQ(f, eng::SpriteFrameCache::instance().find("block-1.png"));
    EXPECT_EQ(res->getFrame("block-1", "jpg"), nullptr);
    EXPECT_EQ(res->getFrame("block-9", "png"), nullptr);
    EXPECT_EQ(res->getFrame("", ""), nullptr);
    EXPECT_NE(res->getTexture(gametest::kBackground), nullptr);
    EXPECT_EQ(res->getTexture("drawable/textures/nothing.jpg"), nullptr);
}

TEST_F(ResourceManagerTest, AttachAnimationRegistersAllFramesOrNothing) {
    eng::AnimationCache& cache = eng::AnimationCache::instance();
    // The size checks below count the whole cache, so it has to start empty.
    res->clearAllAnimation();
    ASSERT_EQ(cache.size(), 0u);

    // Both ends of the range belong to it: 1 to 5 gives the five frames block-1.png to
    // block-5.png, in that order.
    res->attachAnimation("blocks", "block-", 1, 5, 0.25f);
    eng::Animation* a = cache.find("blocks");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->frames().size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a->frames()[static_cast<std::size_t>(i)], res->getFrame("block-" + std::to_string(i + 1), "png"));
    EXPECT_FLOAT_EQ(a->delayPerFrame(), 0.25f);

    // Taken names are left alone, whatever the range.
    res->attachAnimation("blocks", "block-", 2, 3, 1.0f);
    // The same pointer and still five frames: the second call neither replaced the animation nor
    // changed it to the range 2 to 3.
    EXPECT_EQ(cache.find("blocks"), a);
    EXPECT_EQ(a->frames().size(), 5u);

    // One missing frame (block-6) registers nothing; so does an empty range.
    res->attachAnimation("too-far", "block-", 4, 6, 0.1f);
    res->attachAnimation("backwards", "block-", 3, 2, 0.1f);
    EXPECT_EQ(cache.find("too-far"), nullptr);
    EXPECT_EQ(cache.find("backwards"), nullptr);
    EXPECT_EQ(cache.size(), 1u);

    eng::Action* play = res->getAnimate("blocks");
    ASSERT_NE(play, nullptr);
    auto* frames = dynamic_cast<eng::FrameAnimation*>(play);
    ASSERT_NE(frames, nullptr);
    // The action refers to the cached animation itself, and an unknown name gives null instead of
    // an empty action, so callers have to check before running it.
    EXPECT_EQ(frames->animation(), a);
    EXPECT_EQ(res->getAnimate("too-far"), nullptr);

    res->removeAnimation("nothing");  // not there: nothing happens
    EXPECT_EQ(cache.size(), 1u);
    res->removeAnimation("blocks");
    EXPECT_EQ(cache.find("blocks"), nullptr);
    // A range with equal ends is valid and holds one frame. Two entries are made so that the clear
    // has more than one to remove.
    res->attachAnimation("stars", "block-", 1, 1, 0.1f);
    res->attachAnimation("more", "block-", 2, 2, 0.1f);
    res->clearAllAnimation();
    EXPECT_EQ(cache.size(), 0u);
}

TEST_F(ResourceManagerTest, LoadAudioPreloadsEffectsForKindZeroAndMusicOtherwise) {
    eng::AudioEngine::instance().clearRecord();
    res->loadAudio(1, {"raw/mu-common.mp3"});
    res->loadAudio(0, {"raw/so-button.mp3", "raw/so-eat.mp3"});
    // Kind 7 shows that the test is for zero against the rest, not for 1 meaning music.
    res->loadAudio(7, {"raw/so-win.mp3"});
    // Unloading takes no kind and is recorded as an effect.
    res->unloadAudio({"raw/so-eat.mp3"});
    std::vector<std::pair<std::string, std::string>> got;
    // Keeps the operation and the file, so volume and loop play no part in the comparison.
    for (const auto& e : eng::AudioEngine::instance().record()) got.emplace_back(e.op, e.file);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                       {"preloadMusic", "raw/mu-common.mp3"},
                       {"preloadEffect", "raw/so-button.mp3"},
                       {"preloadEffect", "raw/so-eat.mp3"},
                       {"preloadMusic", "raw/so-win.mp3"},
                       {"unloadEffect", "raw/so-eat.mp3"},
                   }));
}

}  // namespace
