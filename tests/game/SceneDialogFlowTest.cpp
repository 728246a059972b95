// The game scene's side of its dialog: opening each variant with its sounds and records, the
// eight actions behind the dialog's buttons, the resume, and turns and levels that end under the
// pause dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "TestHttpServer.h"
#include "core/RunStore.h"
#include "dialogs/DialogGame.h"
#include "engine/http/HttpClient.h"
#include "engine/nodes/Scene.h"
#include "engine/ui/Menu.h"
#include "game/support/BoardText.h"
#include "game/support/DialogView.h"
#include "game/support/GameFixture.h"
#include "online/HighscoreExchange.h"
#include "scenes/SceneMenu.h"

namespace {

using gametest::dialogButton;
using gametest::dialogShown;
using gametest::focusOrder;
using gametest::kFrame;
using gametest::rowNumber;
using gametest::runningLayer;

using boardtext::kStripes;
using boardtext::twoPairs;
using boardtext::kLastTap;

// The helpers act on the inherited game pointer. A test that leaves the scene must set it to null
// or to the new scene, because press() looks up openDialog through it and would otherwise reach
// into the scene that was replaced.
class SceneDialogFlow : public gametest::GameTest {
protected:
    // A fresh start for the next row of a table: no scene, DataHolder as at program start, and a
    // settings file of its own in the test's folder.
    void freshStart(const std::string& storeName) {
        // Call this before setting a row's DataHolder values, since the reset puts them all back
        // to their program-start values.
        eng::Director::instance().reset();
        gametest::resetDataHolder();
        // Each row names its own file, so a key that an earlier row wrote cannot be read back as
        // this row's result.
        ASSERT_TRUE(eng::Settings::instance().open((dataFolder() / storeName).string()));
    }
    // Presses a button of the open dialog as the player does.
    void press(const std::string& frameName) {
        // A failed ASSERT in a helper leaves only the helper, and the calling test goes on. These
        // checks keep press() from using a null pointer; they do not end the test.
        ASSERT_NE(game->openDialog, nullptr);
        eng::MenuItem* item = dialogButton(game->openDialog, frameName);
        ASSERT_NE(item, nullptr) << frameName;
        gametest::tapOn(item);
    }
    // Plays kLastTap to its end: the won (target 17 or less) or failed dialog opens 2.0 s after the tap.
    void playToTheEnd() {
        // The tap scores 10 for the pair at once. A second later the seven lone blocks are swept
        // off for one point each, which makes 17, and after one more second the dialog opens.
        tap(0, 0);
        advance(2.0);
    }
    // The audio requests of one kind, in order.
    static std::vector<std::string> audio(const std::string& op) {
        // For operations on the music as a whole only the number of entries matters, so callers
        // compare size() or empty() and not the file names.
        std::vector<std::string> out;
        for (const auto& e : eng::AudioEngine::instance().record())
            if (e.op == op) out.push_back(e.file);
        return out;
    }
    // Whether, around the fade's midpoint, the screen is covered by the colour.
    bool fadesThrough(eng::Color3B colour) {
        // Takes 11 to 20 frames, depending on when the colour is first seen, so the caller must
        // still advance far enough for the new scene to be the running one. It samples a single
        // pixel, and a fade that never comes within the tolerance gives false.
        bool seen = false;
        advance(10 * kFrame);
        for (int i = 0; i < 10 && !seen; ++i) {
            // Drawing is switched on before the frame runs, so that pixelAt reads the picture of
            // that very frame.
            drawFrames(true);
            frames(1);
            const eng::Color4B p = pixelAt({384, 1000});
            // The three channel differences are added up: against black, a pixel of (9, 10, 10)
            // gives 29 and counts as covered, while (10, 10, 10) gives 30 and does not.
            seen = std::abs(p.r - colour.r) + std::abs(p.g - colour.g) + std::abs(p.b - colour.b) < 30;
        }
        drawFrames(false);
        return seen;
    }
};

// --- opening each variant ---

struct OpenCase {
    // The argument of createDialog: 0 opens the pause dialog, 1 the won one and 2 the failed one.
    int mode;
    const char* variant;
    std::vector<std::string> effects;  // after the opening
    bool musicPaused;
};

// Opens all three variants by calling createDialog directly on a running level, so the won and
// failed dialogs are checked without playing a level to its end. Each row gets a new scene,
// because a scene with a dialog open refuses another.
TEST_F(SceneDialogFlow, EachVariantOpensOverADimLayerWithItsSoundAndTheScenesButtonsOff) {
    const std::vector<OpenCase> table = {
        {0, "pause", {}, false},
        {1, "win", {"raw/so-win.mp3"}, true},
        {2, "failed", {"raw/so-fail.mp3"}, true},
    };
    for (const OpenCase& k : table) {
        SCOPED_TRACE(k.variant);
        eng::Director::instance().reset();
        gametest::resetDataHolder();
        DataHolder::lv_ms = 99999;
        ASSERT_NE(startWith(twoPairs()), nullptr);
        ASSERT_TRUE(game->buttonMenu->isEnabled());
        eng::AudioEngine::instance().clearRecord();

        game->createDialog(k.mode);

        EXPECT_EQ(dialogShown(game), k.variant);
        EXPECT_EQ(effectsPlayed(), k.effects);
        EXPECT_EQ(audio("pauseMusic").size(), k.musicPaused ? 1u : 0u);
        const auto& record = eng::AudioEngine::instance().record();
        if (k.musicPaused) {
            // Guards the two indexed reads that follow. Entry 0 must be the music's pause and
            // entry 1 the variant's sound, played at 0.8 for a win and 0.9 for a failure.
            ASSERT_GE(record.size(), 2u);
            EXPECT_EQ(record[0].op, "pauseMusic") << "the music pauses before the sound";
            EXPECT_FLOAT_EQ(record[1].volume, k.mode == 1 ? 0.8f : 0.9f);
        }
        EXPECT_FALSE(game->buttonMenu->isEnabled());
        ASSERT_NE(game->dimLayer, nullptr);
        EXPECT_EQ(game->dimLayer->parent(), game);
        EXPECT_EQ(game->dimLayer->zOrder(), 3);
        EXPECT_EQ(game->dimLayer->color(), eng::Color3B::black());
        EXPECT_EQ(game->dimLayer->opacity(), 157);
        EXPECT_EQ(game->openDialog->parent(), game);
        EXPECT_EQ(game->openDialog->zOrder(), 3);
        // Drawn above the dim layer: added after it at the same order.
        std::vector<eng::Node*> kids;
        // The children are copied to a vector so that two positions in it can be compared; at
        // equal z-order, the earlier child is drawn first.
        for (eng::Node* n : game->children()) kids.push_back(n);
        const auto dim = std::find(kids.begin(), kids.end(), game->dimLayer);
        const auto dialog = std::find(kids.begin(), kids.end(), game->openDialog);
        // If the dim layer were missing, find would give end() and this check would fail. If the
        // dialog were missing, end() would compare as later and this check would pass, so the next
        // line rules that out.
        EXPECT_LT(dim, dialog);
        EXPECT_NE(dialog, kids.end());
    }
}

// Checks two refusals separately. With a dialog open, each mode is refused, known or not; the
// second half repeats an unknown mode with no dialog open, so that only the mode itself can be the
// reason.
TEST_F(SceneDialogFlow, ASecondDialogOrAnUnknownModeOpensNothing) {
    ASSERT_NE(startWith(twoPairs()), nullptr);
    game->createDialog(0);
    const DialogGame* first = game->openDialog;
    storeLog().clear();
    eng::AudioEngine::instance().clearRecord();
    // Modes 1 and 2 matter most here: if they got past the check, they would pause the music and
    // write a win or a failure to the store, which the empty logs below exclude.
    for (int mode : {0, 1, 2, 3, -1}) game->createDialog(mode);
    EXPECT_EQ(game->openDialog, first);
    EXPECT_EQ(dialogShown(game), "pause");
    EXPECT_TRUE(eng::AudioEngine::instance().record().empty());
    EXPECT_TRUE(storeLog().writes().empty()) << "no win or failure recorded";

    eng::Director::instance().reset();
    gametest::resetDataHolder();
    ASSERT_NE(startWith(twoPairs()), nullptr);
    game->createDialog(7);
    EXPECT_EQ(dialogShown(game), "");
    // The refused call must leave nothing locked, so the player can still open the pause dialog.
    EXPECT_TRUE(game->turn.mayPause());
}

// The target equals the 17 points that kLastTap yields, so the level is just won. The order of
// writes is part of the check: first the run for the next level, then the best score.
TEST_F(SceneDialogFlow, TheWonDialogRecordsTheLevelThenTheBest) {
    DataHolder::level = 4;
    DataHolder::lv_ms = 17;
    ASSERT_NE(startWith(kLastTap), nullptr);
    storeLog().clear();
    // Reading the host calls also empties their record, so the toast check below sees only what
    // the level's end sends.
    hostCalls();
    playToTheEnd();
    ASSERT_EQ(dialogShown(game), "win");
    // The next target builds on the score reached: 17 + 202 = 219 for level 5. The change count is
    // written twice, first as held (2) and then with the bonus item that the toast announces (3).
    EXPECT_EQ(storeLog().writes(), (std::vector<std::string>{"win=1", "change=2", "level=5", "score=17", "lv_ms=219",
                                                             "conti=0", "change=3", "highscore=17"}));
    EXPECT_EQ(toasts(), std::vector<std::string>{"Bonus change-item|false"});
    EXPECT_EQ(rowNumber(game->openDialog, "lb-score"), "17");
    EXPECT_EQ(rowNumber(game->openDialog, "lb-best"), "17");
}

// The best score must be recorded before the run is reset, because the reset sets the score to 0
// and there would be nothing left to compare. The dialog's rows must likewise keep the 7300
// reached, although DataHolder is already back at its start values.
TEST_F(SceneDialogFlow, TheFailedDialogShowsTheScoreReachedAndItsBestThenResetsTheRun) {
    DataHolder::level = 6;
    DataHolder::score = 7283;  // 7300 once the level has ended
    DataHolder::lv_ms = 99999;
    // Stored before the log is cleared, so this write is not counted. The 6000 lies below the 7300
    // reached, which forces a new best.
    eng::Settings::instance().setInt("highscore", 6000);
    ASSERT_NE(startWith(kLastTap), nullptr);
    storeLog().clear();
    playToTheEnd();
    ASSERT_EQ(dialogShown(game), "failed");
    EXPECT_EQ(rowNumber(game->openDialog, "lb-score"), "7300");
    EXPECT_EQ(rowNumber(game->openDialog, "lb-best"), "7300");
    EXPECT_EQ(storeLog().writes(), (std::vector<std::string>{"highscore=7300", "conti=0", "win=0", "level=1", "moveType=0",
                                                             "change=2", "score=0", "lv_ms=0", "save_str=\"\""}));

    // Replay starts the fresh run: level 1, score 0, target 450.
    press("bt-replay");
    advance(0.5);
    SceneGame* next = runningLayer<SceneGame>();
    ASSERT_NE(next, nullptr);
    ASSERT_NE(next, game);
    // From here on the checks and helpers must look at the new scene, not at the one that was
    // left.
    game = next;
    EXPECT_EQ(game->levelLabel->text(), "1");
    EXPECT_EQ(game->scoreLabel->text(), "0");
    // The reset stored a target of 0, and the scene that starts from it shows 450 for level 1.
    EXPECT_EQ(game->targetLabel->text(), "450");
}

// --- the eight actions ---

struct SwitchCase {
    // The stored switch before the scene starts; the first tap then turns it the other way.
    bool storedOn;
    bool clickHeard;
};

// The click is asked for before the switch changes. Going off, the sound is still on and the click
// is heard; coming on, it is still off and the click is dropped.
TEST_F(SceneDialogFlow, TheSoundSwitchIsHeardGoingOffButNotComingOnAndItsStoredValueFollows) {
    for (const SwitchCase& k : std::vector<SwitchCase>{{true, true}, {false, false}}) {
        SCOPED_TRACE(k.storedOn ? "sound on" : "sound off");
        eng::Director::instance().reset();
        gametest::resetDataHolder();
        // Written before the scene starts, so the first tap flips the stored state and not one
        // left over from the previous row.
        eng::Settings::instance().setBool("sound", k.storedOn);
        ASSERT_NE(startWith(twoPairs()), nullptr);
        game->createDialog(0);
        advance(0.5);
        eng::AudioEngine::instance().clearRecord();
        storeLog().clear();
        press("bt-sound-o");
        EXPECT_EQ(countPlayed("raw/so-button.mp3"), k.clickHeard ? 1 : 0);
        EXPECT_EQ(AudioManager::SOUND_ENABLE, !k.storedOn);
        EXPECT_EQ(storeLog().writes(), std::vector<std::string>{std::string("sound=") + (k.storedOn ? "0" : "1")});
        press("bt-sound-o");
        EXPECT_EQ(AudioManager::SOUND_ENABLE, k.storedOn);
        // The default passed is the opposite of the expected value, so a key that was never stored
        // fails the check instead of passing by chance.
        EXPECT_EQ(eng::Settings::instance().getBool("sound", !k.storedOn), k.storedOn);
        // The record was cleared once, before the first tap, so this count covers both taps. It is
        // 1 in either row, because one tap goes off and the other comes on.
        EXPECT_EQ(countPlayed("raw/so-button.mp3"), 1) << "one of the two taps is heard";
    }
}

// Switching off only pauses the music. Switching on does not resume it but plays the track again
// as a loop and then sets the volume, so the order of the two requests is checked as well.
TEST_F(SceneDialogFlow, TheMusicSwitchRestartsTheLoopWhenOnAndPausesItWhenOff) {
    ASSERT_NE(startWith(twoPairs()), nullptr);
    game->createDialog(0);
    advance(0.5);
    eng::AudioEngine::instance().clearRecord();
    press("bt-music-o");
    EXPECT_FALSE(AudioManager::MUSIC_ENABLE);
    EXPECT_FALSE(eng::Settings::instance().getBool("music", true));
    EXPECT_EQ(audio("pauseMusic").size(), 1u);
    EXPECT_TRUE(audio("playMusic").empty());

    eng::AudioEngine::instance().clearRecord();
    press("bt-music-o");
    EXPECT_TRUE(AudioManager::MUSIC_ENABLE);
    EXPECT_TRUE(eng::Settings::instance().getBool("music", false));
    const auto& record = eng::AudioEngine::instance().record();
    const auto play = std::find_if(record.begin(), record.end(), [](const auto& e) { return e.op == "playMusic"; });
    ASSERT_NE(play, record.end());
    EXPECT_EQ(play->file, "raw/mu-common.mp3");
    EXPECT_TRUE(play->loop);
    // Makes sure there is an entry after playMusic before it is read.
    ASSERT_NE(play + 1, record.end());
    EXPECT_EQ((play + 1)->op, "setMusicVolume");
    EXPECT_FLOAT_EQ((play + 1)->volume, 1.0f);
    EXPECT_TRUE(audio("pauseMusic").empty());
}

// Follows a run through the whole round trip: play a turn, pause, back to the title screen, and
// play again. The board, score, level and target must come out as they went in.
TEST_F(SceneDialogFlow, BackFromThePauseDialogSavesTheGameThenTheTitleScreenContinuesIt) {
    DataHolder::level = 3;
    DataHolder::score = 120;
    DataHolder::lv_ms = 400;
    ASSERT_NE(startWith(twoPairs()), nullptr);
    tap(0, 0);
    // Lets the turn finish, so that the board read next is at rest and is exactly what the save
    // has to hold.
    advance(1.0);
    const std::vector<std::string> board = shownRows();
    const int score = DataHolder::score;
    game->pauseButtonHandler();
    advance(0.5);
    storeLog().clear();
    hostCalls();
    eng::AudioEngine::instance().clearRecord();

    press("bt-back");

    EXPECT_EQ(countPlayed("raw/so-button.mp3"), 1);
    // Only the keys and their order are compared here; the values are proved by the continued
    // scene further down.
    EXPECT_EQ(storeLog().keys(), (std::vector<std::string>{"conti", "level", "moveType", "change", "score", "lv_ms",
                                                           "save_str", "win"}));
    EXPECT_EQ(toasts(), std::vector<std::string>{"Auto-saved|false"});
    EXPECT_EQ(DataHolder::save_str, boardtext::saveText(boardtext::parse(board)));
    EXPECT_FALSE(game->openDialog->menu->isEnabled()) << "no second press";
    EXPECT_TRUE(fadesThrough(eng::Color3B::black()));
    advance(0.5);
    SceneMenu* menu = runningLayer<SceneMenu>();
    ASSERT_NE(menu, nullptr);
    // The game scene has been replaced, so the pointer must not be used until Play has started a
    // new one.
    game = nullptr;

    // Play on the title screen continues the saved board.
    menu->playButtonHandler();
    advance(0.5);
    game = runningLayer<SceneGame>();
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(shownRows(), board);
    EXPECT_EQ(DataHolder::score, score);
    EXPECT_EQ(game->levelLabel->text(), "3");
    EXPECT_EQ(game->targetLabel->text(), "400");
}

// A resume has two parts with different timing. The board and the scene's buttons come back in the
// same call, while the dialog and its dim layer stay in the scene for another half second and are
// then removed.
TEST_F(SceneDialogFlow, TheResumeGivesTheBoardBackAtOnceAndSlidesTheDialogOutInHalfASecond) {
    DataHolder::lv_ms = 99999;
    ASSERT_NE(startWith(twoPairs()), nullptr);
    game->pauseButtonHandler();
    advance(0.5);
    tap(0, 0);
    EXPECT_EQ(DataHolder::score, 0) << "the board takes no tap under the dialog";
    eng::AudioEngine::instance().clearRecord();
    toasts();
    // Kept as local pointers, because the later checks need the same two nodes while they slide
    // and fade, and the scene's own pointers become null at the end.
    DialogGame* dialog = game->openDialog;
    eng::ColorLayer* dim = game->dimLayer;

    press("bt-resume");

    EXPECT_EQ(effectsPlayed(), std::vector<std::string>{"raw/so-button.mp3"});
    EXPECT_TRUE(game->buttonMenu->isEnabled());
    // The dialog is still on screen here, so openDialog being set does not by itself mean that the
    // board is locked.
    EXPECT_TRUE(game->turn.mayStartTurn());
    EXPECT_FALSE(dialog->menu->isEnabled());
    EXPECT_TRUE(audio("resumeMusic").empty()) << "the pause never paused the music";
    // Pressed again within the slide: the dialog is still on screen.
    game->pauseButtonHandler();
    EXPECT_EQ(toasts(), std::vector<std::string>{"Please wait until end of turn !|false"});
    // Stops one frame short of the end: the dialog has passed below its resting place and the dim
    // layer has nearly faded from 157, but both still exist. The next frame removes them.
    advance(0.5 - kFrame);
    EXPECT_EQ(game->openDialog, dialog);
    EXPECT_LT(dialog->position().y, 0.0f);
    EXPECT_LT(dim->opacity(), 20);
    advance(kFrame);
    EXPECT_EQ(game->openDialog, nullptr);
    EXPECT_EQ(game->dimLayer, nullptr);
    EXPECT_EQ(dialogShown(game), "");
    // Null pointers alone would not show that the nodes are gone, so the scene's children are
    // searched too. A dim layer left behind would keep the scene darkened.
    for (eng::Node* n : game->children()) {
        EXPECT_EQ(dynamic_cast<DialogGame*>(n), nullptr);
        EXPECT_EQ(dynamic_cast<eng::ColorLayer*>(n), nullptr);
    }
    // The tap that was refused under the dialog now scores its 10 points, which shows that the
    // pair was still there.
    tap(0, 0);
    EXPECT_EQ(DataHolder::score, 10);
}

TEST_F(SceneDialogFlow, BackFromTheWonOrFailedDialogGoesToTheTitleScreenSavingNothingMore) {
    // The level always yields 10 + 7 = 17 points, so a target of 17 wins and 18 fails by one
    // point.
    for (int target : {17, 18}) {
        SCOPED_TRACE(target == 17 ? "won" : "failed");
        eng::Director::instance().reset();
        gametest::resetDataHolder();
        DataHolder::lv_ms = target;
        ASSERT_NE(startWith(kLastTap), nullptr);
        playToTheEnd();
        ASSERT_NE(game->openDialog, nullptr);
        // The outcome was recorded when the dialog opened; clearing the log here leaves only what
        // the back button would add.
        storeLog().clear();
        hostCalls();
        press("bt-back");
        EXPECT_TRUE(fadesThrough(eng::Color3B::black()));
        advance(0.5);
        EXPECT_NE(runningLayer<SceneMenu>(), nullptr);
        game = nullptr;
        // The title screen only reads the run back.
        EXPECT_TRUE(storeLog().writes().empty());
        EXPECT_TRUE(toasts().empty());
    }
}

// A level to win and the number that the next scene's level label must show.
struct NextCase {
    int wonLevel;
    const char* nextShown;
};

// The next button only starts a scene from the values that the win has already put into
// DataHolder. That is why the store log must stay empty after the press.
TEST_F(SceneDialogFlow, NextStartsTheLevelTheWinRecordedThroughAWhiteFade) {
    for (const NextCase& k : std::vector<NextCase>{{4, "5"}, {5, "6"}, {1, "2"}}) {
        SCOPED_TRACE(k.wonLevel);
        eng::Director::instance().reset();
        gametest::resetDataHolder();
        DataHolder::level = k.wonLevel;
        DataHolder::lv_ms = 17;
        ASSERT_NE(startWith(kLastTap), nullptr);
        playToTheEnd();
        ASSERT_EQ(dialogShown(game), "win");
        storeLog().clear();
        press("bt-next");
        EXPECT_TRUE(fadesThrough(eng::Color3B::white()));
        advance(0.5);
        SceneGame* next = runningLayer<SceneGame>();
        ASSERT_NE(next, nullptr);
        ASSERT_NE(next, game);
        game = next;
        EXPECT_EQ(game->levelLabel->text(), k.nextShown);
        EXPECT_EQ(game->scoreLabel->text(), "7") << "17 points, the last ten counted up";
        EXPECT_EQ(game->targetLabel->text(), std::to_string(DataHolder::lv_ms));
        EXPECT_TRUE(storeLog().writes().empty()) << "the win was recorded when its dialog opened";
    }
}

// Each press sends a request of its own, and neither the sending nor its failure closes the dialog
// or switches its menu off. The player can therefore press again.
TEST_F(SceneDialogFlow, TheHighscoreButtonSendsAtEachPressAndTheDialogStays) {
    DataHolder::lv_ms = 17;
    ASSERT_NE(startWith(kLastTap), nullptr);
    playToTheEnd();
    ASSERT_EQ(dialogShown(game), "win");
    hostCalls();
    eng::AudioEngine::instance().clearRecord();
    // No service listens there: each press ends with the network error.
    HighscoreExchange::setAddress("http://127.0.0.1:" + std::to_string(qtest::TestHttpServer::closedPort()) + "/hscore4");
    press("bt-highscore");
    press("bt-highscore");
    // This read takes the calls made so far, so the second hostCalls() below returns only what the
    // two failed requests bring.
    EXPECT_EQ(hostCalls(), (std::vector<std::string>{"showLoading|true", "getDeviceId", "showLoading|true", "getDeviceId"}));
    // Both requests must have ended before the host calls are read again, because their answers
    // arrive while the loop is pumped.
    ASSERT_TRUE(gametest::pumpUntil([] { return eng::HttpClient::instance().inFlight() == 0; }));
    HighscoreExchange::setAddress("");
    EXPECT_EQ(hostCalls(), (std::vector<std::string>{"showLoading|false", "showToast|Network Error !|true",
                                                      "showLoading|false", "showToast|Network Error !|true"}));
    EXPECT_EQ(countPlayed("raw/so-button.mp3"), 2);
    EXPECT_EQ(dialogShown(game), "win");
    EXPECT_TRUE(game->openDialog->menu->isEnabled());
    advance(1.0);
    EXPECT_EQ(runningLayer<SceneGame>(), game);
}

// --- turns and levels under the pause dialog ---

TEST_F(SceneDialogFlow, ATurnUnderThePauseDialogGoesOnSilentlyAndLeavesTheBoardToTheResume) {
    // The target is far out of reach. What matters here is that the end of a turn and the release
    // of the board are separate things.
    DataHolder::lv_ms = 99999;
    ASSERT_NE(startWith(twoPairs()), nullptr);
    tap(0, 0);
    AppShell::is_hide = true;
    // The scene takes up is_hide in its next frame, not at the assignment, so one frame must run
    // before the dialog can be there.
    frames(1);
    ASSERT_EQ(dialogShown(game), "pause");
    advance(1.0);
    EXPECT_EQ(game->turn.phase(), TurnPhase::Ready) << "the turn is over";
    EXPECT_FALSE(game->turn.mayStartTurn()) << "but the dialog holds the board";
    // Waits on to make sure that no later step of the turn hands the board back behind the dialog;
    // only the resume may do that.
    advance(2.0);
    EXPECT_FALSE(game->turn.mayStartTurn());
    press("bt-resume");
    EXPECT_TRUE(game->turn.mayStartTurn());
}

// The opposite order to the test above: the dialog goes first and the turn is still running. The
// resume must not release the board then, or a second turn could start on blocks that are still
// moving.
TEST_F(SceneDialogFlow, APauseResumedBeforeTheTurnEndsLetsNoSecondTurnStart) {
    DataHolder::lv_ms = 99999;
    ASSERT_NE(startWith(twoPairs()), nullptr);
    tap(0, 0);
    EXPECT_EQ(DataHolder::score, 10);
    AppShell::is_hide = true;
    frames(1);
    // 12 frames, which with the one before and the 30 of the slide make 43 since the tap. The 16
    // that follow lead to frame 59, one short of the turn's end.
    advance(0.2);
    press("bt-resume");
    EXPECT_FALSE(game->turn.mayStartTurn()) << "the turn still runs and gives the board back itself";
    EXPECT_TRUE(game->buttonMenu->isEnabled());
    advance(0.5);  // the dialog has slid out
    EXPECT_EQ(game->openDialog, nullptr);
    // Taps the other pair, in the top right corner. It scores nothing now, and the same tap scores
    // its 10 once the turn is over.
    tap(8, 9);
    EXPECT_EQ(DataHolder::score, 10);
    // 1.0 s (60 frames) after the tap the turn ends and the board takes taps again; 43 have run.
    frames(16);
    EXPECT_FALSE(game->turn.mayStartTurn());
    frames(1);
    EXPECT_TRUE(game->turn.mayStartTurn());
    tap(8, 9);
    EXPECT_EQ(DataHolder::score, 20);
}

// An outcome cannot open its dialog while another is on screen, so the turn keeps it and the scene
// opens it after the slide. Nothing may be recorded before that, since the recording belongs to
// the opening of the outcome's dialog.
TEST_F(SceneDialogFlow, ALevelEndingUnderThePauseDialogOpensItsOutcomeOnceTheDialogHasGone) {
    DataHolder::lv_ms = 17;  // the sweep makes 17: won
    ASSERT_NE(startWith(kLastTap), nullptr);
    eng::AudioEngine::instance().clearRecord();
    tap(0, 0);
    AppShell::is_hide = true;
    frames(1);
    ASSERT_EQ(dialogShown(game), "pause");
    // With the frame already run this makes 60, so the turn has just ended and the sweep has added
    // its points.
    advance(1.0 - kFrame);
    // The sweep runs under the dialog: seven points, no eat sound.
    EXPECT_EQ(DataHolder::score, 17);
    // The record was cleared before the tap, so these two are the pair's own sounds; the seven
    // swept blocks add none.
    EXPECT_EQ(countPlayed("raw/so-eat.mp3"), 2);
    storeLog().clear();
    advance(1.0);
    EXPECT_EQ(dialogShown(game), "pause") << "the pause dialog is in the way";
    EXPECT_EQ(game->turn.keptOutcome(), Outcome::Won);
    EXPECT_TRUE(storeLog().writes().empty()) << "nothing is recorded while the outcome waits";

    // The resume leaves the emptied board locked; the outcome opens when the dialog has gone.
    press("bt-resume");
    // An ordinary resume would release the board here. With an outcome waiting it must stay
    // locked, because the level is already over.
    EXPECT_FALSE(game->turn.mayStartTurn());
    advance(0.5 - kFrame);
    EXPECT_EQ(dialogShown(game), "pause");
    advance(kFrame);
    EXPECT_EQ(dialogShown(game), "win");
    // The outcome is taken out when its dialog opens, so it cannot open a second time.
    EXPECT_FALSE(game->turn.keptOutcome().has_value());
    ASSERT_FALSE(storeLog().keys().empty());
    EXPECT_EQ(storeLog().keys().front(), "win") << "recorded as the won dialog records it";
    ASSERT_NE(game->dimLayer, nullptr);
    EXPECT_EQ(game->dimLayer->opacity(), 157) << "a dim layer of its own";
}

// Here the level ends during the slide itself. In frames after the tap: back is given at 103, the
// level ends at 120, the check at 121 still finds the pause dialog, and at 133 the slide is done
// and the failed dialog opens.
TEST_F(SceneDialogFlow, ALevelEndingWhileThePauseDialogSlidesOutWaitsForTheSlide) {
    DataHolder::lv_ms = 18;  // 17 points: failed
    ASSERT_NE(startWith(kLastTap), nullptr);
    tap(0, 0);
    AppShell::is_hide = true;
    frames(1);
    advance(1.7);
    press("bt-resume");  // the slide ends 0.5 s later, after the level's end
    advance(0.3);
    EXPECT_EQ(game->turn.keptOutcome(), Outcome::Failed);
    EXPECT_EQ(dialogShown(game), "pause");
    advance(0.2);
    EXPECT_EQ(dialogShown(game), "failed");
}

// The intro holds the board for 3.5 s and the dialog holds it too, so whichever ends last must
// release it. The first half ends the intro under the dialog, the second resumes while the banner
// is still up.
TEST_F(SceneDialogFlow, TheIntroEndingUnderThePauseDialogLeavesTheBoardToTheResume) {
    ASSERT_NE(startWith(twoPairs(), false), nullptr);
    advance(1.0);
    AppShell::is_hide = true;
    frames(1);
    // Together with the second and the frame before, this passes the 3.5 s of the intro, so only
    // the dialog still holds the board.
    advance(2.5);
    EXPECT_EQ(game->findByName("level-banner"), nullptr);
    EXPECT_FALSE(game->turn.mayStartTurn());
    EXPECT_FALSE(game->buttonMenu->isEnabled());
    press("bt-resume");
    EXPECT_TRUE(game->turn.mayStartTurn());
    EXPECT_TRUE(game->buttonMenu->isEnabled());

    // Resumed during the intro instead: the menu stays off and no tap is taken until the banner goes.
    eng::Director::instance().reset();
    gametest::resetDataHolder();
    ASSERT_NE(startWith(twoPairs(), false), nullptr);
    advance(1.0);
    AppShell::is_hide = true;
    frames(1);
    press("bt-resume");
    EXPECT_FALSE(game->turn.mayStartTurn());
    EXPECT_FALSE(game->buttonMenu->isEnabled());
    // 60 + 1 + 148 = 209 frames, the last one of the intro. The tap that follows must still be
    // refused, and frame 210 gives the board back.
    advance(2.5 - 2 * kFrame);
    tap(0, 0);
    EXPECT_EQ(DataHolder::score, 0);
    advance(kFrame);
    EXPECT_TRUE(game->turn.mayStartTurn());
    EXPECT_TRUE(game->buttonMenu->isEnabled());
}

// --- faults found in review ---

TEST_F(SceneDialogFlow, ATapOnTheEmptiedBoardUnderTheWonOrFailedDialogStartsNoTurn) {
    for (int target : {17, 18}) {
        SCOPED_TRACE(target == 17 ? "won" : "failed");
        eng::Director::instance().reset();
        gametest::resetDataHolder();
        DataHolder::lv_ms = target;
        ASSERT_NE(startWith(kLastTap), nullptr);
        playToTheEnd();
        ASSERT_NE(game->openDialog, nullptr);
        // Read and not written as a number, because it differs by row: 17 after the win, but 0
        // after the failure, whose dialog resets the run.
        const int score = DataHolder::score;
        eng::AudioEngine::instance().clearRecord();
        // The swept blocks keep their colour, so a tap on one would find it; seven of them swept
        // would feed a combo.
        for (int c = 0; c < 5; ++c) tap(c, 0);
        // Long enough for a turn to run its full second, so a late sound or banner would show up
        // as well.
        advance(2.0);
        EXPECT_EQ(DataHolder::score, score);
        EXPECT_TRUE(effectsPlayed().empty()) << "no eat or combo sound";
        EXPECT_EQ(game->comboBanner, nullptr);
    }
}

// After the failure both score and target are 0, so a plain comparison of the two would take the
// target as reached. The level-clear stamp and its sound must not follow from that.
TEST_F(SceneDialogFlow, NoLevelClearStampShowsUnderTheFailedDialogAfterTheRunIsReset) {
    DataHolder::lv_ms = 18;
    ASSERT_NE(startWith(kLastTap), nullptr);
    eng::AudioEngine::instance().clearRecord();
    playToTheEnd();
    ASSERT_EQ(dialogShown(game), "failed");
    ASSERT_EQ(DataHolder::score, 0);
    ASSERT_EQ(DataHolder::lv_ms, 0);
    advance(2.0);
    EXPECT_EQ(game->levelClearSprite, nullptr);
    EXPECT_EQ(countPlayed("raw/so-clear.mp3"), 0);
}

struct KeptLeaveCase {
    // The level yields 17 points, so 17 wins and 18 fails.
    int target;
    bool resolvedFirst;  // the level's end was decided (and kept) before back was pressed
    std::vector<std::string> stored;  // of the run, after back
};

// Leaving by back normally saves the board for later. Once the level's end is certain there is no
// board worth saving, so the outcome is recorded instead: a win stores level 2 with target 17 + 50
// = 67, a failure stores the reset run, and both store the best of 17.
TEST_F(SceneDialogFlow, BackFromThePauseWhileALevelHasEndedRecordsItsOutcomeNotTheEmptiedBoard) {
    const std::vector<KeptLeaveCase> table = {
        {17, true, {"conti=0", "win=1", "level=2", "score=17", "lv_ms=67", "highscore=17"}},
        {18, true, {"conti=0", "win=0", "level=1", "score=0", "lv_ms=0", "highscore=17"}},
        {17, false, {"conti=0", "win=1", "level=2", "score=17", "lv_ms=67", "highscore=17"}},
        {18, false, {"conti=0", "win=0", "level=1", "score=0", "lv_ms=0", "highscore=17"}},
    };
    for (const KeptLeaveCase& k : table) {
        SCOPED_TRACE(std::string(k.target == 17 ? "won" : "failed") + (k.resolvedFirst ? ", kept" : ", during the sweep"));
        eng::Director::instance().reset();
        gametest::resetDataHolder();
        ASSERT_TRUE(eng::Settings::instance().open((dataFolder() / (std::to_string(k.target) + (k.resolvedFirst ? "k" : "s") + ".db")).string()));
        DataHolder::lv_ms = k.target;
        ASSERT_NE(startWith(kLastTap), nullptr);
        tap(0, 0);
        AppShell::is_hide = true;
        frames(1);
        // After 2.0 s the outcome is decided and kept. After 1.2 s the sweep has begun but the
        // level's end is still to come, so back has to work the outcome out itself.
        advance(k.resolvedFirst ? 2.0 : 1.2);
        ASSERT_EQ(game->turn.keptOutcome().has_value(), k.resolvedFirst);
        press("bt-back");
        advance(1.0);
        ASSERT_NE(runningLayer<SceneMenu>(), nullptr);
        game = nullptr;
        eng::Settings& s = eng::Settings::instance();
        // Read from the settings and not from DataHolder, because the next program start has only
        // the stored values. A number that was never written shows up as -1.
        const std::vector<std::string> stored = {
            std::string("conti=") + (s.getBool("conti", true) ? "1" : "0"),
            std::string("win=") + (s.getBool("win", false) ? "1" : "0"),
            "level=" + std::to_string(s.getInt("level", -1)),
            "score=" + std::to_string(s.getInt("score", -1)),
            "lv_ms=" + std::to_string(s.getInt("lv_ms", -1)),
            "highscore=" + std::to_string(s.getInt("highscore", -1)),
        };
        EXPECT_EQ(stored, k.stored);
        // A win does not touch save_str, so in this row's new file the default comes back, while
        // the reset after a failure writes the key.
        EXPECT_EQ(s.getString("save_str", "none"), k.target == 17 ? "none" : "") << "no board is saved";
    }
}

// The score is counted at the tap, but the blocks go and the columns close only as the turn runs.
// A save in between must hold the finished board, or the continued game would offer the group
// again with its points already counted.
TEST_F(SceneDialogFlow, BackFromAPauseThatCameEarlyInATurnSavesTheBoardAsTheTurnLeavesIt) {
    // Column 4 is one group; its removal closes the columns. The top right pair keeps the level going.
    std::vector<std::string> rows = kStripes;
    // The text rows run from the top of the board down, and the index in a row is the column, so
    // this fills column 4 with ten blocks of one colour.
    for (std::string& line : rows) line[4] = '1';
    rows[0][8] = rows[0][9] = '1';
    DataHolder::lv_ms = 99999;
    DataHolder::moveType = 1;
    ASSERT_NE(startWith(rows), nullptr);
    tap(4, 0);
    const int score = DataHolder::score;
    ASSERT_EQ(score, 50 + 60);
    advance(0.3);
    AppShell::is_hide = true;  // back from the background 0.3 s into the turn
    frames(1);
    ASSERT_EQ(dialogShown(game), "pause");
    press("bt-back");
    advance(1.0);
    game = nullptr;

    // What the next game scene restores: the turn's board, its group gone and the columns closed.
    std::vector<std::string> expected = rows;
    // Direction 1 closes the gap to the right: columns 0 to 3 move one step and column 0 becomes
    // empty. A row "23451abcde" would become ".2345abcde", still ten cells long.
    for (std::string& line : expected) line = "." + line.substr(0, 4) + line.substr(5);
    // Loads the run from the store, so the checks below depend on what back wrote and not on what
    // was left in memory.
    RunStore::load(eng::Settings::instance());
    EXPECT_EQ(DataHolder::save_str, boardtext::saveText(boardtext::parse(expected)));
    EXPECT_EQ(DataHolder::score, score);
    // Starts from the loaded run without handing in a board, as the title screen's Play does for a
    // saved game.
    ASSERT_NE(start(), nullptr);
    EXPECT_EQ(shownRows(), expected);
}

// --- the key focus ---

TEST_F(SceneDialogFlow, TheKeyFocusVisitsThePanelsButtonsRowByRowAndAKeyPressesThemAsATapDoes) {
    // Follows the key focus from the scene's menu to the dialog's and back. Exactly one menu owns
    // the keys at a time, and the change happens at the opening and at the resume, not when the
    // slides end.
    ASSERT_NE(startWith(twoPairs()), nullptr);
    EXPECT_EQ(eng::Menu::topmostFocusable(), game->buttonMenu);
    EXPECT_EQ(focusOrder(), (std::vector<std::string>{"bt-change", "bt-pause"}));

    game->createDialog(0);
    // Sliding in from above the screen, the panel is the keys' menu at once, so the buttons under
    // it take no key, but it offers none of its own until they are on screen.
    EXPECT_EQ(eng::Menu::topmostFocusable(), game->openDialog->menu);
    EXPECT_EQ(focusOrder(), std::vector<std::string>{});
    advance(0.5);
    EXPECT_EQ(eng::Menu::topmostFocusable(), game->openDialog->menu);
    EXPECT_EQ(focusOrder(), (std::vector<std::string>{"bt-sound-o", "bt-music-o", "bt-back", "bt-resume"}));
    eng::AudioEngine::instance().clearRecord();
    eng::Menu* panel = game->openDialog->menu;
    // Presses the button by key instead of by tap; the result tells whether the menu took it.
    ASSERT_TRUE(panel->activateItem(dialogButton(game->openDialog, "bt-resume")));
    EXPECT_EQ(effectsPlayed(), std::vector<std::string>{"raw/so-button.mp3"});
    // The panel slides away switched off: its buttons take no key, the scene's take them again.
    EXPECT_FALSE(panel->activateItem(dialogButton(game->openDialog, "bt-back")));
    // The panel is still sliding out at this point, yet the focus has already returned to the
    // scene's buttons.
    EXPECT_EQ(eng::Menu::topmostFocusable(), game->buttonMenu);
    advance(0.6);
    EXPECT_EQ(game->openDialog, nullptr);

    // The level's end: the won panel's buttons, left to right.
    eng::Director::instance().reset();
    gametest::resetDataHolder();
    // The level yields 17 points, so this target is passed and the won panel opens.
    DataHolder::lv_ms = 10;
    ASSERT_NE(startWith(kLastTap), nullptr);
    playToTheEnd();
    ASSERT_EQ(dialogShown(game), "win");
    advance(0.5);
    EXPECT_EQ(focusOrder(), (std::vector<std::string>{"bt-back", "bt-highscore", "bt-next"}));
}

}  // namespace

namespace {

// The stored run as the next start reads it, with the best score; "save_str" as "none" when absent.
std::vector<std::string> storedRun() {
    // The defaults are picked to stand out: an unwritten number reads as -1 and an unwritten conti
    // as 1, which none of the expected rows contain.
    eng::Settings& s = eng::Settings::instance();
    return {
        std::string("conti=") + (s.getBool("conti", true) ? "1" : "0"),
        std::string("win=") + (s.getBool("win", false) ? "1" : "0"),
        "level=" + std::to_string(s.getInt("level", -1)),
        "score=" + std::to_string(s.getInt("score", -1)),
        "lv_ms=" + std::to_string(s.getInt("lv_ms", -1)),
        "highscore=" + std::to_string(s.getInt("highscore", -1)),
        "save_str=" + s.getString("save_str", "none"),
    };
}

// The last pair of a board that it empties.
const std::vector<std::string> kLastPair = {
    "..........", "..........", "..........", "..........", "..........",
    "..........", "..........", "..........", "1.........", "1.........",
};

// Holds no block at all, so a sweep of this board adds no points and the stored score alone
// decides the outcome.
const std::vector<std::string> kEmpty(10, "..........");

// kLastTap once its pair is gone and the emptied column has closed to the left: seven lone blocks.
const std::vector<std::string> kLoneBlocks = {
    "..........", "..........", "..........", "..........", "..........",
    "..........", "..........", "..........", "354.......", "2423......",
};

// One level caught in its last turn: the board decides how many points are still to come, and the
// target decides whether they are enough.
struct LastTurnCase {
    const char* what;
    std::vector<std::string> rows;
    int target;
    std::vector<std::string> stored;
};

}  // namespace

// Back is pressed 0.3 s into the turn, before any sweep, so the result must be worked out ahead.
// With kLastTap the pair's 10 and the seven blocks left make 17; with kLastPair nothing is left to
// sweep and it stays at 10. Each board is tried with a target just met and one point too high.
TEST_F(SceneDialogFlow, BackFromThePauseDuringALevelsLastTurnRecordsItsOutcomeNotTheBoardItLeaves) {
    const std::vector<LastTurnCase> table = {
        {"lone blocks left, won", kLastTap, 17,
         {"conti=0", "win=1", "level=2", "score=17", "lv_ms=67", "highscore=17", "save_str=none"}},
        {"lone blocks left, failed", kLastTap, 18,
         {"conti=0", "win=0", "level=1", "score=0", "lv_ms=0", "highscore=17", "save_str="}},
        {"the board emptied, won", kLastPair, 10,
         {"conti=0", "win=1", "level=2", "score=10", "lv_ms=60", "highscore=10", "save_str=none"}},
        {"the board emptied, failed", kLastPair, 11,
         {"conti=0", "win=0", "level=1", "score=0", "lv_ms=0", "highscore=10", "save_str="}},
    };
    int n = 0;
    for (const LastTurnCase& k : table) {
        SCOPED_TRACE(k.what);
        // A new file per row is what makes "save_str=none" mean that this very row saved no board.
        freshStart("last-" + std::to_string(++n) + ".db");
        DataHolder::lv_ms = k.target;
        ASSERT_NE(startWith(k.rows), nullptr);
        tap(0, 0);
        advance(0.3);
        AppShell::is_hide = true;  // back from the background 0.3 s into the level's last turn
        frames(1);
        ASSERT_EQ(dialogShown(game), "pause");
        // Makes sure that back really falls within the turn; once it had ended, the row would
        // check the kept outcome instead.
        ASSERT_TRUE(game->turn.turnRunning());
        press("bt-back");
        advance(1.0);
        ASSERT_NE(runningLayer<SceneMenu>(), nullptr);
        game = nullptr;
        EXPECT_EQ(storedRun(), k.stored);
        // The next play starts the level the outcome leads to, on a fresh board.
        RunStore::load(eng::Settings::instance());
        EXPECT_FALSE(DataHolder::conti) << "no board to continue";
    }
}

struct StuckCase {
    const char* what;
    std::vector<std::string> rows;
    // The score before the sweep and the target to reach with it.
    int score, target;
    const char* dialog;
    std::vector<std::string> stored;
};

// A board without a pair takes no useful tap, so the level would never end by itself. Once the
// banner has gone the scene sweeps and decides as after a last turn: the lone blocks turn 10 into
// 17, while the empty board stays at 100.
TEST_F(SceneDialogFlow, AStoredRunOnABoardWithoutMovesEndsItsLevelWhenItIsContinued) {
    const std::vector<StuckCase> table = {
        {"an emptied board, won", kEmpty, 100, 100, "win",
         {"conti=0", "win=1", "level=2", "score=100", "lv_ms=150", "highscore=100", "save_str=none"}},
        {"an emptied board, failed", kEmpty, 100, 101, "failed",
         {"conti=0", "win=0", "level=1", "score=0", "lv_ms=0", "highscore=100", "save_str="}},
        {"lone blocks, won", kLoneBlocks, 10, 17, "win",
         {"conti=0", "win=1", "level=2", "score=17", "lv_ms=67", "highscore=17", "save_str=none"}},
        {"lone blocks, failed", kLoneBlocks, 10, 18, "failed",
         {"conti=0", "win=0", "level=1", "score=0", "lv_ms=0", "highscore=17", "save_str="}},
    };
    int n = 0;
    for (const StuckCase& k : table) {
        SCOPED_TRACE(k.what);
        freshStart("stuck-" + std::to_string(++n) + ".db");
        DataHolder::score = k.score;
        DataHolder::lv_ms = k.target;
        // The false leaves the intro to run, because the moment at which the level ends is part of
        // the check.
        ASSERT_NE(startWith(k.rows, false), nullptr);
        // One frame short of the banner's end, where the score must still be the stored one.
        advance(3.5 - kFrame);
        EXPECT_EQ(DataHolder::score, k.score) << "nothing happens during the level's banner";
        advance(kFrame);
        // The banner has gone: the blocks left are swept off, and the level's end follows.
        EXPECT_EQ(game->turn.phase(), TurnPhase::LevelOver);
        // One point for each block left: 10 + 7 for the lone blocks and 100 + 0 for the empty
        // board.
        EXPECT_EQ(DataHolder::score, k.score + BoardModel::blocksIn(boardtext::parse(k.rows)));
        // The dialog follows the sweep by one second, as it does after a played last turn.
        advance(1.0);
        EXPECT_EQ(dialogShown(game), k.dialog);
        EXPECT_EQ(storedRun(), k.stored);
    }
}
