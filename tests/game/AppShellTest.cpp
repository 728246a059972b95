// The application object: start-up, leaving and re-entering the app, and the game-scene flag
// through which a game pauses on return.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/AppShell.h"
#include "engine/director/Application.h"
#include "game/support/ShellFixture.h"

namespace {

using gametest::ShellTest;

class AppShellTest : public ShellTest {
protected:
    AppShell app;
};

TEST_F(AppShellTest, StartKeepsTheViewSetsTheDesignAreaAndFrameRateAndShowsTheLoadingScreen) {
    eng::Director& d = eng::Director::instance();
    d.setView(view().get());
    d.setDesignResolution(320, 480);
    d.setFrameInterval(1.0 / 30.0);

    EXPECT_TRUE(app.start());

    EXPECT_EQ(d.view(), view().get()) << "the view the platform made stays in use";
    EXPECT_EQ(d.designSize(), eng::Size(768, 1280));
    EXPECT_FLOAT_EQ(static_cast<float>(d.frameInterval()), 1.0f / 60.0f);
    // The portrait design area fills the view's height here: the view has the design's shape.
    EXPECT_FLOAT_EQ(d.pixelsPerUnit(), 1.0f);
    EXPECT_NE(running<SceneLoading>(), nullptr);
}

TEST_F(AppShellTest, TheSurfaceAsksForFullColourDepthAndStencil) {
    eng::SurfaceAttributes asked;
    asked.red = asked.green = asked.blue = asked.alpha = asked.depth = asked.stencil = 0;
    app.surfaceAttributes(asked);
    EXPECT_EQ(asked.red, 8);
    EXPECT_EQ(asked.green, 8);
    EXPECT_EQ(asked.blue, 8);
    EXPECT_EQ(asked.alpha, 8);
    EXPECT_EQ(asked.depth, 24);
    EXPECT_EQ(asked.stencil, 8);
}

TEST_F(AppShellTest, ASecondStartUpReplacesTheApplicationObject) {
    AppShell* first = appInit(nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(eng::Application::instance(), first);
    AppShell* second = appInit(nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(eng::Application::instance(), second) << "the engine drives the newest object";
}

// Where the player leaves the app, and what the return finds.
struct LeaveCase {
    const char* where;
    bool inGame;
    bool pausedOnReturn;
};

TEST_F(AppShellTest, LeavingStopsTheLoopAndEffectsAndMarksOnlyAGameForThePause) {
    const LeaveCase cases[] = {
        {"title screen", false, false},
        {"game", true, true},
    };
    for (const LeaveCase& c : cases) {
        SCOPED_TRACE(c.where);
        eng::Director::instance().reset();
        eng::AutoreleasePool::instance().drain();
        AppShell::is_hide = false;
        if (c.inGame) ASSERT_NE(start(), nullptr);
        else ASSERT_NE(startMenu(), nullptr);
        eng::AudioEngine::instance().clearRecord();

        app.background();
        EXPECT_FALSE(eng::Director::instance().isLoopRunning());
        EXPECT_EQ(audioOps("stopAllEffects").size(), 1u);
        EXPECT_TRUE(audioOps("pauseMusic").empty()) << "the music is left alone";
        EXPECT_EQ(AppShell::is_hide, c.pausedOnReturn);
        EXPECT_EQ(eng::Director::instance().advance(1.0), 0) << "no frames while in the background";

        app.foreground();
        EXPECT_TRUE(eng::Director::instance().isLoopRunning());
        frames(1);
        if (c.inGame) {
            EXPECT_EQ(game->turn.dialog(), DialogKind::Pause) << "the game is paused";
            EXPECT_FALSE(AppShell::is_hide);
        }
    }
}

TEST_F(AppShellTest, ComingBackResumesTheMusicOnlyWhileMusicIsOn) {
    for (bool musicOn : {true, false}) {
        SCOPED_TRACE(musicOn ? "music on" : "music off");
        AudioManager::MUSIC_ENABLE = true;
        AudioManager::playMusic("raw/mu-common.mp3", 1.0f, true);
        AudioManager::pauseMusic(false);
        AudioManager::MUSIC_ENABLE = musicOn;
        eng::AudioEngine::instance().clearRecord();
        app.background();
        app.foreground();
        EXPECT_EQ(audioOps("resumeMusic").size(), musicOn ? 1u : 0u);
        EXPECT_TRUE(audioOps("playMusic").empty());
    }
}

TEST_F(AppShellTest, AGameThatReplacedAnotherStillCountsAsAGame) {
    // Next level and replay replace one game scene by a new one through the fade; the old one
    // goes at the fade's midpoint, after the new one was made.
    ASSERT_NE(start(), nullptr);
    eng::Director::instance().replaceScene(SceneGame::createScene(), 0.5f, eng::Color3B::white());
    advance(1.0);
    ASSERT_FALSE(eng::Director::instance().isInTransition());
    SceneGame* next = running<SceneGame>();
    ASSERT_NE(next, nullptr);
    ASSERT_NE(next, game);
    game = next;
    EXPECT_TRUE(AppShell::is_in_game);

    app.background();
    EXPECT_TRUE(AppShell::is_hide);
    app.foreground();
    frames(1);
    EXPECT_EQ(game->turn.dialog(), DialogKind::Pause) << "the return pauses the new game";

    // Back on the title screen no game scene is left.
    eng::Director::instance().replaceScene(SceneMenu::createScene());
    frames(2);
    game = nullptr;
    EXPECT_FALSE(AppShell::is_in_game);
}

}  // namespace
