// The pause button until the dialog flow comes: its click, the pause request with the
// interstitial roll when the board is free, and the toast otherwise.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/nodes/Menu.h"
#include "game/support/GameFixture.h"

namespace {

const std::vector<std::string> kTwoPairs = {
    "2345234511", "3452345234", "4523452345", "5234523452", "2345234523",
    "3452345234", "4523452345", "5234523452", "2345234523", "1152345234",
};

class ScenePause : public gametest::GameTest {};

TEST_F(ScenePause, OnAFreeBoardThePauseIsRequestedAndOneNumberIsDrawnForTheInterstitial) {
    ASSERT_NE(startWith(kTwoPairs), nullptr);
    eng::AudioEngine::instance().clearRecord();
    hostCalls();
    std::srand(31);
    game->pauseButtonHandler();
    const int drawnNext = std::rand();
    std::srand(31);
    std::rand();  // the roll
    EXPECT_EQ(drawnNext, std::rand());
    EXPECT_EQ(effectsPlayed(), std::vector<std::string>{"raw/so-button.mp3"});
    EXPECT_EQ(game->requestedDialogs, std::vector<int>{0});
    EXPECT_NE(game->openDialog, nullptr);
    EXPECT_FALSE(game->turnReady);
    EXPECT_FALSE(game->buttonMenu->isEnabled());
    EXPECT_TRUE(toasts().empty());
}

struct RefusedCase {
    const char* what;
    bool tapFirst;
    bool dialogFirst;
};

TEST_F(ScenePause, DuringATurnOrWithADialogOpenThePauseOnlyAsksToWait) {
    for (const RefusedCase& k : std::vector<RefusedCase>{{"during a turn", true, false}, {"with a dialog open", false, true}}) {
        SCOPED_TRACE(k.what);
        eng::Director::instance().reset();
        gametest::resetDataHolder();
        DataHolder::lv_ms = 99999;
        ASSERT_NE(startWith(kTwoPairs), nullptr);
        if (k.tapFirst) tap(0, 0);
        if (k.dialogFirst) game->createDialog(0);
        const std::vector<int> requested = game->requestedDialogs;
        eng::AudioEngine::instance().clearRecord();
        hostCalls();
        std::srand(31);
        const int next = std::rand();
        std::srand(31);
        game->pauseButtonHandler();
        EXPECT_EQ(std::rand(), next) << "no roll";
        EXPECT_EQ(effectsPlayed(), std::vector<std::string>{"raw/so-button.mp3"});
        EXPECT_EQ(toasts(), std::vector<std::string>{"Please wait until end of turn !|false"});
        EXPECT_EQ(game->requestedDialogs, requested);
    }
}

}  // namespace
