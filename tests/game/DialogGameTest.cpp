// The game dialog's three variants: what each shows, the best score the won and failed ones
// record, the sound and music switches of the pause one, and the actions behind its buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/DataHolder.h"
#include "dialogs/DialogGame.h"
#include "engine/nodes/Scene.h"
#include "engine/ui/Menu.h"
#include "game/support/DialogView.h"
#include "game/support/GameFixture.h"
#include "game/support/PanelFixture.h"

namespace {

using gametest::dialogButton;
using gametest::rowNumber;

// Opens the game dialog in mode 0 (pause), 1 (won) or 2 (failed) and checks its layout, what it
// stores and what its buttons run. open() attaches a recording action for each button, and tests
// find a button by node name, tap it and compare the names gathered in runs. Creating a dialog
// reads shared state: the stored best and DataHolder::score for the won and failed modes, the
// stored switches for pause. Tests therefore set these up before calling open().
class DialogGameTest : public gametest::PanelTest {
protected:
    // A dialog of a mode on the running scene, with each action counting its runs in `runs`.
    DialogGame* open(int mode) {
        DialogGame* d = DialogGame::create(mode);
        // An unknown mode gives no dialog, so this has to come before the actions are attached.
        if (!d) return nullptr;
        // All eight actions are set in every mode, even where the variant has no such button. A
        // button wired to the wrong action then leaves the wrong name in runs instead of silently
        // doing nothing.
        d->sound([this] { runs.push_back("sound"); });
        d->music([this] { runs.push_back("music"); });
        d->exit([this] { runs.push_back("exit"); });
        d->resume([this] { runs.push_back("resume"); });
        d->back([this] { runs.push_back("back"); });
        d->replay([this] { runs.push_back("replay"); });
        d->next([this] { runs.push_back("next"); });
        d->submit([this] { runs.push_back("submit"); });
        return show(d);
    }
    // The names of the menu's buttons, left to right.
    static std::vector<std::string> buttons(DialogGame* d) {
        std::vector<std::string> names;
        for (eng::Node* n : d->menu->children()) names.push_back(n->name());
        // Each name is looked up again to get its x, so the names within one menu must be unique.
        // Buttons with the same x come out in no fixed order.
        std::sort(names.begin(), names.end(), [d](const std::string& a, const std::string& b) {
            return dialogButton(d, a)->position().x < dialogButton(d, b)->position().x;
        });
        return names;
    }
    // Shared by all dialogs opened in one test, in the order of the taps. A test that taps in
    // several dialogs clears it in between.
    std::vector<std::string> runs;
};

// One variant and what it must show: rows stands for the score and best score lines, crown for the
// crown and the light behind it.
struct VariantCase {
    int mode;
    const char* title;
    std::vector<std::string> buttons;  // left to right
    bool rows, crown;
};

TEST_F(DialogGameTest, EachVariantShowsItsTitleItsButtonsAndOnlyItsOwnPictures) {
    const std::vector<VariantCase> table = {
        {0, "text-pause", {"bt-sound-o", "bt-back", "bt-music-o", "bt-resume"}, false, false},
        {1, "text-win", {"bt-back", "bt-highscore", "bt-next"}, true, true},
        {2, "text-failed", {"bt-back", "bt-highscore", "bt-replay"}, true, false},
    };
    for (const VariantCase& k : table) {
        SCOPED_TRACE(k.title);
        DialogGame* d = open(k.mode);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->title->showsFrame(frame(k.title)));
        std::vector<std::string> shown = buttons(d);
        // Pause: the two switches stand above the back and resume buttons at the same x.
        if (k.mode == 0) {
            EXPECT_EQ(dialogButton(d, "bt-sound-o")->position().x, dialogButton(d, "bt-back")->position().x);
            EXPECT_EQ(dialogButton(d, "bt-music-o")->position().x, dialogButton(d, "bt-resume")->position().x);
            // The pause buttons share their x in pairs, so their left to right order is not
            // settled. Both lists are sorted by name and compared as sets, after the checks above
            // have covered the columns.
            std::vector<std::string> expected = k.buttons;
            std::sort(expected.begin(), expected.end());
            std::sort(shown.begin(), shown.end());
            EXPECT_EQ(shown, expected);
        } else {
            EXPECT_EQ(shown, k.buttons);
        }
        // Comparing presence with the flag checks both ways: the picture must be there in its own
        // variants and missing in the others.
        EXPECT_EQ(d->findByName("lb-score") != nullptr, k.rows);
        EXPECT_EQ(d->findByName("lb-best") != nullptr, k.rows);
        EXPECT_EQ(d->findByName("ic-crown") != nullptr, k.crown);
        EXPECT_EQ(d->findByName("ic-crown-light") != nullptr, k.crown);
        d->removeFromParent(true);
    }
    // The modes just outside 0 to 2 are refused with null.
    EXPECT_EQ(DialogGame::create(3), nullptr);
    EXPECT_EQ(DialogGame::create(-1), nullptr);
}

TEST_F(DialogGameTest, ButtonsStandOnThePanelsBottomEdgeAndTheSwitchesAcrossItsMiddle) {
    DialogGame* pause = open(0);
    ASSERT_NE(pause, nullptr);
    const eng::Size size = pause->contentSize();
    EXPECT_EQ(dialogButton(pause, "bt-sound-o")->position(), eng::Vec2(150, size.height * 0.5f - 15));
    EXPECT_EQ(dialogButton(pause, "bt-music-o")->position(), eng::Vec2(size.width - 150, size.height * 0.5f - 15));
    EXPECT_EQ(dialogButton(pause, "bt-back")->position(), eng::Vec2(150, 15));
    EXPECT_EQ(dialogButton(pause, "bt-resume")->position(), eng::Vec2(size.width - 150, 15));
    // The pause dialog is still on the scene. The lookups go through each dialog's own menu, so
    // the two "bt-back" buttons don't get mixed up. The size taken from the pause panel is used
    // for this one too.
    DialogGame* won = open(1);
    ASSERT_NE(won, nullptr);
    EXPECT_EQ(dialogButton(won, "bt-back")->position(), eng::Vec2(150, 15));
    EXPECT_EQ(dialogButton(won, "bt-highscore")->position(), eng::Vec2(size.width * 0.5f, 15));
    EXPECT_EQ(dialogButton(won, "bt-next")->position(), eng::Vec2(size.width - 150, 15));
    EXPECT_EQ(won->findByName("lb-score")->position(), eng::Vec2(size.width * 0.5f, size.height - 195));
    // The best score line sits 105 below the score line and 10 to the right of the middle.
    EXPECT_EQ(won->findByName("lb-best")->position(), eng::Vec2(size.width * 0.5f + 10, size.height - 300));
}

// One stored best and one new score, with the texts the two rows must show and the exact list of
// writes expected while the dialog is created.
struct BestCase {
    int stored;  // -1: never stored
    int score;
    const char* scoreShown;
    const char* bestShown;
    std::vector<std::string> writes;
};

TEST_F(DialogGameTest, TheWonAndFailedDialogsRecordANewBestBeforeShowingIt) {
    // A score must be strictly higher to be written: 5400 against a stored 5400 writes nothing,
    // while 7300 against 6000 writes once. A best that was never stored acts like 0.
    const std::vector<BestCase> table = {
        {0, 5400, "5400", "5400", {"highscore=5400"}},
        {-1, 5400, "5400", "5400", {"highscore=5400"}},
        {9000, 5400, "5400", "9000", {}},
        {5400, 5400, "5400", "5400", {}},
        {6000, 7300, "7300", "7300", {"highscore=7300"}},
    };
    // Counts on across both modes, giving best-1.db to best-10.db, so no case finds the best
    // stored by an earlier one.
    int fresh = 0;
    for (int mode : {1, 2}) {
        for (const BestCase& k : table) {
            SCOPED_TRACE("mode " + std::to_string(mode) + ", stored " + std::to_string(k.stored));
            // Each case on a settings file of its own.
            const std::string file = (dataFolder() / ("best-" + std::to_string(++fresh) + ".db")).string();
            ASSERT_TRUE(eng::Settings::instance().open(file));
            // For -1 nothing is written, which leaves the key absent from the new file.
            if (k.stored >= 0) eng::Settings::instance().setInt("highscore", k.stored);
            gametest::StoreLog log(file);
            // The log is emptied after the stored best has been prepared, so what it holds later
            // comes from the dialog alone.
            log.clear();
            // Has to be set before open(), since the dialog compares and shows the score while it
            // is being created.
            DataHolder::score = k.score;
            DataHolder::highscore = 123;  // whatever memory holds, the stored best counts
            DialogGame* d = open(mode);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(log.writes(), k.writes);
            EXPECT_EQ(rowNumber(d, "lb-score"), k.scoreShown);
            EXPECT_EQ(rowNumber(d, "lb-best"), k.bestShown);
            // The field in memory must end up equal to the best shown, so the 123 is replaced even
            // when nothing is written, as with 5400 against 9000.
            EXPECT_EQ(std::to_string(DataHolder::highscore), k.bestShown);
            d->removeFromParent(true);
        }
    }
}

TEST_F(DialogGameTest, ThePauseDialogReadsTheStoredSwitchesAndShowsEachInItsState) {
    struct Case {
        bool sound, music;
    };
    // All four combinations, so that a dialog which confuses the two switches or ties them
    // together fails on the mixed ones.
    for (const Case& k : std::vector<Case>{{true, true}, {false, true}, {true, false}, {false, false}}) {
        SCOPED_TRACE(std::string(k.sound ? "sound on" : "sound off") + (k.music ? ", music on" : ", music off"));
        eng::Settings::instance().setBool("sound", k.sound);
        eng::Settings::instance().setBool("music", k.music);
        // The flags in memory start opposite to the stored values. They can match afterwards only
        // if creating the dialog has read the settings.
        AudioManager::SOUND_ENABLE = !k.sound;
        AudioManager::MUSIC_ENABLE = !k.music;
        DialogGame* d = open(0);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(AudioManager::SOUND_ENABLE, k.sound);
        EXPECT_EQ(AudioManager::MUSIC_ENABLE, k.music);
        // The toggle is found as "bt-sound-o" whether sound is on or off. Its current state shows
        // in the name of the selected item, ending in "-o" for on and "-f" for off.
        auto* sound = dynamic_cast<eng::MenuToggle*>(dialogButton(d, "bt-sound-o"));
        auto* music = dynamic_cast<eng::MenuToggle*>(dialogButton(d, "bt-music-o"));
        ASSERT_NE(sound, nullptr);
        ASSERT_NE(music, nullptr);
        EXPECT_EQ(sound->selectedItem()->name(), k.sound ? "bt-sound-o" : "bt-sound-f");
        EXPECT_EQ(music->selectedItem()->name(), k.music ? "bt-music-o" : "bt-music-f");
        d->removeFromParent(true);
    }
}

TEST_F(DialogGameTest, ASwitchTurnsToItsOtherStateAtEachTapAndThenRunsItsAction) {
    // Stored as off, so the first tap turns the switch on and the second turns it off again.
    eng::Settings::instance().setBool("sound", false);
    DialogGame* d = open(0);
    ASSERT_NE(d, nullptr);
    auto* sound = dynamic_cast<eng::MenuToggle*>(dialogButton(d, "bt-sound-o"));
    ASSERT_NE(sound, nullptr);
    gametest::tapOn(sound);
    EXPECT_EQ(sound->selectedItem()->name(), "bt-sound-o");
    // The whole list is compared, so an action that ran twice for one tap would fail here.
    EXPECT_EQ(runs, std::vector<std::string>{"sound"});
    gametest::tapOn(sound);
    EXPECT_EQ(sound->selectedItem()->name(), "bt-sound-f");
    EXPECT_EQ(runs, (std::vector<std::string>{"sound", "sound"}));

    // While pressed, the picture shrinks to 0.9; a tinted button darkens instead.
    auto* state = dynamic_cast<eng::MenuButton*>(sound->selectedItem());
    ASSERT_NE(state, nullptr);
    // The two kinds of button react differently: a switch picture shrinks and keeps its colour,
    // while a tinted button keeps its size and darkens to 193 in each channel.
    EXPECT_FLOAT_EQ(state->pressedImage()->scale(), 0.9f);
    EXPECT_EQ(state->pressedImage()->color(), eng::Color3B::white());
    auto* back = dynamic_cast<eng::MenuButton*>(dialogButton(d, "bt-back"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->pressedImage()->color(), eng::Color3B(193, 193, 193));
    EXPECT_FLOAT_EQ(back->pressedImage()->scale(), 1.0f);
}

// A button of one mode and the single name its tap must leave in runs.
struct PressCase {
    int mode;
    const char* button;
    const char* action;
};

// The same button name can mean different actions: "bt-back" runs exit in the pause dialog but
// back in the won and failed ones. The mode is therefore part of each case.
TEST_F(DialogGameTest, EachButtonRunsItsOwnActionAndNoOther) {
    const std::vector<PressCase> table = {
        {0, "bt-sound-o", "sound"}, {0, "bt-music-o", "music"}, {0, "bt-back", "exit"},
        {0, "bt-resume", "resume"}, {1, "bt-back", "back"},     {1, "bt-highscore", "submit"},
        {1, "bt-next", "next"},     {2, "bt-back", "back"},     {2, "bt-highscore", "submit"},
        {2, "bt-replay", "replay"},
    };
    for (const PressCase& k : table) {
        SCOPED_TRACE(std::string(k.button) + " of mode " + std::to_string(k.mode));
        // Emptied for each case, so the comparison below sees this tap alone and also catches a
        // second action running along with the right one.
        runs.clear();
        DialogGame* d = open(k.mode);
        ASSERT_NE(d, nullptr);
        eng::MenuItem* item = dialogButton(d, k.button);
        ASSERT_NE(item, nullptr);
        gametest::tapOn(item);
        EXPECT_EQ(runs, std::vector<std::string>{k.action});
        d->removeFromParent(true);
    }
}

TEST_F(DialogGameTest, AnActionSetAgainReplacesTheFirstAndAnUnsetOneDoesNothing) {
    // Created directly, because open() would already have set every action and there would be no
    // unset one to tap.
    DialogGame* d = DialogGame::create(1);
    ASSERT_NE(d, nullptr);
    scene->addChild(d, 3);
    // Half a second is the length of the panel's slide, so the button is at rest when tapped.
    advance(0.5);
    gametest::tapOn(dialogButton(d, "bt-next"));  // no action yet
    EXPECT_TRUE(runs.empty());
    d->next([this] { runs.push_back("first"); });
    // Setting an action replaces the earlier one instead of adding to it, so a single tap leaves
    // just "second".
    d->next([this] { runs.push_back("second"); });
    gametest::tapOn(dialogButton(d, "bt-next"));
    EXPECT_EQ(runs, std::vector<std::string>{"second"});
}

TEST_F(DialogGameTest, TheWinCrownRestsOnTheTopEdgeBeforeARayBurstTurningOnceEveryThreeSeconds) {
    DialogGame* d = open(1);
    ASSERT_NE(d, nullptr);
    const eng::Size size = d->contentSize();
    auto* light = dynamic_cast<eng::Sprite*>(d->findByName("ic-crown-light"));
    auto* crown = dynamic_cast<eng::Sprite*>(d->findByName("ic-crown"));
    ASSERT_NE(light, nullptr);
    ASSERT_NE(crown, nullptr);
    EXPECT_EQ(light->zOrder(), -1) << "drawn behind the panel";
    // The anchor is the middle of the picture's bottom edge. Together with the position below, it
    // puts the turning point on the middle of the panel's top edge.
    EXPECT_EQ(light->anchorPoint(), eng::Vec2(0.5f, 0.0f));
    EXPECT_EQ(light->position(), eng::Vec2(size.width * 0.5f, size.height));
    EXPECT_EQ(crown->anchorPoint(), eng::Vec2(0.5f, 0.0f));
    // Three lower than the edge, so the crown's bottom overlaps the panel slightly.
    EXPECT_EQ(crown->position(), eng::Vec2(size.width * 0.5f, size.height - 3));
    EXPECT_EQ(crown->zOrder(), 0);
    // The mirrored half hangs below the first, so the two make one burst about the edge's middle.
    ASSERT_EQ(light->childCount(), 1u);
    auto* lower = dynamic_cast<eng::Sprite*>(static_cast<eng::Node*>(light->children().front()));
    ASSERT_NE(lower, nullptr);
    EXPECT_TRUE(lower->isFlippedY());
    EXPECT_TRUE(lower->showsFrame(frame("ic-crown-light")));
    // Measured from the light's own lower left corner, so the negative height moves the half one
    // full picture down. Being a child of the light, it turns along with it.
    EXPECT_EQ(lower->position(), eng::Vec2(light->contentSize().width * 0.5f, -light->contentSize().height));
    // The light may have turned already while the dialog was being shown, so the angles below are
    // measured from here.
    const float start = light->rotation();
    advance(1.5);
    // One turn takes 3 seconds, so 1.5 seconds make 180 degrees.
    EXPECT_NEAR(light->rotation() - start, 180.0f, 0.5f);
    advance(1.5);
    EXPECT_NEAR(std::fmod(light->rotation() - start, 360.0f), 0.0f, 0.5f);
    advance(0.75);
    // 3.75 seconds in all give 450 degrees, which is 90 after taking off the full turn. The
    // remainder makes the check work whether the rotation keeps growing or wraps at 360.
    EXPECT_NEAR(std::fmod(light->rotation() - start, 360.0f), 90.0f, 0.5f) << "and on, for as long as it shows";
}

}  // namespace
