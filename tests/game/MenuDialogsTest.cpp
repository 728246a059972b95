// The title screen's panels: opening one over the dimmed screen, the back key and the launch
// counter that picks the rate or the exit panel, and closing a panel with a tap beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/DataHolder.h"
#include "engine/nodes/Scene.h"
#include "game/support/MenuPanelFixture.h"
#include "scenes/SceneLoading.h"

namespace {

using gametest::focusOrder;
using gametest::kFrame;
using gametest::screenBox;

// How the player opens each panel on the title screen.
enum class Opener { SettingsButton, BackKey, BackKeyWithRatingDue };

const char* nameOf(Opener o) {
    switch (o) {
        case Opener::SettingsButton: return "settings button";
        case Opener::BackKey: return "back key";
        case Opener::BackKeyWithRatingDue: return "back key with a rating due";
    }
    return "?";
}

class MenuDialogsTest : public gametest::MenuPanelTest {
protected:
    void open(Opener o) {
        switch (o) {
            case Opener::SettingsButton: press("bt-setting"); break;
            case Opener::BackKey: DataHolder::rate = 0; backKey(); break;
            case Opener::BackKeyWithRatingDue: DataHolder::rate = 6; backKey(); break;
        }
    }
    static const char* panelOf(Opener o) {
        return o == Opener::SettingsButton ? "settings" : o == Opener::BackKey ? "exit" : "rate";
    }
    // Whether the node is still on the title screen.
    bool onMenu(const eng::Node* node) const {
        for (eng::Node* n : menu->children())
            if (n == node) return true;
        return false;
    }
    // The share button is the title screen's plainest: a press shares the best score at once.
    bool titleButtonsReact() {
        hostCalls();
        press("bt-share");
        const std::vector<std::string> calls = hostCalls();
        return !calls.empty() && calls.front().rfind("share|", 0) == 0;
    }
    // A new start of the game: a fresh process's state, the loading screen counting the launch,
    // then the title screen.
    SceneMenu* launch() {
        gametest::resetDataHolder();
        // Held until the new title screen is found, so that it cannot share the old one's address.
        const eng::RefPtr<SceneMenu> last(menu);
        menu = nullptr;
        eng::Director::instance().runScene(SceneLoading::createScene());
        for (int i = 0; i < 10 && (!running<SceneMenu>() || running<SceneMenu>() == last.get()); ++i) frames(1);
        menu = running<SceneMenu>() != last.get() ? running<SceneMenu>() : nullptr;
        return menu;
    }
};

TEST_F(MenuDialogsTest, TheSettingsButtonDimsTheTitleScreenAndSlidesTheSettingsPanelOverIt) {
    ASSERT_NE(readyMenu(), nullptr);
    drawFrames(true);
    frames(1);
    const eng::Color4B before = pixelAt(kBesideThePanel);

    press("bt-setting");
    EXPECT_EQ(panelShown(), "settings");
    EXPECT_EQ(effectsPlayed(), std::vector<std::string>{"raw/so-button.mp3"});
    eng::ColorLayer* dim = menu->dimLayer;
    ASSERT_NE(dim, nullptr);
    EXPECT_EQ(dim->color(), eng::Color3B(0, 0, 0));
    EXPECT_EQ(dim->opacity(), 157);
    EXPECT_EQ(screenBox(dim), eng::Rect(0, 0, 768, 1280));
    EXPECT_FALSE(menu->buttonMenu->isEnabled());

    // The dim layer and then the panel, above everything else of the title screen.
    const std::vector<eng::Node*> layer(menu->children().begin(), menu->children().end());
    const auto dimAt = std::find(layer.begin(), layer.end(), dim);
    const auto panelAt = std::find(layer.begin(), layer.end(), menu->openDialog);
    ASSERT_NE(dimAt, layer.end());
    ASSERT_NE(panelAt, layer.end());
    EXPECT_LT(dimAt, panelAt);
    EXPECT_EQ(dim->zOrder(), 3);
    EXPECT_EQ(menu->openDialog->zOrder(), 3);
    for (eng::Node* n : layer) {
        if (n != dim && n != menu->openDialog) {
            EXPECT_LT(n->zOrder(), 3);
        }
    }

    // It slides in from above the screen to its centre in half a second.
    EXPECT_EQ(menu->openDialog->position(), eng::Vec2(384, 2560));
    advance(0.5);
    EXPECT_EQ(menu->openDialog->position(), eng::Vec2(384, 640));
    const eng::Color4B after = pixelAt(kBesideThePanel);
    drawFrames(false);
    // Black at 157 of 255 leaves 98 of 255 of the screen beneath.
    for (auto [was, is] : {std::pair{before.r, after.r}, std::pair{before.g, after.g}, std::pair{before.b, after.b}})
        EXPECT_NEAR(is, was * 98 / 255, 2);

    // The title screen's buttons rest while the panel is open.
    EXPECT_FALSE(titleButtonsReact());
    press("bt-play");
    advance(1.0);
    EXPECT_EQ(running<SceneMenu>(), menu) << "play does not react under a panel";
}

struct CounterCase {
    int counter;  // as the loading screen left it
    const char* panel;
    int counterAfter;
    std::vector<std::string> writes;
};

TEST_F(MenuDialogsTest, TheBackKeyAsksForARatingOnlyAfterMoreThanFiveStartsAndThenCountsAgainFromZero) {
    const std::vector<CounterCase> table = {
        {-1, "exit", -1, {}},
        {0, "exit", 0, {}},
        {1, "exit", 1, {}},
        {5, "exit", 5, {}},
        {6, "rate", 0, {"save_rate=0"}},
        {7, "rate", 0, {"save_rate=0"}},
        {4000, "rate", 0, {"save_rate=0"}},
    };
    for (const CounterCase& k : table) {
        SCOPED_TRACE("counter " + std::to_string(k.counter));
        store().setInt("save_rate", k.counter);
        DataHolder::rate = k.counter;
        ASSERT_NE(readyMenu(), nullptr);
        storeLog().clear();
        backKey();
        EXPECT_EQ(panelShown(), k.panel);
        EXPECT_EQ(DataHolder::rate, k.counterAfter);
        EXPECT_EQ(storeLog().writes(), k.writes);
        EXPECT_EQ(effectsPlayed(), std::vector<std::string>{"raw/so-button.mp3"});
        EXPECT_NE(menu->dimLayer, nullptr);
        EXPECT_FALSE(menu->buttonMenu->isEnabled());
    }
}

TEST_F(MenuDialogsTest, AfterThePromptTheNextBackKeyOfTheSameRunOpensTheExitPanel) {
    ASSERT_NE(readyMenu(), nullptr);
    open(Opener::BackKeyWithRatingDue);
    EXPECT_EQ(panelShown(), "rate");
    advance(0.5);
    tapBeside();
    advance(0.5);
    EXPECT_EQ(panelShown(), "");
    backKey();
    EXPECT_EQ(panelShown(), "exit");
    EXPECT_EQ(store().getInt("save_rate", 99), 0);
}

TEST_F(MenuDialogsTest, ThePromptComesOnTheSixthStartAndAgainSixStartsAfterEachOne) {
    // Starts of the game, each ending on the back key's panel: 1..5 exit, 6 rate, 7..11 exit,
    // 12 rate, where the player rates; from then on never again.
    std::string seen;
    for (int start = 1; start <= 20; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        ASSERT_NE(launch(), nullptr);
        backKey();
        const std::string panel = panelShown();
        seen += panel == "rate" ? 'R' : panel == "exit" ? '.' : '?';
        if (start == 12 && panel == "rate") {
            advance(0.5);
            pressOnPanel("bt-rate");
        }
    }
    EXPECT_EQ(seen, ".....R.....R........");
    EXPECT_EQ(store().getInt("save_rate", 0), -1);
}

struct BusyCase {
    Opener opener;
    const char* phase;
    bool closing;
    double wait;  // after the panel opened, or after the tap beside it when closing
};

TEST_F(MenuDialogsTest, TheBackKeyOverAPanelSlidingInShownOrClosingDoesNothingAtAll) {
    std::vector<BusyCase> table;
    for (Opener o : {Opener::SettingsButton, Opener::BackKey, Opener::BackKeyWithRatingDue}) {
        table.push_back({o, "sliding in", false, 0.1});
        table.push_back({o, "shown", false, 0.6});
        table.push_back({o, "closing", true, 0.25});
        table.push_back({o, "in the last frame of closing", true, 0.5 - kFrame});
    }
    for (const BusyCase& k : table) {
        SCOPED_TRACE(std::string(nameOf(k.opener)) + ", " + k.phase);
        ASSERT_NE(readyMenu(), nullptr);
        open(k.opener);
        if (k.closing) {
            advance(0.5);
            tapBeside();
        }
        advance(k.wait);
        Dialog* panel = menu->openDialog;
        eng::ColorLayer* dim = menu->dimLayer;
        ASSERT_NE(panel, nullptr);
        // A rating would be due now: a second panel would be the rate panel and reset the counter.
        DataHolder::rate = 6;
        storeLog().clear();
        forget();

        backKey();
        EXPECT_EQ(effectsPlayed(), std::vector<std::string>{}) << "no click";
        EXPECT_EQ(menu->openDialog, panel);
        EXPECT_EQ(menu->dimLayer, dim);
        EXPECT_EQ(panelShown(), panelOf(k.opener));
        EXPECT_EQ(DataHolder::rate, 6);
        EXPECT_EQ(storeLog().writes(), std::vector<std::string>{});
        EXPECT_EQ(hostCalls(), std::vector<std::string>{});
        int panels = 0;
        for (eng::Node* n : menu->children()) panels += dynamic_cast<Dialog*>(n) != nullptr;
        EXPECT_EQ(panels, 1);
    }
}

// A title-screen button held down while the back key opens the exit panel over it: the release
// finds the buttons switched off, and nothing of the button happens under the panel.
struct HeldUnderPanelCase {
    const char* button;
};

TEST_F(MenuDialogsTest, AButtonHeldWhileTheBackKeyOpensThePanelDoesNothingWhenReleased) {
    for (const HeldUnderPanelCase& c : {HeldUnderPanelCase{"bt-share"}, HeldUnderPanelCase{"bt-rate"},
                                        HeldUnderPanelCase{"bt-moregame"}, HeldUnderPanelCase{"bt-play"}}) {
        SCOPED_TRACE(c.button);
        ASSERT_NE(readyMenu(), nullptr);
        opened.clear();
        eng::MenuButton* button = menuButton(c.button);
        ASSERT_NE(button, nullptr);
        const eng::Rect box = screenBox(button);
        const eng::Vec2 middle{box.midX(), box.midY()};
        eng::Director::instance().input().touchBegan(0, middle);
        ASSERT_TRUE(button->isPressed());
        DataHolder::rate = 0;
        backKey();
        ASSERT_EQ(panelShown(), "exit");
        forget();

        eng::Director::instance().input().touchEnded(0, middle);
        advance(1.0);
        EXPECT_EQ(effectsPlayed(), std::vector<std::string>{}) << "no click";
        EXPECT_EQ(hostCalls(), std::vector<std::string>{}) << "nothing shared";
        EXPECT_EQ(opened, std::vector<std::string>{}) << "no page opened";
        EXPECT_EQ(running<SceneMenu>(), menu) << "no game started";
        EXPECT_EQ(panelShown(), "exit");
        EXPECT_FALSE(button->isPressed());
    }
}

TEST_F(MenuDialogsTest, TheKeyFocusVisitsTheTitleButtonsAsTheyStandThenOnlyThoseOfTheOpenPanel) {
    ASSERT_NE(readyMenu(), nullptr);
    EXPECT_EQ(eng::Menu::topmostFocusable(), menu->buttonMenu);
    EXPECT_EQ(focusOrder(), (std::vector<std::string>{"bt-setting", "bt-play", "bt-share", "bt-rate",
                                                      "bt-highscore", "bt-moregame"}));
    // A key's press is the tap's: the click, then the share.
    ASSERT_TRUE(menu->buttonMenu->activateItem(menuButton("bt-share")));
    EXPECT_EQ(effectsPlayed(), std::vector<std::string>{"raw/so-button.mp3"});
    const std::vector<std::string> calls = hostCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().rfind("share|", 0), 0u);

    openExitPanel();
    ASSERT_NE(menu->openDialog, nullptr);
    EXPECT_EQ(eng::Menu::topmostFocusable(), menu->openDialog->menu);
    const std::vector<std::string> panel = focusOrder();
    ASSERT_EQ(panel.size(), 2u) << "the promoted game above OK";
    EXPECT_EQ(panel[1], "bt-ok");
    // The title screen's buttons under the panel take no key.
    forget();
    EXPECT_FALSE(menu->buttonMenu->activateItem(menuButton("bt-share")));
    EXPECT_EQ(hostCalls(), std::vector<std::string>{});

    // Closing it gives the focus back to the title screen once it has gone.
    tapBeside();
    advance(0.6);
    EXPECT_EQ(eng::Menu::topmostFocusable(), menu->buttonMenu);
}

TEST_F(MenuDialogsTest, KeysOtherThanBackAreIgnored) {
    ASSERT_NE(readyMenu(), nullptr);
    for (int key : {0, 5, 7, 13, int{'a'}, 1073741882 /* F1 */}) {
        SCOPED_TRACE(key);
        eng::Director::instance().input().keyReleased(key);
        EXPECT_EQ(panelShown(), "");
        EXPECT_EQ(effectsPlayed(), std::vector<std::string>{});
    }
    EXPECT_TRUE(menu->buttonMenu->isEnabled());
}

TEST_F(MenuDialogsTest, ATapBesideAPanelSlidesItDownAndLiftsTheDimInHalfASecondThenTheButtonsReactAgain) {
    for (Opener o : {Opener::SettingsButton, Opener::BackKey, Opener::BackKeyWithRatingDue}) {
        SCOPED_TRACE(nameOf(o));
        ASSERT_NE(readyMenu(), nullptr);
        open(o);
        advance(0.5);
        Dialog* panel = menu->openDialog;
        eng::ColorLayer* dim = menu->dimLayer;
        ASSERT_NE(panel, nullptr);
        const eng::RefPtr<Dialog> keepPanel(panel);
        const eng::RefPtr<eng::ColorLayer> keepDim(dim);
        forget();

        tapBeside();
        EXPECT_EQ(effectsPlayed(), std::vector<std::string>{}) << "closing makes no sound";
        EXPECT_FALSE(panel->menu->isEnabled()) << "the panel's buttons stop at once";
        advance(0.25);
        EXPECT_LT(panel->position().y, 640.0f);
        EXPECT_GT(dim->opacity(), 0);
        EXPECT_LT(dim->opacity(), 157);
        EXPECT_FALSE(titleButtonsReact()) << "not yet";

        advance(0.25 - kFrame);
        EXPECT_TRUE(onMenu(panel));
        frames(1);
        // Gone, a screen below, and the title screen works again.
        EXPECT_FALSE(onMenu(panel));
        EXPECT_FALSE(onMenu(dim));
        EXPECT_EQ(panel->position(), eng::Vec2(384, -640));
        EXPECT_EQ(menu->openDialog, nullptr);
        EXPECT_EQ(menu->dimLayer, nullptr);
        EXPECT_TRUE(menu->buttonMenu->isEnabled());
        EXPECT_TRUE(titleButtonsReact());
        // And another panel can open.
        press("bt-setting");
        EXPECT_EQ(panelShown(), "settings");
    }
}

struct TapCase {
    const char* where;
    eng::Vec2 fromCorner;  // from the panel's lower left corner, as a fraction of its size
    eng::Vec2 offset;      // then moved by so many units
    bool closes;
};

TEST_F(MenuDialogsTest, ATapOnThePanelBesideItsButtonsLeavesItOpenAndOneJustPastItsEdgeClosesIt) {
    const std::vector<TapCase> table = {
        {"lower left corner", {0, 0}, {2, 2}, false},
        {"upper right corner", {1, 1}, {-2, -2}, false},
        {"title", {0.5f, 1}, {0, -43}, false},
        {"left of the left edge", {0, 0.5f}, {-2, 0}, true},
        {"right of the right edge", {1, 0.5f}, {2, 0}, true},
        {"below the bottom edge, clear of the buttons hanging over it", {0.1f, 0}, {0, -2}, true},
        {"above the top edge", {0.5f, 1}, {0, 2}, true},
    };
    for (Opener o : {Opener::SettingsButton, Opener::BackKey}) {
        for (const TapCase& k : table) {
            SCOPED_TRACE(std::string(nameOf(o)) + ", " + k.where);
            ASSERT_NE(readyMenu(), nullptr);
            open(o);
            advance(0.5);
            const eng::Rect box = screenBox(menu->openDialog);
            touch(eng::Vec2{box.minX() + box.size.width * k.fromCorner.x + k.offset.x, box.minY() + box.size.height * k.fromCorner.y + k.offset.y});
            advance(1.0);
            EXPECT_EQ(panelShown(), k.closes ? "" : panelOf(o));
        }
    }
}

TEST_F(MenuDialogsTest, ATapWhereThePanelIsHeadingButHasNotReachedYetClosesIt) {
    // The panel is judged where it is drawn: a tenth of a second in, it is still far above the
    // screen's centre.
    ASSERT_NE(readyMenu(), nullptr);
    open(Opener::BackKey);
    advance(0.1);
    ASSERT_GT(screenBox(menu->openDialog).minY(), 1000.0f);
    touch({384, 640});
    advance(0.5);
    EXPECT_EQ(panelShown(), "");
    EXPECT_TRUE(menu->buttonMenu->isEnabled());
}

TEST_F(MenuDialogsTest, ASecondTapBesideAClosingPanelRemovesItOnceAtTheEndOfTheFirstSlide) {
    ASSERT_NE(readyMenu(), nullptr);
    open(Opener::BackKey);
    advance(0.5);
    Dialog* panel = menu->openDialog;
    const eng::RefPtr<Dialog> keep(panel);
    tapBeside();
    advance(0.25);
    tapBeside();
    tapBeside();
    EXPECT_TRUE(onMenu(panel));
    advance(0.25);
    EXPECT_FALSE(onMenu(panel)) << "half a second after the first tap";
    EXPECT_EQ(menu->openDialog, nullptr);
    EXPECT_EQ(menu->dimLayer, nullptr);
    EXPECT_TRUE(menu->buttonMenu->isEnabled());

    // The slides still pending are gone with the panel: a new panel is left alone.
    backKey();
    Dialog* next = menu->openDialog;
    ASSERT_NE(next, nullptr);
    advance(1.0);
    EXPECT_EQ(menu->openDialog, next);
    EXPECT_EQ(next->position(), eng::Vec2(384, 640));
    EXPECT_NE(menu->dimLayer, nullptr);
    EXPECT_EQ(menu->dimLayer->opacity(), 157);
}

}  // namespace
