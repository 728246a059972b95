// The rate panel: its pictures, the share, exit and rate buttons along its bottom edge, and the
// actions behind them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialogs/DialogRate.h"
#include "engine/ui/Menu.h"
#include "game/support/PanelFixture.h"

namespace {

using gametest::dialogButton;
using gametest::tapOn;

// Opens the rate panel, compares its pictures and button positions with fixed figures, then taps
// the buttons and reads back which actions ran. The open() helper gives the three buttons actions
// that append a word to `runs`, so one vector shows both which button fired and in what order. The
// layout test reads positions through the panel's own content size, while the tap test replaces
// one action, disables the panel and clears `runs` before tapping again.
class DialogRateTest : public gametest::PanelTest {
protected:
    // A rate panel whose buttons note their presses in `runs`.
    DialogRate* open() {
        // A panel that could not be shown comes back as null before an action is set, so callers
        // have to assert on the result first. The actions capture `this`, which ties them to the
        // running fixture.
        DialogRate* d = show(DialogRate::create());
        if (!d) return nullptr;
        d->share([this] { runs.push_back("share"); });
        d->exit([this] { runs.push_back("exit"); });
        d->rate([this] { runs.push_back("rate"); });
        return d;
    }
    std::vector<std::string> runs;
};

TEST_F(DialogRateTest, UnderItsTitleThePanelAsksForARatingWithShareExitAndRateAlongItsBottom) {
    DialogRate* d = open();
    ASSERT_NE(d, nullptr);
    const eng::Size size = d->contentSize();
    EXPECT_TRUE(d->title->showsFrame(frame("text-love")));
    eng::Node* body = d->findByName("text-rate");
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(static_cast<eng::Sprite*>(body)->showsFrame(frame("text-rate")));
    EXPECT_EQ(centreOnPanel(d, body), eng::Vec2(size.width * 0.5f, size.height * 0.5f));

    // Left to right, 200 apart about the middle, 15 above the bottom edge.
    struct Place {
        const char* frame;
        float fromMiddle;
    };
    ASSERT_EQ(d->menu->childCount(), 3u);
    // The offsets are measured from half the panel's width: on a panel 600 wide the centres would
    // fall at 100, 300 and 500.
    for (const Place& p : {Place{"bt-share", -200}, Place{"bt-exit", 0}, Place{"bt-rate", 200}}) {
        SCOPED_TRACE(p.frame);
        auto* b = dynamic_cast<eng::MenuButton*>(dialogButton(d, p.frame));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(centreOnPanel(d, b), eng::Vec2(size.width * 0.5f + p.fromMiddle, 15));
        EXPECT_TRUE(b->normalImage()->showsFrame(frame(p.frame)));
        // Pressed and normal images share one frame, so the grey tint checked next is what tells a
        // press apart.
        EXPECT_TRUE(b->pressedImage()->showsFrame(frame(p.frame)));
        EXPECT_EQ(b->pressedImage()->color(), eng::Color3B(193, 193, 193));
    }
    // The three buttons stand clear of each other.
    const float gap = 200 - dialogButton(d, "bt-share")->contentSize().width;
    // Centres are 200 apart, so what is left after one button's width is the space between
    // neighbours, given buttons of equal width.
    EXPECT_GT(gap, 0.0f);
}

TEST_F(DialogRateTest, EachButtonRunsItsOwnActionTheOneSetLast) {
    DialogRate* d = open();
    ASSERT_NE(d, nullptr);
    // Setting an action again replaces the one from open(): plain "rate" must not appear in the
    // expected list below.
    d->rate([this] { runs.push_back("rate again"); });
    for (const char* name : {"bt-rate", "bt-share", "bt-exit", "bt-rate"}) tapOn(dialogButton(d, name));
    EXPECT_EQ(runs, (std::vector<std::string>{"rate again", "share", "exit", "rate again"}));
    EXPECT_EQ(d->parent(), scene) << "the panel never closes itself";
    EXPECT_EQ(effectsPlayed(), std::vector<std::string>{}) << "the panel's buttons make no sound of their own";

    // The presses above are cleared after disabling, so an empty list afterwards can come from
    // nothing but the ignored taps.
    d->disable();
    runs.clear();
    for (const char* name : {"bt-rate", "bt-share", "bt-exit"}) tapOn(dialogButton(d, name));
    EXPECT_EQ(runs, std::vector<std::string>{});
}

}  // namespace
