// The application object: start-up, leaving and re-entering the app, and the game-scene flag
// through which a game pauses on return.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "app/AppShell.h"
#include "app/ShownScene.h"
#include "core/RunStore.h"
#include "engine/director/Application.h"
#include "game/support/BoardText.h"
#include "game/support/DialogView.h"
#include "game/support/ShellFixture.h"

namespace {

using gametest::ShellTest;

class AppShellTest : public ShellTest {
protected:
    AppShell app;

    // Another settings file of the test's folder becomes the store.
    std::string useStore(const std::string& name) {
        const std::string file = (dataFolder() / name).string();
        EXPECT_TRUE(eng::Settings::instance().open(file));
        return file;
    }
    // Every stored key and value of a settings file, read through a connection of its own.
    static std::map<std::string, std::string> storedIn(const std::string& file) {
        std::map<std::string, std::string> out;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT key, quote(value) FROM settings", -1, &st, nullptr) == SQLITE_OK)
                while (sqlite3_step(st) == SQLITE_ROW)
                    out[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] =
                        reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return out;
    }
    // The pause dialog's home button, pressed as the player presses it; the title screen follows.
    void pressHome() {
        ASSERT_NE(game->openDialog, nullptr);
        eng::MenuItem* back = gametest::dialogButton(game->openDialog, "bt-back");
        ASSERT_NE(back, nullptr);
        gametest::tapOn(back);
        advance(1.0);
        game = nullptr;
    }
    // Back from the background at the next frame: the pause dialog over the level.
    void pauseByReturn() {
        AppShell::is_hide = true;
        frames(1);
        ASSERT_EQ(gametest::dialogShown(game), "pause");
    }
};

using boardtext::twoPairs;
using boardtext::kLastTap;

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

// The launchers name the shown scene by the class of its layer (the web page marks each one).
TEST_F(AppShellTest, TheShownSceneIsNamedByItsLayersClassWithoutItsNamespace) {
    const eng::RefPtr<eng::Scene> loading(SceneLoading::createScene());
    EXPECT_EQ(shownSceneName(*loading), "SceneLoading");
    const eng::RefPtr<eng::Scene> bare(eng::Scene::create());
    EXPECT_EQ(shownSceneName(*bare), "Scene") << "a scene of the engine, with no layer";
    bare->addChild(eng::ColorLayer::create({0, 0, 0, 255}));
    EXPECT_EQ(shownSceneName(*bare), "ColorLayer");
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

// --- closing the app (the window's close, SIGTERM, a page hidden or unloaded) ---

struct CloseCase {
    const char* when;
    std::vector<std::string> rows;
    int target;
    bool waitIntro;
    std::function<void()> reach;  // from the board as built to the moment of closing
    bool boardKept;                            // "conti" after: the board, else the level's outcome
};

TEST_F(AppShellTest, ClosingKeepsTheRunExactlyAsThePauseDialogsHomeButtonDoes) {
    const std::vector<CloseCase> table = {
        {"the board waits for a tap", twoPairs(), 99999, true,
         [this] { tap(0, 0); advance(1.0); pauseByReturn(); }, true},
        {"a turn with moves left", twoPairs(), 99999, true,
         [this] { tap(0, 0); advance(0.2); pauseByReturn(); }, true},
        {"the level's last turn, won", kLastTap, 17, true,
         [this] { tap(0, 0); advance(0.2); pauseByReturn(); }, false},
        {"the level's last turn, failed", kLastTap, 18, true,
         [this] { tap(0, 0); advance(0.2); pauseByReturn(); }, false},
        {"a level that ended under the pause dialog", kLastTap, 17, true,
         [this] { tap(0, 0); pauseByReturn(); advance(2.0); }, false},
        {"the level's banner", twoPairs(), 99999, false, [this] { advance(1.0); pauseByReturn(); }, true},
    };
    int n = 0;
    for (const CloseCase& k : table) {
        SCOPED_TRACE(k.when);
        ++n;
        eng::Director::instance().reset();
        gametest::resetDataHolder();
        const std::string closed = useStore("closed-" + std::to_string(n) + ".db");
        DataHolder::lv_ms = k.target;
        ASSERT_NE(startWith(k.rows, k.waitIntro), nullptr);
        k.reach();
        const RunStore::Run playing = RunStore::current();
        app.saveState();
        EXPECT_EQ(RunStore::current(), playing) << "the scene plays on with the run it had";

        // The same moment, left through the home button instead, into a store of its own.
        const std::string home = useStore("home-" + std::to_string(n) + ".db");
        pressHome();
        const std::map<std::string, std::string> kept = storedIn(closed);
        EXPECT_EQ(kept, storedIn(home));
        ASSERT_EQ(kept.count("conti"), 1u);
        EXPECT_EQ(kept.at("conti"), k.boardKept ? "1" : "0");
    }
}

TEST_F(AppShellTest, ClosingStoresNothingMoreWhereTheRunIsAlreadyKept) {
    const std::vector<std::pair<const char*, std::function<void()>>> table = {
        {"the won dialog", [this] { DataHolder::lv_ms = 17; startWith(kLastTap); tap(0, 0); advance(2.0); }},
        {"the failed dialog", [this] { DataHolder::lv_ms = 18; startWith(kLastTap); tap(0, 0); advance(2.0); }},
        {"on the way out after home",
         [this] {
             startWith(twoPairs());
             pauseByReturn();
             gametest::tapOn(gametest::dialogButton(game->openDialog, "bt-back"));
             frames(2);
         }},
        {"the title screen", [this] { startMenu(); advance(1.0); }},
    };
    for (const auto& [when, reach] : table) {
        SCOPED_TRACE(when);
        eng::Director::instance().reset();
        gametest::resetDataHolder();
        reach();
        storeLog().clear();
        app.saveState();
        EXPECT_TRUE(storeLog().writes().empty()) << ::testing::PrintToString(storeLog().writes());
        game = nullptr;
    }
}

TEST_F(AppShellTest, ALevelThatPlaysOnAfterTheCloseRecordsItsOutcomeOnce) {
    // A page hidden during the level's last turn and shown again: the outcome is stored at once,
    // and again, the same, when the level's own end comes.
    DataHolder::lv_ms = 17;
    ASSERT_NE(startWith(kLastTap), nullptr);
    tap(0, 0);
    advance(0.2);
    pauseByReturn();
    app.saveState();
    eng::Settings& s = eng::Settings::instance();
    EXPECT_EQ(s.getInt("level", -1), 2);
    EXPECT_EQ(s.getInt("score", -1), 17);
    EXPECT_EQ(DataHolder::level, 1) << "the scene still plays level 1";
    EXPECT_EQ(DataHolder::score, 10);

    gametest::tapOn(gametest::dialogButton(game->openDialog, "bt-resume"));
    advance(2.0);
    EXPECT_EQ(gametest::dialogShown(game), "win");
    EXPECT_EQ(s.getInt("level", -1), 2) << "one level won, not two";
    EXPECT_EQ(s.getInt("score", -1), 17) << "the sweep counted once";
    EXPECT_EQ(s.getInt("lv_ms", -1), 67);
    EXPECT_EQ(s.getInt("highscore", -1), 17);
}

}  // namespace
