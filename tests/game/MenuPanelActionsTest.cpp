// What the title screen's panels do: the exit panel's OK and promoted game, the rate panel's
// rate, share and exit, and the settings panel's sound and music switches.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/GameSettings.h"
#include "core/DataHolder.h"
#include "dialogs/DialogConfirm.h"
#include "engine/resources/SpriteFrame.h"
#include "engine/resources/Texture.h"
#include "game/support/MenuPanelFixture.h"

namespace {

// Opens the title screen's panels by the settings button or the back key, presses what is on them,
// and compares the results with several records: audio calls, store writes, host calls and opened
// pages. The helpers let a panel finish its half-second slide before anything is pressed on it,
// and close it fully before the next one opens. The records keep growing as the game runs, so the
// tests clear them just before the press they judge. The rating counter and the sound and music
// flags are static, so what one step leaves is where the next one begins.
class MenuPanelActionsTest : public gametest::MenuPanelTest {
protected:
    // Six is the lowest counter for which the back key picks the rate panel; at five it would
    // still open the exit panel. Opening it also sets the counter back to 0 and stores that.
    void openRatePanel() {
        DataHolder::rate = 6;
        backKey();
        advance(0.5);
    }
    void openSettings() {
        press("bt-setting");
        advance(0.5);
    }
    // The wait covers the slide out. Until it ends the old panel is still open, and a back key or
    // a title screen button would do nothing.
    void closePanel() {
        tapBeside();
        advance(0.5);
    }
    // The promoted game the exit panel shows, 1 to 4, from its picture; 0 when none of them.
    int promotedShown() const {
        // With no panel open the answer is 0, the same as for a picture that is none of the four.
        if (!menu->openDialog) return 0;
        for (eng::Node* n : menu->openDialog->menu->children()) {
            auto* b = dynamic_cast<eng::MenuButton*>(n);
            const eng::SpriteFrame* f = b ? b->normalImage()->frame() : nullptr;
            // Textures are compared by identity with the cached one for each slot's file. A child
            // that is no button, or a button without a frame, leaves f null and the loop is passed
            // over.
            for (int slot = 1; slot <= 4 && f; ++slot)
                if (f->texture() == eng::TextureCache::instance().find("drawable/games/game-" + std::to_string(slot) + ".png"))
                    return slot;
        }
        return 0;
    }
    // Takes the first child of the panel's menu that is not the OK button. A panel must be open,
    // as openDialog is used unchecked.
    eng::MenuItem* thumbnail() const {
        for (eng::Node* n : menu->openDialog->menu->children())
            if (n->name() != "bt-ok") return dynamic_cast<eng::MenuItem*>(n);
        return nullptr;
    }
    // The switch is looked up by its "on" name whichever side it shows: after one tap, asking for
    // bt-sound-o answers bt-sound-f. An empty string means no such switch was found.
    std::string switchShows(const char* onFrame) const {
        auto* t = dynamic_cast<eng::MenuToggle*>(panelButton(onFrame));
        return t && t->selectedItem() ? t->selectedItem()->name() : "";
    }
    static const std::string kClick;
};

const std::string MenuPanelActionsTest::kClick = "raw/so-button.mp3";

TEST_F(MenuPanelActionsTest, OkOnTheExitPanelAndExitOnTheRatePanelEndTheGameRightAfterTheirClick) {
    struct Case {
        const char* panel;
        const char* button;
    };
    for (const Case& k : {Case{"exit", "bt-ok"}, Case{"rate", "bt-exit"}}) {
        SCOPED_TRACE(k.panel);
        ASSERT_NE(readyMenu(), nullptr);
        if (std::string(k.panel) == "rate") openRatePanel();
        else openExitPanel();
        ASSERT_EQ(panelShown(), k.panel);
        forget();
        ASSERT_FALSE(eng::Director::instance().endRequested());
        pressOnPanel(k.button);
        EXPECT_TRUE(eng::Director::instance().endRequested());
        // The whole audio record is read here, not just the effects, so a music call made while
        // ending the game would fail the count too.
        const auto& rec = eng::AudioEngine::instance().record();
        ASSERT_EQ(rec.size(), 1u) << "the click and nothing else";
        EXPECT_EQ(rec[0].op, "playEffect");
        EXPECT_EQ(rec[0].file, kClick);
        EXPECT_FLOAT_EQ(rec[0].volume, 1.0f);
        EXPECT_FALSE(rec[0].loop);
        // The request to end would otherwise still stand for the second case, which first asserts
        // that there is none.
        eng::Director::instance().reset();
        eng::Director::instance().startLoop();
    }
}

TEST_F(MenuPanelActionsTest, TheExitPanelPromotesAGameDrawnAfreshEachTimeAndItsPictureOpensThatGamesPage) {
    // The four games with the pages and labels of the promotion table.
    const std::vector<std::pair<std::string, std::string>> games = {
        {PROMO_URL_1, "Ka"}, {PROMO_URL_2, "Kb"}, {PROMO_URL_3, "Kc"}, {PROMO_URL_4, "Kd"}};
    ASSERT_NE(readyMenu(), nullptr);
    std::set<int> seen;
    // No slot is 0, so the first opening counts as a change. With four equally likely games, about
    // 1 + 79 * 3/4 = 60 changes are expected, well above the 30 asked for below.
    int changes = 0, last = 0;
    // Eighty draws all but surely show each of the four and change most of the time.
    for (int opening = 0; opening < 80; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening));
        openExitPanel();
        const int slot = promotedShown();
        // A slot of 0 must stop the test here, since slot - 1 is the index into the table of games
        // below.
        ASSERT_GE(slot, 1);
        seen.insert(slot);
        changes += slot != last;
        last = slot;
        if (opening < 8) {
            // Tapped twice: its page twice, traced twice, the click each time; the panel stays.
            forget();
            opened.clear();
            gametest::tapOn(thumbnail());
            gametest::tapOn(thumbnail());
            const auto& [page, label] = games[static_cast<std::size_t>(slot - 1)];
            EXPECT_EQ(opened, (std::vector<std::string>{page, page}));
            EXPECT_EQ(hostCalls(), (std::vector<std::string>{"traceGameClick|" + label, "traceGameClick|" + label}));
            EXPECT_EQ(effectsPlayed(), (std::vector<std::string>{kClick, kClick}));
            advance(1.0);
            EXPECT_EQ(panelShown(), "exit");
        }
        closePanel();
    }
    EXPECT_EQ(seen, (std::set<int>{1, 2, 3, 4}));
    EXPECT_GT(changes, 30) << "a new draw at each opening";
}

TEST_F(MenuPanelActionsTest, RateOpensTheStorePageAndStopsThePromptsForGoodWhileThePanelStays) {
    ASSERT_NE(readyMenu(), nullptr);
    openRatePanel();
    ASSERT_EQ(panelShown(), "rate");
    forget();
    opened.clear();
    // Opening the panel has already written save_rate=0; cleared here, the log holds just what the
    // press writes.
    storeLog().clear();
    pressOnPanel("bt-rate");
    EXPECT_EQ(effectsPlayed(), std::vector<std::string>{kClick});
    EXPECT_EQ(opened, std::vector<std::string>{STORE_URL});
    EXPECT_EQ(DataHolder::rate, -1);
    EXPECT_EQ(storeLog().writes(), std::vector<std::string>{"save_rate=-1"});
    advance(1.0);
    EXPECT_EQ(panelShown(), "rate") << "back from the store, the panel is still there";

    closePanel();
    // A counter of -1 is not above five, so each back key falls through to the exit panel and
    // leaves the counter as it is.
    for (int i = 0; i < 3; ++i) {
        backKey();
        EXPECT_EQ(panelShown(), "exit");
        advance(0.5);
        closePanel();
    }
    EXPECT_EQ(DataHolder::rate, -1);
}

TEST_F(MenuPanelActionsTest, ShareOnTheRatePanelSharesTheBestScoreWithTheStorePage) {
    // The score is given to the store alone and before the title screen is made, so the 250 in the
    // shared text has to come from there.
    store().setInt("highscore", 250);
    ASSERT_NE(readyMenu(), nullptr);
    openRatePanel();
    forget();
    pressOnPanel("bt-share");
    EXPECT_EQ(effectsPlayed(), std::vector<std::string>{kClick});
    EXPECT_EQ(hostCalls(), std::vector<std::string>{std::string("share|Can you beat me with 250 score ?|") + STORE_URL});
    advance(1.0);
    EXPECT_EQ(panelShown(), "rate");
    EXPECT_FALSE(eng::Director::instance().endRequested());
}

// The click follows the flag as it stood before the tap. Going off, sound is still on and the
// click plays; coming on, it is still off and nothing is heard.
TEST_F(MenuPanelActionsTest, TheSoundSwitchIsHeardGoingOffButNotComingOnAndIsStoredAtEachTap) {
    ASSERT_NE(readyMenu(), nullptr);
    openSettings();
    ASSERT_EQ(switchShows("bt-sound-o"), "bt-sound-o");
    struct Step {
        std::vector<std::string> heard;
        bool soundAfter;
        const char* shows;
        const char* write;
    };
    const Step steps[] = {
        {{kClick}, false, "bt-sound-f", "sound=0"},
        {{}, true, "bt-sound-o", "sound=1"},
        {{kClick}, false, "bt-sound-f", "sound=0"},
    };
    // The steps run on one open panel, each starting from the state the last one left: on to off,
    // off to on, on to off.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.write);
        forget();
        storeLog().clear();
        pressOnPanel("bt-sound-o");
        EXPECT_EQ(effectsPlayed(), s.heard);
        EXPECT_EQ(AudioManager::SOUND_ENABLE, s.soundAfter);
        EXPECT_EQ(switchShows("bt-sound-o"), s.shows);
        EXPECT_EQ(storeLog().writes(), std::vector<std::string>{s.write});
    }
    // The music went on undisturbed.
    EXPECT_EQ(audioOps("pauseMusic"), std::vector<std::string>{});
    EXPECT_TRUE(AudioManager::MUSIC_ENABLE);
}

// The two settings as stored before the title screen is made, which decide how the switches stand
// when the panel opens.
struct MusicCase {
    const char* what;
    bool soundStored, musicStored;
};

TEST_F(MenuPanelActionsTest, TheMusicSwitchPausesTheMusicOrStartsTheMenuMusicAgainAndIsStoredAtEachTap) {
    const MusicCase table[] = {
        {"sound and music on", true, true},
        {"sound off, music on", false, true},
        {"sound on, music off", true, false},
        {"sound and music off", false, false},
    };
    for (const MusicCase& k : table) {
        SCOPED_TRACE(k.what);
        store().setBool("sound", k.soundStored);
        store().setBool("music", k.musicStored);
        ASSERT_NE(readyMenu(), nullptr);
        openSettings();
        // Follows the state the switch should have, flipped at each tap. Two taps take every row
        // through both a pause and a restart: with music stored off, the first tap writes music=1
        // and the second music=0.
        bool music = k.musicStored;
        for (int tap = 0; tap < 2; ++tap) {
            SCOPED_TRACE("tap " + std::to_string(tap + 1));
            forget();
            storeLog().clear();
            pressOnPanel("bt-music-o");
            music = !music;
            EXPECT_EQ(AudioManager::MUSIC_ENABLE, music);
            EXPECT_EQ(switchShows("bt-music-o"), music ? "bt-music-o" : "bt-music-f");
            EXPECT_EQ(storeLog().writes(), std::vector<std::string>{music ? "music=1" : "music=0"});
            // The click only while sound is on, whatever the music does.
            EXPECT_EQ(effectsPlayed(), k.soundStored ? std::vector<std::string>{kClick} : std::vector<std::string>{});
            if (music) {
                // The menu music from its start, looping, at full volume.
                const auto& rec = eng::AudioEngine::instance().record();
                std::vector<std::string> ops;
                // Clicks are left out because they depend on the sound setting. The volume call
                // carries no file, hence the trailing space in its expected entry.
                for (const auto& e : rec)
                    if (e.op != "playEffect") ops.push_back(e.op + " " + e.file);
                EXPECT_EQ(ops, (std::vector<std::string>{"playMusic raw/mu-common.mp3", "setMusicVolume "}));
                for (const auto& e : rec) {
                    if (e.op == "playMusic") {
                        EXPECT_TRUE(e.loop);
                    }
                    if (e.op == "setMusicVolume") {
                        EXPECT_FLOAT_EQ(e.volume, 1.0f);
                    }
                }
            } else {
                EXPECT_EQ(audioOps("pauseMusic").size(), 1u);
                EXPECT_EQ(audioOps("playMusic"), std::vector<std::string>{});
                EXPECT_EQ(audioOps("stopMusic"), std::vector<std::string>{}) << "paused, not stopped";
            }
        }
    }
}

// Both switches start on, so one tap each turns them off. The panel is closed and opened again to
// show that the choice outlives it.
TEST_F(MenuPanelActionsTest, SwitchesStayAsThePlayerLeftThemWhenThePanelOpensAgainAndOnTheNextTitleScreen) {
    ASSERT_NE(readyMenu(), nullptr);
    openSettings();
    pressOnPanel("bt-sound-o");
    pressOnPanel("bt-music-o");
    closePanel();
    openSettings();
    EXPECT_EQ(switchShows("bt-sound-o"), "bt-sound-f");
    EXPECT_EQ(switchShows("bt-music-o"), "bt-music-f");

    // A new title screen starts silent.
    forget();
    // The record was cleared before this start, so a menu music call made while the new title
    // screen comes up would show in the last check.
    ASSERT_NE(startMenu(), nullptr);
    EXPECT_FALSE(AudioManager::SOUND_ENABLE);
    EXPECT_FALSE(AudioManager::MUSIC_ENABLE);
    EXPECT_EQ(audioOps("playMusic"), std::vector<std::string>{});
}

}  // namespace
