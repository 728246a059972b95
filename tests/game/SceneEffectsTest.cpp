// The burst of every removed block ("+N" and four stars with their sixteen random numbers) and
// the combo banner, on a running game scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/actions/Easing.h"
#include "engine/nodes/BitmapLabel.h"
#include "game/support/BoardText.h"
#include "game/support/GameFixture.h"

namespace {

using gametest::kFrame;

using boardtext::kStripes;
using boardtext::kLastTap;

// kStripes with a pair of colour 1 at the top, (4, 9)-(5, 9), so that a level goes on after a tap
// elsewhere.
std::vector<std::string> withKeeper() {
    std::vector<std::string> rows = kStripes;
    rows[0][4] = rows[0][5] = '1';
    return rows;
}

// ... and the bottom left cell and its right neighbour of colour `t` (1 or 4: a pair on its own).
std::vector<std::string> pairAtBottomLeft(char t) {
    std::vector<std::string> rows = withKeeper();
    rows[9][0] = rows[9][1] = t;
    return rows;
}

// Colour 1 in column 0 rows 0..5 (a group of 6) and in column 9 rows 0..6 (a group of 7).
std::vector<std::string> twoCombos() {
    std::vector<std::string> rows = withKeeper();
    for (int r = 0; r <= 5; ++r) rows[static_cast<std::size_t>(9 - r)][0] = '1';
    for (int r = 0; r <= 6; ++r) rows[static_cast<std::size_t>(9 - r)][9] = '1';
    return rows;
}

// The numbers of one star as the game draws them.
struct StarDraw {
    eng::Vec2 by;
    float height;
};

// The four stars of one removal from the C library's generator, in the game's order.
std::vector<StarDraw> drawStars() {
    std::vector<StarDraw> out;
    for (int k = 0; k < 4; ++k) {
        std::rand();
        const int a = std::rand(), b = std::rand(), e = std::rand();
        const float side = k % 2 == 0 ? 1.0f : -1.0f;
        out.push_back({{side * static_cast<float>(50 + a % 20), -static_cast<float>(40 + b % 30)},
                       k < 2 ? static_cast<float>(70 + e % 20) : -static_cast<float>(e % 20)});
    }
    return out;
}

class SceneEffects : public gametest::GameTest {
protected:
    // The panel's effect nodes (z-order 2) other than the combo banner, in the order they came.
    std::vector<eng::Node*> effects() const {
        std::vector<eng::Node*> out;
        for (eng::Node* n : game->panel->children())
            if (n->zOrder() == 2 && n != game->comboBanner) out.push_back(n);
        return out;
    }
    std::vector<eng::BitmapLabel*> texts() const {
        std::vector<eng::BitmapLabel*> out;
        for (eng::Node* n : effects())
            if (auto* l = dynamic_cast<eng::BitmapLabel*>(n)) out.push_back(l);
        return out;
    }
    std::vector<eng::Sprite*> stars() const {
        std::vector<eng::Sprite*> out;
        for (eng::Node* n : effects())
            if (auto* s = dynamic_cast<eng::Sprite*>(n)) out.push_back(s);
        return out;
    }
};

struct StarFrameCase {
    int type;
    const char* frame;
};

TEST_F(SceneEffects, EachColourHasItsStarAndEveryOtherValueTheGreenOne) {
    const std::vector<StarFrameCase> table = {{1, "star-green"}, {2, "star-yellow"}, {3, "star-red"},  {4, "star-blue"},
                                              {5, "star-cyan"},  {0, "star-green"},  {6, "star-green"}, {-1, "star-green"}};
    for (const StarFrameCase& k : table) {
        SCOPED_TRACE(k.type);
        ASSERT_NE(frame(k.frame), nullptr);
        EXPECT_EQ(SceneGame::getStarFrame(k.type), frame(k.frame));
    }
}

TEST_F(SceneEffects, ARemovalBurstsIntoAPlusFiveAndFourStarsFromSixteenRandomNumbers) {
    DataHolder::lv_ms = 99999;
    ASSERT_NE(startWith(pairAtBottomLeft('4')), nullptr);
    std::srand(4242);
    tap(0, 0);  // removes (0, 0), then (1, 0)
    const int drawnNext = std::rand();

    // The same numbers drawn here: four per star, four stars per removal, nothing else.
    std::srand(4242);
    const std::vector<StarDraw> first = drawStars();
    const std::vector<StarDraw> second = drawStars();
    EXPECT_EQ(drawnNext, std::rand()) << "the game drew exactly 32 numbers";

    // Label, four stars, label, four stars: the order of the removals.
    const std::vector<eng::Node*> nodes = effects();
    ASSERT_EQ(nodes.size(), 10u);
    const eng::Vec2 at[2] = {{57, 53}, {127, 53}};
    const std::vector<StarDraw>* draws[2] = {&first, &second};
    for (int removal = 0; removal < 2; ++removal) {
        SCOPED_TRACE("removal " + std::to_string(removal));
        auto* text = dynamic_cast<eng::BitmapLabel*>(nodes[static_cast<std::size_t>(removal * 5)]);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), "+5");
        EXPECT_EQ(text->font(), eng::BitmapFont::load("fonts/font-3.fnt"));
        EXPECT_EQ(text->position(), at[removal]);
        EXPECT_FLOAT_EQ(text->scale(), 0.0f);
        EXPECT_EQ(text->parent(), game->panel);
        for (int k = 0; k < 4; ++k) {
            auto* star = dynamic_cast<eng::Sprite*>(nodes[static_cast<std::size_t>(removal * 5 + 1 + k)]);
            ASSERT_NE(star, nullptr);
            EXPECT_TRUE(star->showsFrame(frame("star-blue")));
            EXPECT_EQ(star->position(), at[removal]);
            EXPECT_FLOAT_EQ(star->scale(), 1.2f);
            EXPECT_EQ(star->zOrder(), 2);
        }
    }

    // Half way through the jump: half the distance, plus the full height of the one hop.
    frames(30);
    for (int removal = 0; removal < 2; ++removal) {
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE("removal " + std::to_string(removal) + " star " + std::to_string(k));
            const StarDraw& d = (*draws[removal])[static_cast<std::size_t>(k)];
            const eng::Sprite* star = static_cast<eng::Sprite*>(nodes[static_cast<std::size_t>(removal * 5 + 1 + k)]);
            EXPECT_NEAR(star->position().x, at[removal].x + d.by.x * 0.5f, 1e-3);
            EXPECT_NEAR(star->position().y, at[removal].y + d.by.y * 0.5f + d.height, 1e-3);
            EXPECT_NEAR(star->rotation(), 300.0f, 1e-2);  // 720° over 1.2 s, linear
            EXPECT_NEAR(star->opacity(), 255 * (1 - 0.5 / 1.2), 1);  // fading over 1.2 s
        }
        const auto* text = static_cast<eng::BitmapLabel*>(nodes[static_cast<std::size_t>(removal * 5)]);
        EXPECT_FLOAT_EQ(text->scale(), 0.3f) << "grown in 0.3 s";
        EXPECT_NEAR(text->position().y, 53.0f + 10.0f * 0.2f / 0.5f, 1e-3);
        EXPECT_NEAR(text->opacity(), 255 * (1.0 - 0.5 / 0.8), 1);
    }
    frames(30);
    for (int removal = 0; removal < 2; ++removal)
        for (int k = 0; k < 4; ++k) {
            const StarDraw& d = (*draws[removal])[static_cast<std::size_t>(k)];
            const eng::Sprite* star = static_cast<eng::Sprite*>(nodes[static_cast<std::size_t>(removal * 5 + 1 + k)]);
            EXPECT_EQ(star->position(), at[removal] + d.by) << "landed";
        }
}

// Without a panel to put them on, no star is made, yet every removal draws its sixteen numbers:
// what is drawn afterwards (the next level's board) must not depend on it.
TEST_F(SceneEffects, ARemovalWithoutItsPanelStillDrawsItsSixteenNumbers) {
    DataHolder::lv_ms = 99999;
    ASSERT_NE(startWith(pairAtBottomLeft('4')), nullptr);
    eng::Sprite* panel = game->panel;
    const std::size_t before = panel->childCount();
    game->panel = nullptr;
    std::srand(777);
    game->createEffect(0, 0, 5);
    const int drawnNext = std::rand();
    game->panel = panel;
    std::srand(777);
    for (int i = 0; i < 16; ++i) std::rand();
    EXPECT_EQ(drawnNext, std::rand());
    EXPECT_EQ(panel->childCount(), before) << "nothing was added anywhere";
}

TEST_F(SceneEffects, EveryEffectNodeHasLeftThePanelWhenItsFadeEnds) {
    DataHolder::lv_ms = 99999;
    ASSERT_NE(startWith(pairAtBottomLeft('1')), nullptr);
    tap(0, 0);
    EXPECT_EQ(texts().size(), 2u);
    EXPECT_EQ(stars().size(), 8u);
    frames(47);
    EXPECT_EQ(texts().size(), 2u);
    frames(1);  // 0.8 s: the texts have faded
    EXPECT_TRUE(texts().empty());
    EXPECT_EQ(stars().size(), 8u);
    frames(23);
    EXPECT_EQ(stars().size(), 8u);
    frames(1);  // 1.2 s: so have the stars
    EXPECT_TRUE(effects().empty());
}

TEST_F(SceneEffects, AnOutOfRangeSavedColourBurstsIntoGreenStars) {
    DataHolder::lv_ms = 99999;
    DataHolder::conti = true;
    auto types = boardtext::parse(withKeeper());
    types[static_cast<std::size_t>(BoardModel::index(0, 0))] = 9;
    types[static_cast<std::size_t>(BoardModel::index(1, 0))] = 9;
    DataHolder::save_str = boardtext::saveText(types);
    ASSERT_NE(start(), nullptr);
    advance(3.5);
    tap(1, 0);
    ASSERT_EQ(stars().size(), 8u);
    for (eng::Sprite* s : stars()) EXPECT_TRUE(s->showsFrame(frame("star-green")));
}

TEST_F(SceneEffects, TheSweepAtTheEndOfALevelShowsPlusOneWithTheStarsOfEachColour) {
    DataHolder::lv_ms = 99999;
    ASSERT_NE(startWith(kLastTap), nullptr);
    tap(0, 0);
    advance(1.0 - kFrame);
    const std::vector<eng::Node*> tapped = effects();
    ASSERT_EQ(tapped.size(), 8u) << "the tapped pair's stars; their texts have gone";
    frames(1);  // step 3: no moves left, the seven blocks go for a point each

    // Column 0 emptied and the board closed to the left: (0,0)=2 (0,1)=3 (1,0)=4 (1,1)=5 (2,0)=2 (2,1)=4 (3,0)=3.
    struct Swept {
        int c, r;
        const char* star;
    };
    const std::vector<Swept> swept = {{0, 0, "star-yellow"}, {0, 1, "star-red"}, {1, 0, "star-blue"}, {1, 1, "star-cyan"},
                                      {2, 0, "star-yellow"}, {2, 1, "star-blue"}, {3, 0, "star-red"}};
    std::vector<eng::Node*> nodes;
    for (eng::Node* n : effects())
        if (std::find(tapped.begin(), tapped.end(), n) == tapped.end()) nodes.push_back(n);
    ASSERT_EQ(nodes.size(), swept.size() * 5);
    for (std::size_t i = 0; i < swept.size(); ++i) {
        SCOPED_TRACE(i);
        const eng::Vec2 at{57.0f + 70.0f * static_cast<float>(swept[i].c), 53.0f + 70.0f * static_cast<float>(swept[i].r)};
        auto* text = dynamic_cast<eng::BitmapLabel*>(nodes[i * 5]);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), "+1");
        EXPECT_EQ(text->position(), at);
        for (std::size_t k = 1; k <= 4; ++k) {
            auto* star = dynamic_cast<eng::Sprite*>(nodes[i * 5 + k]);
            ASSERT_NE(star, nullptr);
            EXPECT_TRUE(star->showsFrame(frame(swept[i].star)));
            EXPECT_EQ(star->position(), at);
        }
    }
    advance(1.2);
    EXPECT_TRUE(effects().empty());
}

TEST_F(SceneEffects, TwoCombosWithinASecondRestartTheSameBannerAndCancelTheFirstFade) {
    DataHolder::lv_ms = 99999;
    ASSERT_NE(startWith(twoCombos()), nullptr);
    ASSERT_EQ(game->comboBanner, nullptr);
    tap(0, 0);  // six blocks
    eng::Sprite* banner = game->comboBanner;
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->parent(), game->panel);
    EXPECT_EQ(banner->zOrder(), 2);
    EXPECT_EQ(banner->position(), eng::Vec2(379, 440));
    EXPECT_TRUE(banner->showsFrame(frame("text-combo")));
    EXPECT_FLOAT_EQ(banner->scale(), 0.0f);
    frames(30);
    EXPECT_FLOAT_EQ(banner->scale(), 1.0f);
    EXPECT_EQ(banner->opacity(), 255);

    // One second after the first tap the board is free again and the first banner starts fading.
    frames(30);
    ASSERT_TRUE(game->turn.mayStartTurn());
    tap(9, 0);  // seven blocks
    EXPECT_EQ(game->comboBanner, banner) << "the same sprite serves every combo";
    EXPECT_TRUE(banner->showsFrame(frame("text-cool")));
    EXPECT_FLOAT_EQ(banner->scale(), 0.0f);
    EXPECT_EQ(banner->opacity(), 255);
    EXPECT_EQ(banner->runningActionCount(), 1u) << "only the new banner's sequence";
    frames(15);
    EXPECT_NEAR(banner->scale(), eng::easing::elasticOut(0.5f, 0.3f), 1e-4);
    frames(44);
    EXPECT_EQ(banner->opacity(), 255) << "the first banner's fade was cut off";
    frames(1);
    frames(15);
    EXPECT_NEAR(banner->opacity(), 127, 2);
    frames(15);
    EXPECT_EQ(banner->opacity(), 0);
    EXPECT_EQ(banner->parent(), game->panel) << "it stays, faded out, until the next combo";
    EXPECT_EQ(DataHolder::score, 30 + 15 + 35 + 25);
}

}  // namespace
