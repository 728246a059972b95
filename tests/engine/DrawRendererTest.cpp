// The renderer: batches per texture and blend mode, blend modes, fills and the count-only mode.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "engine/drawing/Renderer.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "fixtures/ViewTest.h"

namespace {

using namespace eng;
using drawtest::ViewTest;

// Drives the renderer directly and checks two results: the quad and batch counts it reports, and
// the pixels left in the view. A test calls begin(), issues quads or fills and calls end() before
// it reads either. SetUp() opens a 256 × 256 view, so one design unit is one pixel, and makes two
// textures with the same pixels, so that a change between them shows in the batch count and not in
// the picture. The last test leaves the drawing to the director and reads the same counters.
class DrawRendererTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        open(256, 256);
        sheetRef = RefPtr<Texture>(Texture::createFromSurface(drawtest::makeSheetSurface(), "sheet-a"));
        otherRef = RefPtr<Texture>(Texture::createFromSurface(drawtest::makeSheetSurface(), "sheet-b"));
        sheet = sheetRef.get();
        other = otherRef.get();
    }
    Renderer& r() { return view->renderer(); }
    // Pixels straight from design units: y up from the bottom of the 256 × 256 view.
    void begin() {
        // Maps y to 256 - y, so design y 116 lands on pixel row 140. That is why many samples
        // below write their row as 256 minus the design height.
        Transform toPixels;
        toPixels.d = -1;
        toPixels.ty = 256;
        r().begin(toPixels, Rect(0, 0, 256, 256));
    }
    // A 32 × 32 quad at (x, y) showing the sheet's white frame (48..56, 0..8), or its red one.
    void quad(Texture* t, float x, float y, Color4B c, BlendMode blend = BlendMode::Alpha, bool red = false) {
        // Corners run counter-clockwise from the bottom left, and the texture coordinates follow
        // the same order. The bottom pair takes v1 and the top pair 0, because v grows downwards
        // in the sheet while y grows upwards here.
        const Vec2 corners[4] = {{x, y}, {x + 32, y}, {x + 32, y + 32}, {x, y + 32}};
        // Frame edges in sheet pixels over the sheet's size of 64: red covers u and v 0..0.25,
        // white covers u 0.75..0.875 and v 0..0.125.
        const float u0 = red ? 0.0f : 48.0f / 64, u1 = red ? 16.0f / 64 : 56.0f / 64, v1 = red ? 16.0f / 64 : 8.0f / 64;
        const Vec2 uv[4] = {{u0, v1}, {u1, v1}, {u1, 0}, {u0, 0}};
        r().drawQuad(t, corners, uv, c, blend);
    }
    RefPtr<Texture> sheetRef, otherRef;  // the director's reset drains the pool
    Texture* sheet = nullptr;
    Texture* other = nullptr;
};

TEST_F(DrawRendererTest, ConsecutiveQuadsOfOneTextureAndBlendFormOneBatch) {
    const Color4B white(255, 255, 255, 255);
    struct Case { const char* sequence; std::size_t batches; };
    // a, b: the two textures; + additive; 0 no blending; f a plain fill.
    const Case cases[] = {
        {"aaaa", 1}, {"aabb", 2}, {"abab", 4}, {"aa+a", 3}, {"a0a", 3}, {"ffaff", 3}, {"", 0},
    };
    // A quad joins only the run right before it: abab costs 4 batches where aabb costs 2. In ffaff
    // the textured quad splits the fills into two runs, which makes 3.
    for (const Case& c : cases) {
        begin();
        const std::string seq = c.sequence;
        for (std::size_t i = 0; i < seq.size(); ++i) {
            const float x = static_cast<float>(i) * 34;
            switch (seq[i]) {
                case 'a': quad(sheet, x, 0, white); break;
                case 'b': quad(other, x, 0, white); break;
                case '+': quad(sheet, x, 0, white, BlendMode::Additive); break;
                case '0': quad(sheet, x, 0, white, BlendMode::None); break;
                case 'f': r().fillRect(Transform::identity(), Size(32, 32), white); break;
            }
        }
        r().end();
        // Both counts cover a single begin() to end(): the empty sequence must report 0 right
        // after a case with five quads.
        EXPECT_EQ(r().quadCount(), seq.size()) << c.sequence;
        EXPECT_EQ(r().batchCount(), c.batches) << c.sequence;
    }
}

TEST_F(DrawRendererTest, BlendModesMixWithWhatIsBelow) {
    struct Case { BlendMode blend; Color4B quadColor; Color3B want; const char* what; };
    // Over a blue fill: a red picture at full or half strength.
    const Case cases[] = {
        {BlendMode::Alpha, {255, 255, 255, 255}, {255, 0, 0}, "alpha, opaque"},
        {BlendMode::Alpha, {255, 255, 255, 128}, {128, 0, 127}, "alpha, half"},
        {BlendMode::Additive, {255, 255, 255, 255}, {255, 0, 255}, "additive"},
        {BlendMode::None, {255, 255, 255, 128}, {255, 0, 0}, "none ignores alpha"},
        {BlendMode::Alpha, {0, 255, 255, 255}, {0, 0, 0}, "tinted to black"},
    };
    for (const Case& c : cases) {
        begin();
        r().fillRect(Transform::identity(), Size(256, 256), {0, 0, 255, 255});
        // At half strength red becomes 255 × 128 / 255 = 128 and 255 × 127 / 255 = 127 of the blue
        // stays. The colour multiplies the picture, so red times (0, 255, 255) gives black.
        quad(sheet, 100, 100, c.quadColor, c.blend, true);
        r().end();
        // The quad spans 100..132 both ways, so 116 is its middle; x 90 lies 10 pixels outside,
        // where the blue must be untouched.
        expectPixel(116, 256 - 116, c.want, c.what);
        expectPixel(90, 256 - 116, {0, 0, 255}, std::string(c.what) + ", beside");
    }
}

TEST_F(DrawRendererTest, OnePixelFormatAndTheWhiteTexelDrawTheSamePixels) {
    // A photo without alpha (as a JPEG decodes) and fills of each blend mode over a picture.
    const auto photo = [] {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 24, SDL_PIXELFORMAT_RGB24);
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 200, 40, 90));
        return s;
    };
    // One point for each of the six quads: x 16 is in 0..32, 60 in the photo's 40..72, 100 in
    // 80..112 and so on. Row 240 is design y 16, half their height.
    const struct { int x, y; } points[] = {{16, 240}, {60, 240}, {100, 240}, {140, 240}, {180, 240}, {220, 240}};
    std::vector<Color4B> plain;
    // The first pass only records its pixels in plain and the second compares against them, so
    // false has to come before true.
    for (bool one : {false, true}) {
        r().setOneShader(one);
        // Made after the mode is set and under a name of its own, so each pass uploads the photo
        // afresh.
        RefPtr<Texture> picture(Texture::createFromSurface(photo(), one ? "photo-one" : "photo-plain"));
        begin();
        quad(sheet, 0, 0, {255, 255, 255, 255}, BlendMode::Alpha, true);
        const Vec2 corners[4] = {{40, 0}, {72, 0}, {72, 32}, {40, 32}};
        const Vec2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        r().drawQuad(picture.get(), corners, uv, {255, 255, 255, 128});
        for (const auto& [x, blend, color] : {std::tuple{80.0f, BlendMode::Alpha, Color4B(0, 255, 0, 255)},
                                              std::tuple{120.0f, BlendMode::Alpha, Color4B(0, 255, 0, 100)},
                                              std::tuple{160.0f, BlendMode::Additive, Color4B(0, 0, 200, 255)},
                                              std::tuple{200.0f, BlendMode::None, Color4B(90, 90, 0, 60)}}) {
            const Vec2 box[4] = {{x, 0}, {x + 32, 0}, {x + 32, 32}, {x, 32}};
            // A null texture means a plain fill, so the texture coordinates have nothing to select
            // and stay zero.
            const Vec2 none[4] = {};
            r().drawQuad(nullptr, box, none, color, blend);
        }
        r().end();
        if (one) {
            Uint32 format = 0;
            // The photo starts as 24-bit RGB, but in this mode its uploaded texture has to be
            // ARGB8888. SDL_QueryTexture returns 0 on success.
            ASSERT_EQ(SDL_QueryTexture(r().upload(picture.get()), &format, nullptr, nullptr, nullptr), 0);
            EXPECT_EQ(format, static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888)) << SDL_GetPixelFormatName(format);
        }
        for (std::size_t i = 0; i < std::size(points); ++i) {
            const Color4B got = view->pixel(points[i].x, points[i].y);
            if (!one) {
                plain.push_back(got);
                continue;
            }
            const Color4B want = plain[i];
            expectPixel(points[i].x, points[i].y, {want.r, want.g, want.b}, "point " + std::to_string(i));
        }
    }
    r().setOneShader(false);
}

TEST_F(DrawRendererTest, FillsUseTheirTransformAndAlpha) {
    begin();
    Transform moved;
    moved.tx = 50;
    moved.ty = 20;
    moved.a = 2;  // 40 × 10 units become 80 × 10
    // Covers x 50..130 and y 20..30. The samples at x 125 and 135 lie 5 either side of the right
    // edge, and y 35 is 5 above the top.
    r().fillRect(moved, Size(40, 10), {0, 255, 0, 255});
    r().fillRect(Transform::identity(), Size(256, 256), {255, 255, 255, 0});  // invisible: skipped
    r().end();
    EXPECT_EQ(r().quadCount(), 1u);
    expectPixel(125, 256 - 25, {0, 255, 0}, "inside the fill");
    expectPixel(135, 256 - 25, {0, 0, 0}, "beyond its width");
    expectPixel(60, 256 - 35, {0, 0, 0}, "above it");
}

TEST_F(DrawRendererTest, BeginClearsTheWholeTargetToBlack) {
    begin();
    r().fillRect(Transform::identity(), Size(256, 256), {255, 255, 255, 255});
    r().end();
    expectPixel(5, 5, {255, 255, 255}, "filled");
    // A frame without a single quad must still clear, or the white of the frame before would
    // remain.
    begin();
    r().end();
    expectPixel(5, 5, {0, 0, 0}, "cleared");
}

TEST_F(DrawRendererTest, CountOnlyBatchesWithoutDrawing) {
    r().setCountOnly(true);
    EXPECT_TRUE(r().isCountOnly());
    begin();
    quad(sheet, 0, 0, {255, 255, 255, 255});
    quad(sheet, 40, 0, {255, 255, 255, 255});
    quad(other, 80, 0, {255, 255, 255, 255});
    // Opens the third batch, after the two sheet quads and the one of the other texture. If it
    // were drawn, the sampled middle would be red.
    r().fillRect(Transform::identity(), Size(256, 256), {255, 0, 0, 255});
    r().end();
    EXPECT_EQ(r().quadCount(), 4u);
    EXPECT_EQ(r().batchCount(), 3u);
    expectPixel(128, 128, {0, 0, 0}, "nothing drawn");
    r().setCountOnly(false);
}

TEST_F(DrawRendererTest, APictureMadeBeforeTheViewDrawsAndNoPicturesIsNoTexture) {
    // The texture is created while the director has no view and drawn once the view is back, so
    // creating it must not depend on a view.
    director().setView(nullptr);
    Texture* early = Texture::createFromSurface(drawtest::makeSheetSurface(), "before-the-view");
    director().setView(view.get());
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(early->width(), 64);
    begin();
    quad(early, 0, 0, {255, 255, 255, 255});
    r().end();
    EXPECT_EQ(r().quadCount(), 1u);
    EXPECT_EQ(Texture::createFromSurface(nullptr, "none"), nullptr);
}

TEST_F(DrawRendererTest, TheDirectorCountsTheFrame) {
    // Reset comes first because it drains the pool; the frame and sprites are made after it. The
    // two textures outlive it through their RefPtr members.
    director().reset();
    Scene* scene = runNewScene();
    SpriteFrame* white = SpriteFrame::create(sheet, Rect(48, 0, 8, 8), false, {}, Size(8, 8));
    for (int i = 0; i < 5; ++i) {
        Sprite* s = Sprite::createWithFrame(white);
        s->setPosition(20.0f + 30 * static_cast<float>(i), 100);
        scene->addChild(s);
    }
    // Added last, so the texture changes once and the six quads make 2 batches. Placed between the
    // other sprites it would make 3.
    Sprite* odd = Sprite::createWithTexture(other);
    scene->addChild(odd);
    director().drawScene();
    EXPECT_EQ(r().quadCount(), 6u);
    EXPECT_EQ(r().batchCount(), 2u);
}

}  // namespace
