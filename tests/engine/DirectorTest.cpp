// The director: scene replacement and fades, the frame's order, timers, the loop, links, letterbox.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <string>
#include <vector>

#include "engine/actions/Actions.h"
#include "engine/base/MainQueue.h"
#include "engine/director/Application.h"
#include "engine/drawing/View.h"
#include "support/EngineFixture.h"

namespace {

using namespace eng;
using enginetest::EngineTest;

// A scene that counts its hooks and frames and tells when it is gone.
class CountingScene : public Scene {
public:
    // The scene is returned autoreleased: a test that reads it after the director has dropped it
    // must hold a RefPtr. The flag must outlive the scene, because the destructor writes through
    // it.
    static CountingScene* create(bool* destroyed = nullptr) {
        auto* s = new (std::nothrow) CountingScene();
        if (!s) return nullptr;
        s->init();
        s->destroyed_ = destroyed;
        s->scheduleUpdate();
        s->autorelease();
        return s;
    }
    void onEnter() override {
        Scene::onEnter();
        ++enters;
        // The scheduler's frame number ties the hook to a tick, so tests can check when the scene
        // came in and not only that it did.
        enteredAt = Director::instance().scheduler().frame();
    }
    void onExit() override {
        Scene::onExit();
        ++exits;
        exitedAt = Director::instance().scheduler().frame();
    }
    void update(float) override { ++updates; }
    int enters = 0, exits = 0, updates = 0;
    unsigned long long enteredAt = 0, exitedAt = 0;

protected:
    // With constructor and destructor protected, a test can neither put a scene on the stack nor
    // delete it; it goes when its last reference does.
    CountingScene() = default;
    ~CountingScene() override {
        if (destroyed_) *destroyed_ = true;
    }

private:
    bool* destroyed_ = nullptr;
};

class DirectorTest : public EngineTest {};

// --- running and replacing ---

TEST_F(DirectorTest, RunSceneEntersAtOnce) {
    CountingScene* s = CountingScene::create();
    director().runScene(s);
    // No frame has been stepped yet, so everything checked here was done by runScene itself,
    // including sizing the scene to the 768 × 1280 design area.
    EXPECT_EQ(director().runningScene(), s);
    EXPECT_TRUE(s->isRunning());
    EXPECT_EQ(s->enters, 1);
    EXPECT_EQ(s->contentSize(), Size(768, 1280));
    EXPECT_EQ(s->anchorPoint(), Vec2(0, 0));
}

TEST_F(DirectorTest, ReplaceSceneSwapsAtTheStartOfTheNextFrame) {
    bool oldGone = false;
    CountingScene* oldScene = CountingScene::create(&oldGone);
    director().runScene(oldScene);
    Node* mover = Node::create();
    oldScene->addChild(mover);
    Action* move = mover->runAction(MoveBy::create(10, {100, 0}));
    // The action would go with the old scene's node; this reference keeps it readable after the
    // swap, for the isStopped check.
    RefPtr<Action> keepMove(move);
    director().stepFrame(1.0 / 60);

    CountingScene* newScene = CountingScene::create();
    director().replaceScene(newScene);
    // replaceScene only notes the request; the old scene stays until a frame begins.
    EXPECT_EQ(director().runningScene(), oldScene);
    Scene* seenByTask = nullptr;
    // The task looks at the running scene from within the frame, which a check after stepFrame
    // could not do.
    MainQueue::instance().post([&] { seenByTask = director().runningScene(); });
    director().stepFrame(1.0 / 60);
    // The swap comes first in the frame, before the queued tasks.
    EXPECT_EQ(seenByTask, newScene);
    EXPECT_EQ(director().runningScene(), newScene);
    // No RefPtr holds the old scene, so the swap destroys it, and oldScene must not be used from
    // here on.
    EXPECT_TRUE(oldGone);
    EXPECT_TRUE(move->isStopped());
    EXPECT_EQ(newScene->enters, 1);
    // As the swap opens the frame, the new scene already gets its update in the frame it enters.
    EXPECT_EQ(newScene->updates, 1);
}

TEST_F(DirectorTest, FadeKeepsTheOldSceneUntilTheMidpointAndBlocksTouchesThroughout) {
    CountingScene* oldScene = CountingScene::create();
    director().runScene(oldScene);
    // Both scenes are held so that their counters can still be read once the director has let go
    // of them.
    RefPtr<CountingScene> keepOld(oldScene);
    CountingScene* newScene = CountingScene::create();
    RefPtr<CountingScene> keepNew(newScene);
    int touches = 0;
    // Each scene gets its own listener on the same counter, so a touch that reached either one
    // would show. Returning false leaves the touch unclaimed.
    for (Scene* s : {static_cast<Scene*>(oldScene), static_cast<Scene*>(newScene)}) {
        TouchListener* l = TouchListener::create();
        l->onBegan = [&](Touch*) {
            ++touches;
            return false;
        };
        director().input().addTouchListener(l, s);
    }
    director().replaceScene(newScene, 0.5f, Color3B::black());
    EXPECT_TRUE(director().isInTransition());

    // 0.24 s holds 14.4 frames, so 14 whole ones run and the fade stops one short of its midpoint.
    EXPECT_EQ(frames(0.24), 14);
    EXPECT_EQ(director().runningScene(), oldScene);
    EXPECT_TRUE(oldScene->isRunning());
    EXPECT_EQ(oldScene->updates, 14);
    EXPECT_EQ(newScene->enters, 0);
    director().input().touchBegan(0, {10, 10});
    EXPECT_EQ(touches, 0);

    frames(1.0 / 60);  // 0.25 s: the midpoint
    EXPECT_EQ(director().runningScene(), newScene);
    EXPECT_EQ(oldScene->exits, 1);
    EXPECT_EQ(oldScene->exitedAt, 15u);
    // At the midpoint the old scene still gets its update for frame 15 before it leaves, unlike a
    // plain replacement, where the swap comes first. The new scene's updates start with frame 16.
    EXPECT_EQ(oldScene->updates, 15);
    EXPECT_EQ(newScene->enters, 1);
    EXPECT_EQ(newScene->enteredAt, 15u);

    // Another 14 frames lead to frame 29, the last one before the fade ends, where touches must
    // still be blocked.
    frames(0.25 - 1.0 / 60);
    director().input().touchBegan(1, {10, 10});
    EXPECT_EQ(touches, 0);
    EXPECT_TRUE(director().isInTransition());
    frames(1.0 / 60);  // 0.5 s: over
    EXPECT_FALSE(director().isInTransition());
    // Frames 16 to 30 make 15 updates.
    EXPECT_EQ(newScene->updates, 15);
    director().input().touchBegan(2, {10, 10});
    // One and not two: the old scene's listener stays silent although keepOld still holds that
    // scene.
    EXPECT_EQ(touches, 1);
}

TEST_F(DirectorTest, DuringAFadeTheNewestRequestWins) {
    director().runScene(CountingScene::create());
    bool bGone = false;
    CountingScene* b = CountingScene::create(&bGone);
    CountingScene* c = CountingScene::create();
    CountingScene* d = CountingScene::create();
    // c and d reach the director only after frames have run, so the test holds them itself; b is
    // left unheld so that its destruction can be seen.
    RefPtr<CountingScene> keepC(c), keepD(d);
    director().replaceScene(b, 0.5f, Color3B::white());
    frames(0.1);
    // In the first half a newer request takes the place of the scene that was to come.
    director().replaceScene(c, 0.5f, Color3B::white());
    // 0.1 + 0.15 = 0.25 s, the midpoint of the first fade: the newer request took over the running
    // fade and did not restart its clock.
    frames(0.15);
    EXPECT_EQ(director().runningScene(), c);
    EXPECT_TRUE(bGone);
    // In the second half it waits for the fade to end, then comes at the next frame.
    director().replaceScene(d);
    // At 0.45 s the fade is still on, so d has to wait; the 0.05 s below completes it, and one
    // more frame brings d in.
    frames(0.2);
    EXPECT_EQ(director().runningScene(), c);
    frames(0.05);
    EXPECT_FALSE(director().isInTransition());
    frames(1.0 / 60);
    EXPECT_EQ(director().runningScene(), d);
    EXPECT_EQ(c->exits, 1);
}

TEST_F(DirectorTest, ResetExitsTheSceneAndDropsListenersAndTheClock) {
    CountingScene* s = CountingScene::create();
    RefPtr<CountingScene> keep(s);
    director().runScene(s);
    director().input().addTouchListener(TouchListener::create(), s);
    // Runs 30 frames first, so that the clock and the frame number have something to lose in the
    // reset.
    frames(0.5);
    director().reset();
    EXPECT_EQ(director().runningScene(), nullptr);
    EXPECT_EQ(s->exits, 1);
    EXPECT_EQ(director().input().touchListenerCount(), 0u);
    EXPECT_EQ(director().time(), 0.0);
    EXPECT_EQ(director().scheduler().frame(), 0u);
}

// --- the frame: hooks and timers ---

TEST_F(DirectorTest, PerFrameHookThenTimersThenActionsEachFrame) {
    Scene* scene = runNewScene();
    enginetest::Probe* p = enginetest::Probe::create("p");
    scene->addChild(p);
    std::vector<std::string> log;
    p->onUpdate = [&](float) { log.push_back("update"); };
    p->scheduleUpdate();
    p->scheduleOnce([&] { log.push_back("timer"); }, 0, "now");
    p->runAction(CallBack::create([&] { log.push_back("action"); }));
    frames(1.0 / 60);
    // Compared after a single frame, because the longer run below adds 30 more "update" entries.
    EXPECT_EQ(log, (std::vector<std::string>{"update", "timer", "action"}));
    frames(0.5);
    // 1 frame before and 30 in the half second make 31.
    EXPECT_EQ(p->updates, 31);
}

TEST_F(DirectorTest, ScheduleOnceFiresOnceAtItsDelay) {
    Scene* scene = runNewScene();
    std::vector<unsigned long long> fired;
    // The thousands tell which callback fired and the rest is the frame: 2006 is the second "b" at
    // frame 6 (0.1 × 60), and 30 is "a" at 0.5 × 60.
    scene->scheduleOnce([&] { fired.push_back(frameNumber()); }, 0.5f, "a");
    scene->scheduleOnce([&] { fired.push_back(1000 + frameNumber()); }, 0.25f, "b");
    scene->scheduleOnce([&] { fired.push_back(2000 + frameNumber()); }, 0.1f, "b");  // replaces b
    scene->scheduleOnce([&] { fired.push_back(3000); }, 0.2f, "c");
    scene->unschedule("c");
    // Running well past the longest delay would expose a second firing, the replaced "b" (1000 and
    // up) or the cancelled "c" (3000).
    frames(2.0);
    EXPECT_EQ(fired, (std::vector<unsigned long long>{2006, 30}));
}

TEST_F(DirectorTest, WorkStartedInsideATickFirstRunsInTheNextOne) {
    Scene* scene = runNewScene();
    std::vector<unsigned long long> fired;
    scene->scheduleOnce(
        [&] {
            fired.push_back(frameNumber());
            // A delay of 0 still means the next tick. If it ran in the current one, a callback
            // that schedules itself again this way would never let the tick end.
            scene->scheduleOnce([&] { fired.push_back(frameNumber()); }, 0, "inner");
        },
        0, "outer");
    frames(0.1);
    EXPECT_EQ(fired, (std::vector<unsigned long long>{1, 2}));
}

// --- loop, end, links ---

TEST_F(DirectorTest, AStoppedLoopRunsNoFrames) {
    Scene* scene = runNewScene();
    Node* n = Node::create();
    scene->addChild(n);
    n->runAction(MoveBy::create(1, {60, 0}));
    director().stopLoop();
    EXPECT_FALSE(director().isLoopRunning());
    // frames returns how many frames really ran, here none, although half a second was asked for.
    EXPECT_EQ(frames(0.5), 0);
    EXPECT_EQ(n->position(), Vec2(0, 0));
    director().startLoop();
    EXPECT_TRUE(director().isLoopRunning());
    EXPECT_EQ(frames(0.5), 30);
    // 60 units in 1 s give 30 after 0.5 s. The half second spent stopped is not made up, or the
    // move would be complete at 60.
    EXPECT_NEAR(n->position().x, 30, 1e-3);
    EXPECT_FALSE(director().endRequested());
    director().end();
    EXPECT_TRUE(director().endRequested());
}

TEST_F(DirectorTest, OpenUrlHandsOnlyWebLinksToTheOpener) {
    std::vector<std::string> opened;
    director().setUrlOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    struct Case { const char* url; bool accepted; };
    const Case cases[] = {
        {"https://example.com/quillory", true}, {"http://127.0.0.1:8080/x?y=1", true},
        {"HTTPS://EXAMPLE.COM", true},          {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},         {"", false},
        {"http://", false},                     {"ftp://example.com", false},
        {" https://example.com", false},        {"https://exa\nmple.com", false},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        EXPECT_EQ(director().openURL(c.url), c.accepted) << c.url;
        if (c.accepted) expected.push_back(c.url);
    }
    // Comparing the whole list checks order and spelling too: the link in capitals must arrive
    // exactly as written, and the refused ones must not reach the opener at all.
    EXPECT_EQ(opened, expected);
}

// The desktop's own opener: the browser it starts gets the link and none of the game's files.
TEST_F(DirectorTest, TheSystemOpenerHandsTheLinkOverWithoutTheGamesOpenFiles) {
    namespace fs = std::filesystem;
    // The process id keeps test runs that go on at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("quillory-opener-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path seen = dir / "seen";
    {
        // A stand-in browser: notes the link and every file it holds open, by name.
        std::ofstream script(dir / "xdg-open");
        // The list is written to a .part file and renamed once complete, because the test waits
        // for the final name and must not read half a list.
        script << "#!/bin/sh\n"
               << "{ echo \"$1\"; for fd in /proc/$$/fd/*; do readlink \"$fd\"; done; } > '" << seen.string() << ".part'\n"
               << "mv '" << seen.string() << ".part' '" << seen.string() << "'\n";
    }
    // A file made through ofstream is not executable, and the opener could not start it.
    fs::permissions(dir / "xdg-open", fs::perms::owner_all);
    const fs::path held = dir / "held-by-the-game";
    // Without O_CLOEXEC this descriptor would pass into a started program, so its absence from the
    // list shows that the opener keeps it back.
    const int fd = ::open(held.c_str(), O_CREAT | O_WRONLY, 0600);  // inheritable on purpose
    ASSERT_GE(fd, 0);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir.string() + ":" + path).c_str(), 1);
    // A null opener selects the built-in one, which this test is about.
    director().setUrlOpener(nullptr);
    // The result is only stored here, so that PATH is restored and the descriptor closed before an
    // ASSERT can leave the test.
    const bool handed = director().openURL("https://example.com/top?me=1");
    ::setenv("PATH", path.c_str(), 1);
    ::close(fd);
    ASSERT_TRUE(handed);
    // The script is a separate process and may finish after openURL returns, so this waits up to
    // 500 × 10 ms = 5 s for its list.
    for (int i = 0; i < 500 && !fs::exists(seen); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(seen);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_FALSE(lines.empty()) << "the opener never ran";
    EXPECT_EQ(lines.front(), "https://example.com/top?me=1");
    EXPECT_GE(lines.size(), 2u);  // it does list what it holds (its script, its output)
    for (const std::string& name : lines) EXPECT_EQ(name.find("held-by-the-game"), std::string::npos) << name;
    fs::remove_all(dir);
}

// --- letterbox ---

class FixedView : public View {
public:
    // A view with a size and nothing to draw with: it does not override the renderer, which is why
    // the director reports none below.
    explicit FixedView(Size s) : size_(s) {}
    Size pixelSize() const override { return size_; }
    void present() override {}

private:
    Size size_;
};

TEST_F(DirectorTest, ShowAllLetterboxMapsPixelsToDesignUnits) {
    struct Case {
        Size view;
        Rect viewport;
        float scale;
        Vec2 pixel, design;
    };
    // A 1000 × 1000 view takes the smaller ratio, 1000 / 1280 = 0.78125; the width becomes 768 ×
    // 0.78125 = 600, with (1000 - 600) / 2 = 200 left over on each side. Pixel (800, 1000) gives x
    // = (800 - 200) / 0.78125 = 768 and y = 1280 - 1000 / 0.78125 = 0, since pixels count down
    // from the top and design units up from the bottom.
    const Case cases[] = {
        {{768, 1280}, {0, 0, 768, 1280}, 1, {0, 0}, {0, 1280}},
        {{1000, 1000}, {200, 0, 600, 1000}, 0.78125f, {500, 500}, {384, 640}},
        {{1000, 1000}, {200, 0, 600, 1000}, 0.78125f, {800, 1000}, {768, 0}},
        {{768, 2560}, {0, 640, 768, 1280}, 1, {0, 640}, {0, 1280}},
        {{1536, 1280}, {384, 0, 768, 1280}, 1, {384, 1280}, {0, 0}},
        {{384, 640}, {0, 0, 384, 640}, 0.5f, {192, 0}, {384, 1280}},
    };
    for (const Case& c : cases) {
        FixedView view(c.view);
        director().setView(&view);
        EXPECT_EQ(director().renderer(), nullptr);
        EXPECT_FLOAT_EQ(director().pixelsPerUnit(), c.scale);
        EXPECT_EQ(director().viewportInPixels(), c.viewport);
        const Vec2 d = director().pixelToDesign(c.pixel);
        EXPECT_NEAR(d.x, c.design.x, 1e-3);
        EXPECT_NEAR(d.y, c.design.y, 1e-3);
        director().stepFrame(1.0 / 60);  // a view without a renderer draws nothing
        // The view lives only for this round, so the director must drop it before the body ends.
        director().setView(nullptr);
    }
    // Without a view the design area is the view.
    EXPECT_EQ(director().viewportInPixels(), Rect(0, 0, 768, 1280));
    // Pixels and units are then the same size and only y is turned over: 1280 - 1280 = 0.
    EXPECT_EQ(director().pixelToDesign({0, 1280}), Vec2(0, 0));
}

// --- the application object ---

class TestApp : public Application {
public:
    bool start() override { return true; }
    void background() override {}
    void foreground() override {}
    // Changes the depth alone, so that the test can see the stencil keep its default of 8.
    void surfaceAttributes(SurfaceAttributes& a) override { a.depth = 16; }
};

TEST(ApplicationTest, TheLiveApplicationIsTheInstanceAndAsksForItsSurface) {
    EXPECT_EQ(Application::instance(), nullptr);
    // With no application alive the default depth of 24 is what is asked for.
    EXPECT_EQ(Application::requestedSurface().depth, 24);
    {
        // The inner block bounds the object's life: constructing it makes it the instance, and
        // leaving the block clears that again.
        TestApp app;
        EXPECT_EQ(Application::instance(), &app);
        EXPECT_EQ(Application::requestedSurface().depth, 16);
        EXPECT_EQ(Application::requestedSurface().stencil, 8);
    }
    EXPECT_EQ(Application::instance(), nullptr);
}

}  // namespace
