// The texture cache: loads at once and in the background, each completion once on the main thread.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/ArrivingFiles.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "fixtures/ViewTest.h"

namespace {

using namespace eng;
using drawtest::ViewTest;

// Runs the texture cache against real picture files: two PNGs and a JPEG of the same sheet,
// written to a scratch folder before each test. Background requests pass a completion made by
// recordInto, which notes its calls, texture and thread in a Record; nothing arrives there until
// the main queue runs, through finishLoads, a direct drain or a director frame. Whether a
// picture's pixels reached the renderer is judged by drawing it and reading one pixel back.
// Further tests cover files that are still arriving and the animation cache, whose frames are cut
// from a cached texture.
class ResourceTextureTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        // gtest runs SetUp on the same thread as the test body, so this is the thread the
        // completions are compared with.
        mainThread = std::this_thread::get_id();
        dir = drawtest::scratch("resource-texture");
        SDL_Surface* s = drawtest::makeSheetSurface();
        IMG_SavePNG(s, (dir + "a.png").c_str());
        IMG_SavePNG(s, (dir + "b.png").c_str());
        // JPEG has no alpha channel, which makes this file the opaque counterpart to the two PNGs.
        IMG_SaveJPG(s, (dir + "c.jpg").c_str(), 90);
        // All three files show the same picture, so tests tell textures apart by pointer and not
        // by what they draw.
        SDL_FreeSurface(s);
    }

    // A null texture means either "not called yet" or "called with nothing", so a test has to
    // check calls along with it.
    struct Record {
        int calls = 0;
        Texture* texture = nullptr;
        bool onMainThread = true;
    };
    // The completion holds the record by reference: the record must stay alive, and at the same
    // address, until the request has completed.
    TextureCache::Completion recordInto(Record& r) {
        return [this, &r](Texture* t) {
            ++r.calls;
            r.texture = t;
            // Once false it stays false, so a single call on another thread shows even if later
            // calls are on the right one.
            r.onMainThread = r.onMainThread && std::this_thread::get_id() == mainThread;
        };
    }

    // The red square of the fixture sheet, drawn over most of the design area of a 32 × 32 view,
    // is red at the view's centre exactly when the picture reached the renderer.
    bool drawsRedSquare(Texture* texture) {
        Scene* scene = runNewScene();
        Sprite* sprite = Sprite::createWithFrame(SpriteFrame::create(texture, Rect(0, 0, 16, 16), false, {}, Size(16, 16)));
        sprite->setPosition(384, 640);
        // 16 units × 40 gives a square of 640 units, placed at the middle (384, 640) of a 768 ×
        // 1280 design area.
        sprite->setScale(40);
        scene->addChild(sprite);
        director().drawScene();
        // Pixel (16, 16) is the centre only in a 32 × 32 view, so callers open one of that size
        // first. Testing green as well as red rules out a white pixel, which would pass on red
        // alone.
        return view->pixel(16, 16).r > 200 && view->pixel(16, 16).g < 50;
    }

    std::thread::id mainThread;
    std::string dir;
};

TEST_F(ResourceTextureTest, EachRequestCompletesOnceOnTheMainThread) {
    open(64, 64);
    struct Case { std::string path; bool found; };
    const Case cases[] = {{dir + "a.png", true}, {dir + "c.jpg", true}, {dir + "missing.png", false}};
    // Sized once and never grown: a reallocation would leave the completions with references to
    // moved records.
    std::vector<Record> records(std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) TextureCache::instance().loadAsync(cases[i].path, recordInto(records[i]));
    // The missing file counts as pending too; its failure is reported through the queue like a
    // success.
    EXPECT_EQ(TextureCache::instance().pending(), 3u);
    for (const Record& r : records) EXPECT_EQ(r.calls, 0);  // never before the queue runs
    finishLoads();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(records[i].calls, 1) << cases[i].path;
        EXPECT_TRUE(records[i].onMainThread) << cases[i].path;
        EXPECT_EQ(records[i].texture != nullptr, cases[i].found) << cases[i].path;
        // For the missing file both sides are null, so this also checks that a failed load leaves
        // no texture in the cache.
        EXPECT_EQ(TextureCache::instance().find(cases[i].path), records[i].texture) << cases[i].path;
    }
    ASSERT_NE(records[0].texture, nullptr);
    ASSERT_NE(records[1].texture, nullptr);
    EXPECT_EQ(records[0].texture->width(), drawtest::kSheetSize);
    EXPECT_NE(view->renderer().upload(records[0].texture), nullptr);
    EXPECT_TRUE(records[0].texture->hasAlpha());
    EXPECT_FALSE(records[1].texture->hasAlpha());  // a JPEG
    // Nothing runs twice later on.
    MainQueue::instance().drain();
    for (const Record& r : records) EXPECT_EQ(r.calls, 1);
}

TEST_F(ResourceTextureTest, SeveralRequestsForOnePathShareOneTexture) {
    std::vector<Record> records(4);
    for (Record& r : records) TextureCache::instance().loadAsync(dir + "b.png", recordInto(r));
    Record other;
    TextureCache::instance().loadAsync(dir + "a.png", recordInto(other));
    finishLoads();
    ASSERT_NE(records[0].texture, nullptr);
    for (const Record& r : records) {
        EXPECT_EQ(r.calls, 1);
        EXPECT_EQ(r.texture, records[0].texture);
    }
    EXPECT_EQ(other.calls, 1);
    EXPECT_NE(other.texture, records[0].texture);
    // Five requests for two paths leave two entries; the count also relies on the cache being
    // empty when the test starts.
    EXPECT_EQ(TextureCache::instance().size(), 2u);
}

TEST_F(ResourceTextureTest, AnAlreadyCachedTextureCompletesThroughTheQueue) {
    Texture* loaded = TextureCache::instance().load(dir + "a.png");
    ASSERT_NE(loaded, nullptr);
    Record r;
    TextureCache::instance().loadAsync(dir + "a.png", recordInto(r));
    EXPECT_EQ(r.calls, 0);
    // A cached texture does not shorten the way: the request is counted as pending and its
    // completion waits for the queue, so callers see the same order of events in both cases.
    EXPECT_EQ(TextureCache::instance().pending(), 1u);
    // Removed meanwhile: the request still gets the texture it found.
    TextureCache::instance().remove(dir + "a.png");
    finishLoads();
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.texture, loaded);
    EXPECT_TRUE(r.onMainThread);
}

TEST_F(ResourceTextureTest, AMissingFileCompletesEveryRequestWithNothing) {
    // A name of its own each run: the warning is written once per text and process.
    static int run = 0;
    // When gtest repeats the test in one process, the names run nowhere-1.png, nowhere-2.png and
    // so on, and each gives a fresh warning text.
    const std::string name = "nowhere-" + std::to_string(++run) + ".png";
    std::vector<Record> records(3);
    for (Record& r : records) TextureCache::instance().loadAsync(dir + name, recordInto(r));
    ::testing::internal::CaptureStderr();
    // The requests went out before the capture began, so the warning is counted only if it is
    // written while the loads are being finished.
    finishLoads();
    const std::string err = ::testing::internal::GetCapturedStderr();
    for (const Record& r : records) {
        EXPECT_EQ(r.calls, 1);
        EXPECT_EQ(r.texture, nullptr);
    }
    int warnings = 0;
    for (std::size_t at = err.find("warning:"); at != std::string::npos; at = err.find("warning:", at + 1)) {
        // Cuts out the one line the warning stands on, so other warnings are not counted. Without
        // a final newline, end is npos and substr simply stops at the end of the text.
        const std::size_t end = err.find('\n', at);
        if (err.substr(at, end - at).find(name) != std::string::npos) ++warnings;
    }
    EXPECT_EQ(warnings, 1);  // one for the three requests
    EXPECT_EQ(TextureCache::instance().find(dir + name), nullptr);
}

TEST_F(ResourceTextureTest, ACompletionMayAskAgainAndTheDirectorFrameRunsIt) {
    Record second;
    int firstCalls = 0;
    TextureCache::instance().loadAsync(dir + "a.png", [&](Texture* t) {
        ++firstCalls;
        EXPECT_NE(t, nullptr);
        // Asks from inside a completion, while the queue is being run, for a path that is cached
        // by now. The new request has to raise pending() before the frame returns, or the loop
        // below would stop too early.
        TextureCache::instance().loadAsync(dir + "a.png", recordInto(second));
    });
    // The director's frame drains the queue like finishLoads does.
    for (int i = 0; i < 10000 && TextureCache::instance().pending() > 0; ++i) {
        director().stepFrame(1.0 / 60);
        // Gives the loader time between frames. The limit of 10000 rounds, at least ten seconds of
        // sleep, turns a lost completion into a failed expectation instead of an endless loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.texture, TextureCache::instance().find(dir + "a.png"));
}

TEST_F(ResourceTextureTest, TexturesAreFoundByPathAndRemovable) {
    EXPECT_EQ(TextureCache::instance().load(dir + "missing.png"), nullptr);
    Texture* a = TextureCache::instance().load(dir + "a.png");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->key(), dir + "a.png");
    EXPECT_TRUE(a->hasPixels());  // never drawn: the pixels wait for the first draw
    EXPECT_EQ(a->height(), drawtest::kSheetSize);
    EXPECT_EQ(TextureCache::instance().load(dir + "a.png"), a);
    EXPECT_EQ(TextureCache::instance().find(dir + "a.png"), a);
    EXPECT_TRUE(TextureCache::instance().remove(dir + "a.png"));
    // The result tells whether there was an entry to remove, so a second removal of the same path
    // gives false.
    EXPECT_FALSE(TextureCache::instance().remove(dir + "a.png"));
    EXPECT_EQ(TextureCache::instance().find(dir + "a.png"), nullptr);
    TextureCache::instance().load(dir + "a.png");
    TextureCache::instance().load(dir + "b.png");
    TextureCache::instance().removeAll();
    EXPECT_EQ(TextureCache::instance().size(), 0u);
}

TEST_F(ResourceTextureTest, APictureLoadedBeforeAnyViewDrawsOnceThereIsOne) {
    director().setDesignResolution(768, 1280);
    // Without a view there is no renderer to take the picture, so it has to stay decoded in memory
    // until the first draw.
    Texture* early = TextureCache::instance().load(dir + "a.png");
    ASSERT_NE(early, nullptr);
    open(32, 32);
    EXPECT_TRUE(drawsRedSquare(early));
    EXPECT_EQ(TextureCache::instance().load(dir + "a.png"), early);  // the same picture, not made again
    Record r;
    TextureCache::instance().loadAsync(dir + "a.png", recordInto(r));
    finishLoads();
    EXPECT_EQ(r.texture, early);
}

TEST_F(ResourceTextureTest, APictureFromAFileLetsItsPixelsGoOnceDrawnAndReadsThemForTheNextView) {
    open(32, 32);
    // The test's own reference keeps the texture valid across both views, whatever the cache or
    // the scenes let go of.
    RefPtr<Texture> a(TextureCache::instance().load(dir + "a.png"));
    ASSERT_TRUE(a->hasPixels());
    EXPECT_TRUE(drawsRedSquare(a.get()));
    EXPECT_FALSE(a->hasPixels());
    // A new view (its renderer knows nothing of the picture) decodes the file again.
    open(32, 32);
    EXPECT_TRUE(drawsRedSquare(a.get()));
    EXPECT_FALSE(a->hasPixels());
    EXPECT_EQ(TextureCache::instance().find(dir + "a.png"), a.get());
}

TEST_F(ResourceTextureTest, APictureMadeInMemoryKeepsItsPixelsForEveryView) {
    open(32, 32);
    // No file stands behind this texture, so pixels dropped after the first draw could not be read
    // again for the second view.
    RefPtr<Texture> t(Texture::createFromSurface(drawtest::makeSheetSurface(), "in-memory"));
    EXPECT_TRUE(drawsRedSquare(t.get()));
    EXPECT_TRUE(t->hasPixels());
    open(32, 32);
    EXPECT_TRUE(drawsRedSquare(t.get()));
}

TEST_F(ResourceTextureTest, APictureWhoseFileIsGoneDrawsNothingOnTheNextView) {
    open(32, 32);
    RefPtr<Texture> a(TextureCache::instance().load(dir + "b.png"));
    EXPECT_TRUE(drawsRedSquare(a.get()));
    // The file goes only after the first draw, when the decoded pixels have been released; before
    // it, the picture could still have been drawn from memory.
    std::filesystem::remove(dir + "b.png");
    open(32, 32);
    EXPECT_FALSE(drawsRedSquare(a.get()));
    EXPECT_EQ(view->renderer().upload(a.get()), nullptr);
}

TEST_F(ResourceTextureTest, TheLoaderStartsAgainAfterShutdown) {
    TextureCache::instance().shutdown();
    Record r;
    TextureCache::instance().loadAsync(dir + "b.png", recordInto(r));
    finishLoads();
    EXPECT_EQ(r.calls, 1);
    EXPECT_NE(r.texture, nullptr);
}

TEST_F(ResourceTextureTest, HeldDecodingTakesRequestsAndDecodesThemOnlyOnceLetGo) {
    TextureCache& cache = TextureCache::instance();
    // Set before the requests are made, or the loader could already have decoded the first one.
    cache.holdDecoding(true);
    Record held, again;
    cache.loadAsync(dir + "a.png", recordInto(held));
    cache.loadAsync(dir + "a.png", recordInto(again));
    // A load at once is not held back.
    EXPECT_NE(cache.load(dir + "c.jpg"), nullptr);
    // The loader has had ample time for one small picture: the queue brings nothing while held.
    for (int i = 0; i < 50; ++i) {
        // Draining in every round delivers anything the loader had wrongly finished; the 50 rounds
        // last at least 100 ms.
        MainQueue::instance().drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(held.calls, 0);
    EXPECT_EQ(cache.pending(), 2u);
    EXPECT_EQ(cache.find(dir + "a.png"), nullptr);

    // Must come before finishLoads, because the two held requests cannot complete until decoding
    // goes on.
    cache.holdDecoding(false);
    finishLoads();
    EXPECT_EQ(held.calls, 1);
    EXPECT_EQ(again.calls, 1);
    ASSERT_NE(held.texture, nullptr);
    EXPECT_EQ(held.texture, again.texture);
    // Later requests go straight on.
    Record later;
    cache.loadAsync(dir + "b.png", recordInto(later));
    finishLoads();
    EXPECT_NE(later.texture, nullptr);
}

// Pictures still on their way (fetched after start, on the web): a request waits for its file,
// a load at once finds nothing yet and does not refuse it, and files are let through in the
// order they were expected.
TEST_F(ResourceTextureTest, ARequestForAPictureOnItsWayCompletesOnceItAndThoseBeforeItHaveCome) {
    TextureCache& cache = TextureCache::instance();
    const std::string first = dir + "a.png", second = dir + "b.png";
    ArrivingFiles::expect({first, second});
    Record r;
    cache.loadAsync(second, recordInto(r));
    // The file is already on disk from SetUp, so only its being listed as expected makes this load
    // give nothing. No refusal is recorded, which is why the same load succeeds at the end of the
    // test.
    EXPECT_EQ(cache.load(first), nullptr);
    EXPECT_FALSE(cache.refusal(first).has_value());
    bool allCame = false;
    ArrivingFiles::whenAllArrived([&] { allCame = true; });

    // The second came first: it waits for the first.
    ArrivingFiles::came(second);
    for (int i = 0; i < 50; ++i) {
        MainQueue::instance().drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(r.calls, 0);
    // A file that came out of turn still counts as arriving until those before it are through.
    EXPECT_TRUE(ArrivingFiles::arriving(second));
    EXPECT_FALSE(allCame);

    // Lets both files through at once, and the all-arrived callback runs within this call, before
    // any queue is drained.
    ArrivingFiles::came(first);
    EXPECT_TRUE(allCame);
    EXPECT_EQ(ArrivingFiles::count(), 0u);
    finishLoads();
    EXPECT_EQ(r.calls, 1);
    EXPECT_NE(r.texture, nullptr);
    EXPECT_TRUE(r.onMainThread);
    EXPECT_NE(cache.load(first), nullptr);
}

TEST_F(ResourceTextureTest, APictureThatNeverCameCompletesWithNothing) {
    const std::string lost = dir + "never-came.png";
    ArrivingFiles::expect({lost});
    Record r;
    TextureCache::instance().loadAsync(lost, recordInto(r));
    // Ends the wait whether or not a file exists. The load then really fails and, unlike one for a
    // file still on its way, leaves a refusal.
    ArrivingFiles::came(lost);  // the fetch failed: the file is not there
    finishLoads();
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.texture, nullptr);
    EXPECT_TRUE(TextureCache::instance().refusal(lost).has_value());
}

TEST_F(ResourceTextureTest, AnimationsKeepTheirFramesAndAreFoundByName) {
    Texture* t = TextureCache::instance().load(dir + "a.png");
    SpriteFrame* f1 = SpriteFrame::create(t, Rect(0, 0, 4, 4), false, {}, Size(4, 4));
    SpriteFrame* f2 = SpriteFrame::create(t, Rect(4, 0, 4, 4), false, {}, Size(4, 4));
    // An empty list, a null frame and a negative delay are each turned down with null.
    EXPECT_EQ(Animation::create({}, 0.1f), nullptr);
    EXPECT_EQ(Animation::create({f1, nullptr}, 0.1f), nullptr);
    EXPECT_EQ(Animation::create({f1}, -1.0f), nullptr);
    Animation* a = Animation::create({f1, f2, f1}, 0.1f);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->frames().size(), 3u);
    // Three frames of 0.1 s give 0.3 s; the tolerance is there because 0.1f is not exact in
    // binary.
    EXPECT_NEAR(a->duration(), 0.3, 1e-6);
    // The refused calls above were given f1 as well, so a count of 3 also shows that they kept no
    // reference to it.
    EXPECT_EQ(f1->referenceCount(), 3u);  // the pool's and twice the animation's
    AnimationCache& cache = AnimationCache::instance();
    cache.add("walk", a);
    // Adding null creates no entry, so the size below stays at 1.
    cache.add("none", nullptr);
    EXPECT_EQ(cache.find("walk"), a);
    EXPECT_EQ(cache.find("none"), nullptr);
    EXPECT_EQ(cache.size(), 1u);
    cache.remove("walk");
    // Removing a name that is no longer there does nothing.
    cache.remove("walk");
    EXPECT_EQ(cache.find("walk"), nullptr);
    cache.add("a", a);
    cache.add("b", a);
    cache.removeAll();
    EXPECT_EQ(cache.size(), 0u);
}

}  // namespace
