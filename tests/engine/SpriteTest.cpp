// Sprites and nine-slice sprites as nodes: sizes, anchors, frame swaps and empty sprites.
#include <gtest/gtest.h>

#include "engine/nodes/NineSliceSprite.h"
#include "engine/nodes/Sprite.h"
#include "fixtures/ViewTest.h"

namespace {

using namespace eng;
using drawtest::ViewTest;

// Each test gets the five frames of the fixture sheet in the cache and keeps the bare texture in
// sheet, for sprites made without a named frame.
class SpriteTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        sheet = Texture::createFromSurface(drawtest::makeSheetSurface(), "sheet-in-memory");
        SpriteFrameCache::instance().addSheetFromText(drawtest::sheetPlist(), sheet);
    }
    Texture* sheet = nullptr;
};

TEST_F(SpriteTest, ContentSizeIsTheUntrimmedFrameSize) {
    struct Case { const char* name; Size size; };
    // The size comes from the original picture, not from the stored region: trimmed.png counts 20
    // by 20 though its region is 10 by 12, and turned.png 16 by 12 though its region's upright
    // size is 12 by 8.
    const Case cases[] = {{"plain.png", {16, 16}}, {"trimmed.png", {20, 20}}, {"turned.png", {16, 12}}};
    for (const Case& c : cases) {
        Sprite* s = Sprite::createWithFrame(frame(c.name));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->contentSize(), c.size) << c.name;
        EXPECT_EQ(s->anchorPoint(), Vec2(0.5f, 0.5f)) << c.name;
        EXPECT_TRUE(s->showsFrame(frame(c.name)));
    }
}

TEST_F(SpriteTest, SwappingTheFrameChangesTheSize) {
    Sprite* s = Sprite::createWithFrame(frame("plain.png"));
    s->setFrame(frame("turned.png"));
    EXPECT_EQ(s->contentSize(), Size(16, 12));
    EXPECT_EQ(s->frame(), frame("turned.png"));
    // Taking the frame away also resets the size; the 16 by 12 of the last frame must not linger.
    s->setFrame(nullptr);
    EXPECT_EQ(s->frame(), nullptr);
    EXPECT_EQ(s->contentSize(), Size(0, 0));
}

TEST_F(SpriteTest, MissingPicturesGiveEmptySprites) {
    Sprite* fromNull = Sprite::createWithFrame(nullptr);
    Sprite* fromNoTexture = Sprite::createWithTexture(nullptr);
    Sprite* fromNoFile = Sprite::createWithFile(drawtest::fixtureDir() + "no-such-picture.png");
    Sprite* plain = Sprite::create();
    // A picture that can't be had still gives a node, so callers get a sprite with no frame and
    // zero size, not null.
    for (Sprite* s : {fromNull, fromNoTexture, fromNoFile, plain}) {
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->frame(), nullptr);
        EXPECT_EQ(s->contentSize(), Size(0, 0));
        EXPECT_EQ(s->anchorPoint(), Vec2(0.5f, 0.5f));
    }
}

TEST_F(SpriteTest, WholeTexturesAndFilesMakeWholeFrames) {
    Sprite* s = Sprite::createWithTexture(sheet);
    ASSERT_NE(s->frame(), nullptr);
    // A sprite made from a texture gets a frame that covers all 64 by 64 pixels, not one of the
    // sheet's named frames.
    EXPECT_EQ(s->frame()->rect(), Rect(0, 0, 64, 64));
    EXPECT_EQ(s->contentSize(), Size(64, 64));
    Sprite* f = Sprite::createWithFile(drawtest::fixtureDir() + "sheet.png");
    ASSERT_NE(f->frame(), nullptr);
    EXPECT_EQ(f->frame()->texture(), TextureCache::instance().find(drawtest::fixtureDir() + "sheet.png"));
    EXPECT_EQ(f->contentSize(), Size(64, 64));
}

TEST_F(SpriteTest, NineSliceStartsAtTheFrameSize) {
    NineSliceSprite* n = NineSliceSprite::createWithFrame(frame("grid.png"));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->contentSize(), Size(12, 12));
    EXPECT_EQ(n->anchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(n->frame(), frame("grid.png"));
    // A null frame gives an empty nine-slice rather than a null pointer, the same rule as for
    // plain sprites.
    NineSliceSprite* empty = NineSliceSprite::createWithFrame(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->frame(), nullptr);
    EXPECT_EQ(empty->contentSize(), Size(0, 0));
}

}  // namespace
