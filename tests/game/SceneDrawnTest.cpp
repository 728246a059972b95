// The play screen drawn offscreen: the buttons slide into view, a combo banner and the bursts show
// over the board. The frames are also written as PNGs under the build folder (scene-shots/).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/support/GameFixture.h"

namespace {

using gametest::kFrame;

// Colour 1 up column 0, rows 0..7 (a group of 8, "text-good"); a pair of 1 at the top right keeps
// the level going.
const std::vector<std::string> kComboAtTheSide = {
    "2345234511", "3452345234", "1523452345", "1234523452", "1345234523",
    "1452345234", "1523452345", "1234523452", "1345234523", "1452345234",
};

class SceneDrawn : public gametest::GameTest {
protected:
    static std::string shot(const std::string& name) {
        const std::filesystem::path dir = std::filesystem::path(QUILLORY_BINARY_DIR) / "scene-shots";
        std::filesystem::create_directories(dir);
        return (dir / (name + ".png")).string();
    }
    static int distance(eng::Color4B a, eng::Color4B b) {
        return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
    }
    // The colours of a grid of design points over a box, one every `step` units.
    static std::vector<eng::Color4B> sample(eng::Vec2 centre, float halfW, float halfH, float step) {
        std::vector<eng::Color4B> out;
        for (float y = centre.y - halfH; y <= centre.y + halfH; y += step)
            for (float x = centre.x - halfW; x <= centre.x + halfW; x += step) out.push_back(pixelAt({x, y}));
        return out;
    }
    static int changed(const std::vector<eng::Color4B>& a, const std::vector<eng::Color4B>& b) {
        int n = 0;
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) n += distance(a[i], b[i]) > 40;
        return n;
    }
};

TEST_F(SceneDrawn, TheButtonsSlideIntoViewAtTheTopRight) {
    ASSERT_NE(start(), nullptr);
    const eng::Vec2 changeButton{558, 1220}, pauseButton{708, 1215};
    drawFrames(true);
    frames(1);
    const eng::Color4B skyAtChange = pixelAt(changeButton), skyAtPause = pixelAt(pauseButton);
    drawFrames(false);
    advance(1.0);
    drawFrames(true);
    frames(1);
    EXPECT_GT(distance(pixelAt(changeButton), skyAtChange), 60) << "the change button stands where the sky was";
    EXPECT_GT(distance(pixelAt(pauseButton), skyAtPause), 60) << "so does the pause button";
    drawFrames(false);
    advance(1.75 - kFrame);
    drawFrames(true);
    frames(1);
    EXPECT_TRUE(view()->saveScreenshot(shot("level-start")));
}

TEST_F(SceneDrawn, AComboShowsItsBannerOverTheMiddleOfTheBoardAndTheBurstsBesideIt) {
    DataHolder::lv_ms = 99999;
    ASSERT_NE(startWith(kComboAtTheSide), nullptr);
    // The banner's box on screen: the panel's centre (379, 440) from its corner at (5, 220).
    const eng::Vec2 bannerCentre{384, 660};
    drawFrames(true);
    frames(1);
    const std::vector<eng::Color4B> board = sample(bannerCentre, 160, 50, 10);
    const std::vector<eng::Color4B> besideColumn0 = sample({62, 430}, 30, 200, 10);
    tap(0, 0);
    frames(15);  // 0.25 s
    const std::vector<eng::Color4B> withBanner = sample(bannerCentre, 160, 50, 10);
    EXPECT_GT(changed(board, withBanner) * 4, static_cast<int>(board.size())) << "a quarter of the box shows the banner";
    EXPECT_GT(changed(besideColumn0, sample({62, 430}, 30, 200, 10)), 10) << "the bursts over column 0";
    EXPECT_TRUE(view()->saveScreenshot(shot("mid-level")));
}

}  // namespace
