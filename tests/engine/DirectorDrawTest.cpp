// The director drawing into an offscreen view: the letterbox bands and a fade through a colour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/drawing/View.h"
#include "support/EngineFixture.h"

namespace {

using namespace eng;
using enginetest::EngineTest;

class DirectorDrawTest : public EngineTest {
protected:
    void TearDown() override {
        // The director is given a raw pointer, so it must let go of the view before view.reset()
        // destroys it.
        director().setView(nullptr);
        EngineTest::TearDown();
        view.reset();
    }
    void open(int w, int h) {
        view = OffscreenView::create(w, h);
        ASSERT_NE(view, nullptr);
        director().setView(view.get());
    }
    // Each channel may be off by 3, which leaves room for rounding in blending; alpha is not
    // compared.
    static void expectColor(Color4B got, int r, int g, int b, const std::string& what) {
        EXPECT_LE(std::abs(got.r - r), 3) << what << " red " << int(got.r);
        EXPECT_LE(std::abs(got.g - g), 3) << what << " green " << int(got.g);
        EXPECT_LE(std::abs(got.b - b), 3) << what << " blue " << int(got.b);
    }
    std::unique_ptr<OffscreenView> view;
};

TEST_F(DirectorDrawTest, ShowAllLeavesBandsBesideTheDesignArea) {
    open(160, 160);  // scale 0.125: the design area is 96 × 160 pixels, 32 pixels from the left
    // The smaller ratio sets the scale: 160 / 1280 = 0.125 against 160 / 768, about 0.208.
    EXPECT_EQ(director().viewportInPixels(), Rect(32, 0, 96, 160));
    Scene* scene = runNewScene();
    scene->addChild(ColorLayer::create({255, 255, 255, 255}));
    director().stepFrame(1.0 / 60);
    // The design area covers columns 32 to 127, so 10 and 150 lie in the bands, while 33 and 126
    // below lie just within its edges.
    expectColor(view->pixel(10, 80), 0, 0, 0, "left band");
    expectColor(view->pixel(150, 80), 0, 0, 0, "right band");
    expectColor(view->pixel(33, 1), 255, 255, 255, "design area top left");
    expectColor(view->pixel(126, 158), 255, 255, 255, "design area bottom right");
}

TEST_F(DirectorDrawTest, AFadeCoversTheOldSceneThenUncoversTheNewOne) {
    // Frames count on from the previous step, so the checks fall at frames 6, 15, 22 and 30. At 6
    // the cover is 6/15, leaving 255 × 0.6 = 153 of white under black; at 22 it is 8/15, leaving
    // 255 × 7/15 = 119 of red, or adding 136 of green and blue when the cover is white.
    struct Step { int frames; int r, g, b; const char* what; };
    struct Case { Color3B through; Step steps[4]; };
    // Over 0.5 s: the overlay rises to full over 15 frames, then falls over 15 more.
    const Case cases[] = {
        {Color3B::black(), {{6, 153, 153, 153, "old scene 40% covered"},
                            {9, 0, 0, 0, "midpoint, fully covered"},
                            {7, 119, 0, 0, "new scene 53% covered"},
                            {8, 255, 0, 0, "new scene alone"}}},
        {Color3B::white(), {{6, 255, 255, 255, "white over white"},
                            {9, 255, 255, 255, "midpoint"},
                            {7, 255, 136, 136, "new scene under white"},
                            {8, 255, 0, 0, "new scene alone"}}},
    };
    // This size has the design area's own proportions, so there are no bands and (48, 80) is the
    // centre. The view is opened once and has to outlast the reset() in each round.
    open(96, 160);
    for (const Case& c : cases) {
        director().reset();
        Scene* oldScene = runNewScene();
        oldScene->addChild(ColorLayer::create({255, 255, 255, 255}));
        Scene* newScene = Scene::create();
        newScene->addChild(ColorLayer::create({255, 0, 0, 255}));
        director().replaceScene(newScene, 0.5f, c.through);
        for (const Step& s : c.steps) {
            frames(s.frames / 60.0);
            expectColor(view->pixel(48, 80), s.r, s.g, s.b, s.what);
        }
    }
}

}  // namespace
