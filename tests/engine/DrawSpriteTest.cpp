// Rendered frames: sprites, tints, opacity, trimmed and rotated frames, flips, turns and labels.
#include <gtest/gtest.h>

#include <string>

#include "engine/drawing/Renderer.h"
#include "engine/nodes/BitmapLabel.h"
#include "engine/nodes/NineSliceSprite.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "fixtures/ViewTest.h"

namespace {

using namespace eng;
using drawtest::ViewTest;

// Builds small scenes from fixture pictures, draws them through the director and samples single
// pixels, so that placement and colour are checked together. The scenes lie on an opaque grey
// ground, which lets a sample tell picture, ground and the black outside the design area apart.
// Tests that need a scene per case rebuild it, change the sprite, draw, and only then read pixels.
// Expected positions are in design units, worked out from frame pixels times the node's scale,
// often 4. The two tests of turned sprites run with both settings of the renderer's
// setTurnedCopies().
constexpr Color3B kGround{40, 40, 40};

class DrawSpriteTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        open();
        // The sheet has to be loaded before a test asks for a frame by name. A failed ASSERT in
        // SetUp() keeps the test body from running.
        ASSERT_EQ(addFixtureSheet(), 5u);
        newScene();
    }
    // A fresh running scene on a grey ground.
    void newScene() {
        // Starts from nothing, so sprites of an earlier case can't show in the next one. The
        // ground is added first and therefore lies under whatever a test adds; it costs one quad,
        // which the quad counts below include.
        director().reset();
        scene = runNewScene();
        scene->addChild(ColorLayer::create({kGround.r, kGround.g, kGround.b, 255}));
    }
    // Sprites draw in the order they are added. The pointer is returned so that a test can turn,
    // flip or tint the sprite before the frame is drawn.
    Sprite* add(const char* frameName, Vec2 at, float scale = 4) {
        Sprite* s = Sprite::createWithFrame(frame(frameName));
        s->setPosition(at);
        s->setScale(scale);
        scene->addChild(s);
        return s;
    }
    Scene* scene = nullptr;
};

TEST_F(DrawSpriteTest, ASpriteCoversItsBoxAndNothingElse) {
    add("plain.png", {100, 200});  // 64 × 64 pixels around (100, 200)
    drawAndSave("sprite-box");
    struct Case { float x, y; Color3B want; const char* what; };
    // The box is x 68..132 and y 168..232. The outside samples lie only 2 to 4 units beyond an
    // edge, so a sprite placed or scaled slightly wrong is caught.
    const Case cases[] = {
        {100, 200, drawtest::kRed, "centre"},       {70, 200, drawtest::kRed, "near the left edge"},
        {130, 230, drawtest::kRed, "top right"},    {100, 170, drawtest::kRed, "near the bottom"},
        {64, 200, kGround, "left of it"},           {136, 200, kGround, "right of it"},
        {100, 234, kGround, "above it"},            {100, 166, kGround, "below it"},
        {400, 640, kGround, "elsewhere"},
    };
    for (const Case& c : cases) expectPixel(static_cast<int>(c.x), py(c.y), c.want, c.what);
}

TEST_F(DrawSpriteTest, TintAndOpacityGoIntoTheColour) {
    struct Case { Color3B tint; std::uint8_t opacity; Color3B parentTint; std::uint8_t parentOpacity; Color3B want; const char* what; };
    // White frame: a tint shows as itself; opacity blends over the grey ground.
    const Case cases[] = {
        {{255, 128, 0}, 255, drawtest::kWhite, 255, {255, 128, 0}, "tint"},
        {drawtest::kWhite, 255, {0, 128, 255}, 255, {0, 128, 255}, "tint of the parent"},
        {{255, 0, 0}, 128, drawtest::kWhite, 255, {148, 20, 20}, "half opacity"},
        {drawtest::kWhite, 255, drawtest::kWhite, 64, {93, 93, 93}, "quarter opacity of the parent"},
        {drawtest::kWhite, 0, drawtest::kWhite, 255, kGround, "transparent"},
    };
    // Half opacity, worked through: red is 255 × 128 / 255 + 40 × 127 / 255, about 148, while
    // green and blue keep only the ground's share, about 20.
    for (const Case& c : cases) {
        newScene();
        Node* parent = Node::create();
        parent->setColor(c.parentTint);
        parent->setOpacity(c.parentOpacity);
        // The parent has no picture of its own; its tint and opacity can only be seen if they are
        // passed down to the sprite's quad.
        scene->addChild(parent);
        Sprite* s = Sprite::createWithFrame(frame("white.png"));
        s->setPosition(300, 200);
        s->setScale(4);
        s->setColor(c.tint);
        s->setOpacity(c.opacity);
        parent->addChild(s);
        director().drawScene();
        expectPixel(300, py(200), c.want, c.what);
        expectPixel(340, py(200), kGround, c.what);
    }
    drawAndSave("tint-opacity");
}

TEST_F(DrawSpriteTest, ATrimmedFrameSitsAtItsOffsetInTheUntrimmedBox) {
    // Content 20 × 20 at scale 4 around (300, 300): its box starts at (260, 260). The 10 × 12
    // picture starts at ((20 - 10) / 2 + 2, (20 - 12) / 2 - 1) = (7, 3): design x 288..328, y 272..320.
    add("trimmed.png", {300, 300});
    drawAndSave("trimmed");
    struct Case { float x, y; Color3B want; const char* what; };
    // The samples sit 2 units inside or outside the picture's edges. One frame pixel is 4 units
    // here, so an offset wrong by a single pixel already fails.
    const Case cases[] = {
        {290, 274, drawtest::kGreen, "bottom left"}, {326, 318, drawtest::kGreen, "top right"},
        {286, 300, kGround, "left"},                 {330, 300, kGround, "right"},
        {300, 270, kGround, "below"},                {300, 322, kGround, "above"},
    };
    for (const Case& c : cases) expectPixel(static_cast<int>(c.x), py(c.y), c.want, c.what);
}

TEST_F(DrawSpriteTest, RotatedFramesDrawUprightAndFlipAboutTheCentre) {
    using drawtest::kBlue, drawtest::kYellow, drawtest::kMagenta, drawtest::kCyan;
    // Content 16 × 12 at scale 4 around (500, 300): its box starts at (468, 276). The 12 × 8 picture
    // starts at ((16 - 12) / 2 + 1, (12 - 8) / 2 + 1) = (3, 3); flips mirror that to (1, 1).
    struct Case { bool flipX, flipY; float left, bottom; Color3B topLeft, topRight, bottomLeft, bottomRight; const char* what; };
    // A flip mirrors the picture within the untrimmed box, not about its own middle, so its
    // position moves too. In x the margin goes from 3 to 16 - 3 - 12 = 1, and the left edge from
    // 468 + 12 = 480 to 468 + 4 = 472. In y it goes from 3 to 12 - 3 - 8 = 1, and the bottom from
    // 288 to 280.
    const Case cases[] = {
        {false, false, 480, 288, kBlue, kYellow, kMagenta, kCyan, "upright"},
        {true, false, 472, 288, kYellow, kBlue, kCyan, kMagenta, "flipped x"},
        {false, true, 480, 280, kMagenta, kCyan, kBlue, kYellow, "flipped y"},
        {true, true, 472, 280, kCyan, kMagenta, kYellow, kBlue, "flipped both"},
    };
    for (const Case& c : cases) {
        newScene();
        Sprite* s = add("turned.png", {500, 300});
        s->setFlippedX(c.flipX);
        s->setFlippedY(c.flipY);
        director().drawScene();
        if (!c.flipX && !c.flipY) drawAndSave("rotated-frame");
        // Quadrants are 24 × 16 design units; sample their middles and just outside the picture.
        const int l = static_cast<int>(c.left), b = static_cast<int>(c.bottom);
        // The picture is 48 × 32 units, so the quadrants' middles are 12 and 36 from the left and
        // 8 and 24 from the bottom. The outside samples keep 2 units of distance from each edge.
        expectPixel(l + 12, py(b + 24), c.topLeft, std::string(c.what) + " top left");
        expectPixel(l + 36, py(b + 24), c.topRight, std::string(c.what) + " top right");
        expectPixel(l + 12, py(b + 8), c.bottomLeft, std::string(c.what) + " bottom left");
        expectPixel(l + 36, py(b + 8), c.bottomRight, std::string(c.what) + " bottom right");
        expectPixel(l - 2, py(b + 16), kGround, std::string(c.what) + " left of it");
        expectPixel(l + 50, py(b + 16), kGround, std::string(c.what) + " right of it");
        expectPixel(l + 24, py(b - 2), kGround, std::string(c.what) + " below");
        expectPixel(l + 24, py(b + 34), kGround, std::string(c.what) + " above");
    }
}

TEST_F(DrawSpriteTest, TurnedSpritesLookTheSameEitherWay) {
    // A 64-pixel square turned 45° is a diamond reaching 45 pixels from its centre along the axes.
    struct Point { float dx, dy; bool inside; };
    // A point is inside when |dx| + |dy| stays below 32 × √2, about 45: (-20, 20) gives 40, (28,
    // 28) gives 56. The unturned square would cover (28, 28), so that point proves the turn took
    // place.
    const Point points[] = {{0, 0, true}, {40, 0, true}, {0, -40, true}, {-20, 20, true},
                            {28, 28, false}, {-50, 0, false}, {0, 50, false}};
    // Both ways of drawing turned sprites must give the same picture, so one set of expectations
    // serves both passes.
    for (bool copies : {true, false}) {
        newScene();
        view->renderer().setTurnedCopies(copies);
        Sprite* s = add("plain.png", {600, 600});
        s->setRotation(45);
        // Shares its texture with the white sprite added after it, so a tint that stuck to the
        // texture or to a turned copy would show there.
        Sprite* tinted = add("white.png", {200, 900}, 8);
        tinted->setRotation(30);
        tinted->setColor({0, 0, 255});
        // Drawn after a tinted turn of the same texture: must stay white.
        add("white.png", {400, 900}, 8);
        director().drawScene();
        if (copies) drawAndSave("turned");
        const std::string how = copies ? "copies" : "geometry";
        for (const Point& p : points) {
            expectPixel(static_cast<int>(600 + p.dx), py(600 + p.dy), p.inside ? drawtest::kRed : kGround,
                        how + " diamond " + std::to_string(p.dx) + "," + std::to_string(p.dy));
        }
        expectPixel(200, py(900), drawtest::kBlue, how + " tinted turn");
        expectPixel(400, py(900), drawtest::kWhite, how + " untinted after it");
        // The ground and three sprites: neither way of turning may add quads to the count.
        EXPECT_EQ(view->renderer().quadCount(), 4u);
    }
    view->renderer().setTurnedCopies(true);
}

TEST_F(DrawSpriteTest, ARotatedFrameTurnedAndMirroredKeepsItsQuadrants) {
    using drawtest::kBlue, drawtest::kYellow, drawtest::kMagenta, drawtest::kCyan;
    // In the sprite's own space the picture covers x 3..15, y 3..11 (x 1..13 when flipped); its
    // quadrants' middles are sampled there and carried to the screen by the sprite's transform,
    // whatever turn or mirroring scale it has.
    struct Case { bool flipX; float degrees; float scaleX; };
    // Flips are combined with negative x scales because both mirror the picture; the two have to
    // work together, with and without a turn.
    const Case cases[] = {{false, 30, 4}, {true, 30, 4}, {false, 90, 4}, {true, 180, 4},
                          {false, 0, -4}, {true, 0, -4}, {true, 200, -4}, {false, 315, -3}};
    for (bool copies : {true, false}) {
        for (const Case& c : cases) {
            newScene();
            view->renderer().setTurnedCopies(copies);
            Sprite* s = add("turned.png", {384, 640}, 4);
            s->setScale(c.scaleX, 4);
            s->setFlippedX(c.flipX);
            s->setRotation(c.degrees);
            director().drawScene();
            // Unflipped, the picture's halves are 3..9 and 9..15 with middles 6 and 12; flipped
            // they are 1..7 and 7..13 with middles 4 and 10. In y the halves 3..7 and 7..11 give 5
            // and 9.
            const float left = c.flipX ? 4.0f : 6.0f, right = c.flipX ? 10.0f : 12.0f;
            // Only the flip changes the expected colours. Turn and scale are left out here because
            // convertToWorldSpace() below carries them.
            const struct { Vec2 at; Color3B want; const char* where; } points[] = {
                {{left, 9}, c.flipX ? kYellow : kBlue, "top left"},
                {{right, 9}, c.flipX ? kBlue : kYellow, "top right"},
                {{left, 5}, c.flipX ? kCyan : kMagenta, "bottom left"},
                {{right, 5}, c.flipX ? kMagenta : kCyan, "bottom right"},
            };
            const std::string how = std::string(copies ? "copies" : "geometry") + (c.flipX ? ", flipped" : "") +
                                    ", turned " + std::to_string(int(c.degrees)) + ", x scale " +
                                    std::to_string(int(c.scaleX)) + ": ";
            for (const auto& p : points) {
                // With x scale -4 and no turn, (6, 9) lies (-2, 3) from the centre (8, 6) of the
                // 16 × 12 box. It lands at (384 + 8, 640 + 12) = (392, 652), right of the middle
                // as a mirrored picture should.
                const Vec2 w = s->convertToWorldSpace(p.at);
                expectPixel(static_cast<int>(w.x), py(w.y), p.want, how + p.where);
            }
        }
    }
    // Puts back the setting the passes began with.
    view->renderer().setTurnedCopies(true);
}

TEST_F(DrawSpriteTest, ALabelDrawsItsGlyphsWhereTheyBelong) {
    BitmapLabel* label = BitmapLabel::create("AB", drawtest::fixtureDir() + "font.fnt");
    ASSERT_NE(label, nullptr);
    // With the anchor at the bottom left, the label's origin is (100, 100) and one font pixel is 4
    // units, so glyph offsets can be read straight off the screen.
    label->setAnchorPoint({0, 0});
    label->setPosition(100, 100);
    label->setScale(4);
    label->setColor({0, 255, 0});
    scene->addChild(label);
    drawAndSave("label");
    // A: x 104..136, y 100..140. B: x 132..156, y 108..148 (design units).
    struct Case { float x, y; bool ink; const char* what; };
    // The two boxes overlap in x 132..136, and the samples stay clear of that strip. B sits 8
    // units higher than A: y 145 is above A but within B's height, and y 104 is below B but within
    // A's, so glyphs set on one level would fail.
    const Case cases[] = {
        {115, 120, true, "A"},          {106, 102, true, "A bottom left"}, {150, 140, true, "B"},
        {102, 120, false, "before A"},  {115, 145, false, "above A"},      {150, 104, false, "below B"},
        {160, 120, false, "after B"},
    };
    for (const Case& c : cases) expectPixel(static_cast<int>(c.x), py(c.y), c.ink ? drawtest::kGreen : kGround, c.what);
}

TEST_F(DrawSpriteTest, NineSliceKeepsCornersAndStretchesTheRest) {
    // Grid cells are 4 × 4 frame pixels; at scale 4 a corner is 16 design units.
    NineSliceSprite* wide = NineSliceSprite::createWithFrame(frame("grid.png"));
    wide->setContentSize({60, 30});
    wide->setPosition(384, 900);  // box x 264..504, y 840..960
    wide->setScale(4);
    scene->addChild(wide);
    NineSliceSprite* small = NineSliceSprite::createWithFrame(frame("grid.png"));
    small->setContentSize({6, 6});  // corners shrink to 3 × 3, nothing in between
    small->setPosition(384, 400);   // box x 372..396, y 388..412
    small->setScale(4);
    scene->addChild(small);
    drawAndSave("nine-slice");
    // The corners take 16 units at each end, so 272 is the middle of 264..280 and 496 that of
    // 488..504. Rows run from the top because kGrid is indexed that way.
    const float xs[3] = {272, 384, 496}, ys[3] = {952, 900, 848};  // middles, top row first
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            expectPixel(static_cast<int>(xs[col]), py(ys[row]), drawtest::kGrid[row * 3 + col],
                        "wide cell " + std::to_string(row * 3 + col));
    expectPixel(262, py(900), kGround, "left of the wide one");
    expectPixel(384, py(962), kGround, "above the wide one");
    // The small one: four corners of 12 × 12 design units.
    expectPixel(378, py(406), drawtest::kGrid[0], "small top left");
    // Two corners of 4 need 8 pixels where the box has 6, so each gets half, 3 pixels or 12 units.
    // They meet at x 384 and y 400, and only the cells 0, 2, 6 and 8 remain.
    expectPixel(390, py(406), drawtest::kGrid[2], "small top right");
    expectPixel(378, py(394), drawtest::kGrid[6], "small bottom left");
    expectPixel(390, py(394), drawtest::kGrid[8], "small bottom right");
}

TEST_F(DrawSpriteTest, SpritesWithoutPictureDrawNothing) {
    // A null frame, a picture file and a font that give nothing to draw: adding the results to the
    // scene and drawing it must still work.
    scene->addChild(Sprite::createWithFrame(nullptr));
    scene->addChild(Sprite::createWithFile(drawtest::fixtureDir() + "missing.png"));
    scene->addChild(BitmapLabel::create("AB", drawtest::fixtureDir() + "nopage.fnt"));
    director().drawScene();
    EXPECT_EQ(view->renderer().quadCount(), 1u);  // the ground only
    expectPixel(384, 640, kGround, "middle");
}

TEST_F(DrawSpriteTest, AJpegPictureDrawsOpaque) {
    const std::string dir = drawtest::scratch("draw-sprite");
    SDL_Surface* s = drawtest::makeSheetSurface();
    IMG_SaveJPG(s, (dir + "sheet.jpg").c_str(), 95);
    // Saving only reads the surface, so it is still this test's to free.
    SDL_FreeSurface(s);
    Sprite* sprite = Sprite::createWithFile(dir + "sheet.jpg");
    ASSERT_NE(sprite->frame(), nullptr);
    EXPECT_FALSE(sprite->frame()->texture()->hasAlpha());
    // Anchored at the bottom left, the 64 × 64 sheet fills 0..256 both ways. Sheet pixel (8, 8),
    // the middle of the red frame, is therefore at x 32, y 256 - 32 = 224, and (50, 50) is at
    // (200, 56).
    sprite->setAnchorPoint({0, 0});
    sprite->setPosition(0, 0);
    sprite->setScale(4);
    scene->addChild(sprite);
    director().drawScene();
    expectPixel(32, py(224), drawtest::kRed, "red corner of the picture", 12);
    // The sheet's transparent parts have no alpha in a JPEG: they come out black, not grey.
    expectPixel(200, py(56), {0, 0, 0}, "empty part of the picture", 12);
}

TEST_F(DrawSpriteTest, ShowAllLetterboxesAndScalesTheDesignArea) {
    // The smaller ratio wins: 1000 / 1280 = 0.78125 against 800 / 768. The width becomes 768 ×
    // 0.78125 = 600, which leaves a band of 100 pixels on each side. Sheet and scene are set up
    // again for this view.
    open(800, 1000);  // scale 0.78125: the design area is 600 × 1000 pixels from x = 100
    ASSERT_EQ(addFixtureSheet(), 5u);
    newScene();
    add("plain.png", {384, 640}, 10);  // 160 units = 125 pixels around (400, 500)
    // Its centre is at pixel x 100, y 1000 - 200 × 0.78125 = 843.75, and it reaches from x 37.5 to
    // 162.5. Only the part from 100 on may show.
    add("plain.png", {0, 200}, 10);    // half of it lies in the left band
    drawAndSave("letterbox");
    struct Case { int x, y; Color3B want; const char* what; };
    // These are window pixels with y down, unlike the design units of the other tests. The centre
    // sprite covers x 337.5..462.5 and starts at y 437.5, so 340 is inside while 330 and row 435
    // are not.
    const Case cases[] = {
        {400, 500, drawtest::kRed, "centre sprite"},  {340, 500, drawtest::kRed, "its left part"},
        {330, 500, kGround, "left of it"},           {400, 435, kGround, "above it"},
        {50, 500, {0, 0, 0}, "left band"},           {750, 500, {0, 0, 0}, "right band"},
        {102, 500, kGround, "design area's left edge"}, {697, 10, kGround, "design area's top right"},
        {90, 843, {0, 0, 0}, "sprite cut at the band"}, {110, 843, drawtest::kRed, "sprite inside"},
    };
    for (const Case& c : cases) expectPixel(c.x, c.y, c.want, c.what);
}

}  // namespace
