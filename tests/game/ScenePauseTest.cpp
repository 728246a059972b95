// The pause button and the return from the background: the pause dialog opens when the board is
// free, with the interstitial roll for the button, and otherwise the player is asked to wait.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/ui/Menu.h"
#include "game/support/DialogView.h"
#include "game/support/GameFixture.h"

namespace {

using gametest::dialogShown;

// Runs a game scene on a fixed board and checks what pausing does in different states of play. The
// first two tests go through the pause button's handler: on a free board it opens the dialog and
// draws one random number, otherwise it leaves dialog and random sequence alone and shows a toast.
// The last test sets AppShell::is_hide, which the scene acts on and clears in its next frame. The
// director, DataHolder and the std::rand sequence are shared by the whole program, so the tests
// reset or reseed them.
const std::vector<std::string> kTwoPairs = {
    "2345234511", "3452345234", "4523452345", "5234523452", "2345234523",
    "3452345234", "4523452345", "5234523452", "2345234523", "1152345234",
};

class ScenePause : public gametest::GameTest {};

TEST_F(ScenePause, OnAFreeBoardThePauseButtonOpensThePauseDialogAndRollsForTheInterstitial) {
    ASSERT_NE(startWith(kTwoPairs), nullptr);
    eng::AudioEngine::instance().clearRecord();
    hostCalls();
    std::srand(31);
    touch({708, 1215});  // on the pause button
    // The fixed seed makes the sequence repeatable, so the next number tells how many the handler
    // took: after one draw this reads the second number, which the replay below reaches by
    // discarding the first.
    const int drawnNext = std::rand();
    std::srand(31);
    std::rand();  // the roll
    EXPECT_EQ(drawnNext, std::rand()) << "one number drawn";
    EXPECT_EQ(effectsPlayed(), std::vector<std::string>{"raw/so-button.mp3"}) << "the click, and the music goes on";
    EXPECT_EQ(dialogShown(game), "pause");
    EXPECT_FALSE(game->turn.mayStartTurn());
    EXPECT_FALSE(game->buttonMenu->isEnabled());
    EXPECT_TRUE(toasts().empty());
}

TEST_F(ScenePause, DuringATurnOrWithADialogOnScreenThePauseOnlyAsksToWait) {
    const std::vector<std::pair<const char*, std::function<void(SceneGame*)>>> table = {
        {"during a turn", [](SceneGame*) { tap(0, 0); }},
        {"with the pause dialog open", [](SceneGame* g) { g->createDialog(0); }},
        {"while the pause dialog slides out",
         [](SceneGame* g) {
             g->createDialog(0);
             g->resumeGame();
             eng::Director::instance().advance(0.4);
         }},
        {"during the change item", [](SceneGame* g) { g->changeButtonHandler(); }},
    };
    for (const auto& [what, before] : table) {
        SCOPED_TRACE(what);
        eng::Director::instance().reset();
        gametest::resetDataHolder();
        DataHolder::lv_ms = 99999;
        // The bottom row begins with 11, so tap(0, 0) removes a pair, while the 11 at the top
        // right still leaves a move.
        ASSERT_NE(startWith(kTwoPairs), nullptr);
        before(game);
        const DialogGame* dialogBefore = game->openDialog;
        eng::AudioEngine::instance().clearRecord();
        hostCalls();
        std::srand(31);
        const int next = std::rand();
        std::srand(31);
        // Called directly because an open dialog disables the button menu, so a touch would not
        // get as far as the handler.
        game->pauseButtonHandler();
        EXPECT_EQ(std::rand(), next) << "no roll";
        EXPECT_EQ(effectsPlayed(), std::vector<std::string>{"raw/so-button.mp3"});
        EXPECT_EQ(toasts(), std::vector<std::string>{"Please wait until end of turn !|false"});
        EXPECT_EQ(game->openDialog, dialogBefore) << "no dialog opened or replaced";
    }
}

TEST_F(ScenePause, TheReturnFromTheBackgroundPausesAtTheNextFrameUnlessADialogIsOnScreen) {
    ASSERT_NE(startWith(kTwoPairs), nullptr);
    hostCalls();
    std::srand(31);
    const int next = std::rand();
    std::srand(31);
    AppShell::is_hide = true;
    frames(1);
    EXPECT_EQ(dialogShown(game), "pause");
    EXPECT_FALSE(AppShell::is_hide);
    EXPECT_EQ(std::rand(), next) << "no interstitial roll";
    EXPECT_TRUE(hostCalls().empty());
    ASSERT_NE(game->openDialog, nullptr);
    EXPECT_EQ(game->openDialog->parent(), game);
    EXPECT_EQ(game->openDialog->zOrder(), 3);

    // With the dialog open, or sliding out, another return opens nothing and still clears the flag.
    const DialogGame* first = game->openDialog;
    AppShell::is_hide = true;
    frames(1);
    EXPECT_EQ(game->openDialog, first);
    EXPECT_FALSE(AppShell::is_hide);
    game->resumeGame();
    AppShell::is_hide = true;
    frames(1);
    EXPECT_EQ(game->openDialog, first);
    EXPECT_FALSE(AppShell::is_hide);
    // If the flag had stayed set during the slide-out, the pause would open again here, right
    // after the player resumed.
    advance(0.5);
    EXPECT_EQ(dialogShown(game), "");
}

}  // namespace
