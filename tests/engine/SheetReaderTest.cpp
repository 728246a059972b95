// Sheet descriptions: value strings, the texture-packer formats, bad input, and removing a sheet.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/resources/SheetReader.h"
#include "fixtures/ViewTest.h"

namespace {

using namespace eng;
using drawtest::ViewTest;

// A texture of the fixture sheet's size without a renderer: frames need only its size.
Texture* sizeOnlySheet() {
    // Each call makes a new texture under the same key, so two sheets made here differ by pointer
    // but not by key.
    Texture* t = Texture::createFromSurface(drawtest::makeSheetSurface(), "sheet-in-memory");
    return t;
}

// The frame as its description gave it.
void expectFrame(const SpriteFrame* f, const char* name, Rect rect, Vec2 offset, Size original, bool rotated) {
    // f is dereferenced unchecked, so callers first assert that it isn't null.
    EXPECT_EQ(f->rect(), rect) << name;
    EXPECT_EQ(f->offset(), offset) << name;
    EXPECT_EQ(f->originalSize(), original) << name;
    EXPECT_EQ(f->isRotated(), rotated) << name;
}

// The metadata holds a format number but no picture name, so a sheet loaded from a file with this
// text has to find its picture by the description's own name.
std::string plistWithFrames(const std::string& frames, int format = 2) {
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>frames</key><dict>" + frames +
           "</dict><key>metadata</key><dict><key>format</key><integer>" + std::to_string(format) +
           "</integer></dict></dict></plist>";
}

// The defaults describe a valid unrotated frame, so a test can spoil one argument and leave the
// others good. rotated is a whole XML element rather than a word, which lets a case put a string
// where a flag belongs.
std::string format2Frame(const std::string& name, const std::string& rect, const std::string& offset = "{0,0}",
                         const std::string& rotated = "<false/>", const std::string& size = "{4,4}") {
    return "<key>" + name + "</key><dict><key>frame</key><string>" + rect + "</string><key>offset</key><string>" +
           offset + "</string><key>rotated</key>" + rotated + "<key>sourceSize</key><string>" + size +
           "</string></dict>";
}

TEST(SheetValueTest, RectanglesPointsAndSizesAreReadStrictly) {
    struct Case { const char* text; std::optional<Rect> rect; };
    // Spaces around tokens, signs, fractions and exponents are fine: 3e1 reads as 30. Wrong
    // nesting, a missing brace or a missing number refuses the whole text. nan is refused too, and
    // so is 1e40, which lies beyond the largest float of about 3.4e38.
    const Case rects[] = {
        {"{{1,2},{3,4}}", Rect(1, 2, 3, 4)},
        {" { { 1 , 2 } , { 3 , 4 } } ", Rect(1, 2, 3, 4)},
        {"{{1.5,-2},{3e1,+4}}", Rect(1.5f, -2, 30, 4)},
        {"{{1,2},{3}}", std::nullopt},
        {"{1,2,3,4}", std::nullopt},
        {"{{1,2},{3,4}", std::nullopt},
        {"{{a,2},{3,4}}", std::nullopt},
        {"{{nan,2},{3,4}}", std::nullopt},
        {"{{1e40,2},{3,4}}", std::nullopt},
        {"{{--1,2},{3,4}}", std::nullopt},
        {"{{#,#},{#,#}}", std::nullopt},  // the text's own '#' is no number
        {"{{1,#},{3,4}}", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : rects) EXPECT_EQ(sheet::parseRect(c.text), c.rect) << c.text;

    struct PointCase { const char* text; std::optional<Vec2> point; };
    const PointCase points[] = {
        {"{2,-1}", Vec2(2, -1)}, {"{ 0.5 , 7 }", Vec2(0.5f, 7)}, {"{2}", std::nullopt},
        {"{2,3,4}", std::nullopt}, {"2,3", std::nullopt}, {"{{2,3}}", std::nullopt},
        {"{#,0}", std::nullopt},
    };
    for (const PointCase& c : points) EXPECT_EQ(sheet::parsePoint(c.text), c.point) << c.text;
    EXPECT_EQ(sheet::parseSize("{20,12}"), Size(20, 12));
    EXPECT_EQ(sheet::parseSize("{20;12}"), std::nullopt);
}

class SheetReaderTest : public ViewTest {};

TEST_F(SheetReaderTest, Format2GivesRectOffsetSizeAndRotation) {
    ASSERT_EQ(SpriteFrameCache::instance().addSheetFromText(drawtest::sheetPlist(), sizeOnlySheet()), 5u);
    struct Case { const char* name; Rect rect; Vec2 offset; Size original; bool rotated; };
    // rect gives the upright size even for a turned frame: turned.png says 12 by 8, yet takes up 8
    // by 12 pixels of the sheet. original is the size before trimming, so trimmed.png is 20 by 20
    // though its stored region is 10 by 12.
    const Case cases[] = {
        {"plain.png", Rect(0, 0, 16, 16), Vec2(0, 0), Size(16, 16), false},
        {"trimmed.png", Rect(16, 0, 10, 12), Vec2(2, -1), Size(20, 20), false},
        {"turned.png", Rect(32, 0, 12, 8), Vec2(1, 1), Size(16, 12), true},
        {"white.png", Rect(48, 0, 8, 8), Vec2(0, 0), Size(8, 8), false},
        {"grid.png", Rect(0, 16, 12, 12), Vec2(0, 0), Size(12, 12), false},
    };
    for (const Case& c : cases) {
        SpriteFrame* f = frame(c.name);
        ASSERT_NE(f, nullptr) << c.name;
        expectFrame(f, c.name, c.rect, c.offset, c.original, c.rotated);
        EXPECT_EQ(f->name(), c.name);
        EXPECT_EQ(f->texture()->key(), "sheet-in-memory");
    }
    EXPECT_EQ(SpriteFrameCache::instance().find("missing.png"), nullptr);
}

TEST_F(SheetReaderTest, UprightPointsOfARotatedFrameMapIntoItsTurnedRegion) {
    SpriteFrameCache::instance().addSheetFromText(drawtest::sheetPlist(), sizeOnlySheet());
    SpriteFrame* turned = frame("turned.png");
    ASSERT_NE(turned, nullptr);
    // A picture point (x, y) of turned.png lands on the texture pixel (40 - y, x): moving right in
    // the picture moves down the sheet, and moving down moves left. The middle (6, 4) thus gives
    // (40 - 4, 6) = (36, 6).
    struct Case { Vec2 picture; Vec2 texturePixel; };
    // Region x 32..40, y 0..12; the picture's top left lies at the region's top right.
    const Case cases[] = {
        {{0, 0}, {40, 0}}, {{12, 0}, {40, 12}}, {{12, 8}, {32, 12}}, {{0, 8}, {32, 0}}, {{6, 4}, {36, 6}},
    };
    for (const Case& c : cases) {
        // uvAt gives fractions of the texture's size; times the sheet's 64 pixels they turn back
        // into pixel positions that can be compared with the table.
        const Vec2 uv = turned->uvAt(c.picture);
        EXPECT_FLOAT_EQ(uv.x * 64, c.texturePixel.x) << c.picture.x << "," << c.picture.y;
        EXPECT_FLOAT_EQ(uv.y * 64, c.texturePixel.y) << c.picture.x << "," << c.picture.y;
    }
    // For an upright frame the point is just added to the region's origin: (16, 0) + (10, 12) =
    // (26, 12). The point counts from the corner of the trimmed region, so the trim offset (2, -1)
    // plays no part.
    const Vec2 plain = frame("trimmed.png")->uvAt({10, 12});
    EXPECT_FLOAT_EQ(plain.x * 64, 26);
    EXPECT_FLOAT_EQ(plain.y * 64, 12);
}

TEST_F(SheetReaderTest, OtherFormatsAreReadToo) {
    // Format 0 spells each number under its own key and mixes integer and real elements. The
    // original width of -6 has to come out as 6, so its sign is dropped.
    const std::string format0 =
        "<key>zero.png</key><dict><key>x</key><integer>1</integer><key>y</key><real>2</real>"
        "<key>width</key><integer>3</integer><key>height</key><integer>4</integer>"
        "<key>offsetX</key><real>0.5</real><key>offsetY</key><real>-1</real>"
        "<key>originalWidth</key><integer>-6</integer><key>originalHeight</key><integer>8</integer></dict>";
    // An alias registers the same description under a second name, which is why this single entry
    // counts as two frames.
    const std::string format3 =
        "<key>three.png</key><dict><key>aliases</key><array><string>alias.png</string></array>"
        "<key>spriteOffset</key><string>{1,2}</string><key>spriteSize</key><string>{5,6}</string>"
        "<key>spriteSourceSize</key><string>{9,10}</string><key>textureRect</key><string>{{7,8},{5,6}}</string>"
        "<key>textureRotated</key><true/></dict>";
    const std::string noFormat = "<?xml version=\"1.0\"?><plist><dict><key>frames</key><dict>" +
                                 format2Frame("guessed.png", "{{1,1},{2,2}}") + "</dict></dict></plist>";
    struct Case { std::string text; const char* name; Rect rect; Vec2 offset; Size original; bool rotated; std::size_t count; };
    const Case cases[] = {
        {plistWithFrames(format0, 0), "zero.png", Rect(1, 2, 3, 4), Vec2(0.5f, -1), Size(6, 8), false, 1},
        {plistWithFrames(format3, 3), "three.png", Rect(7, 8, 5, 6), Vec2(1, 2), Size(9, 10), true, 2},
        {plistWithFrames(format3, 3), "alias.png", Rect(7, 8, 5, 6), Vec2(1, 2), Size(9, 10), true, 2},
        {noFormat, "guessed.png", Rect(1, 1, 2, 2), Vec2(0, 0), Size(4, 4), false, 1},
    };
    for (const Case& c : cases) {
        // three.png and alias.png come from the same text, so without this the alias row could
        // find the frame left by the row before it.
        SpriteFrameCache::instance().removeAll();
        EXPECT_EQ(SpriteFrameCache::instance().addSheetFromText(c.text, sizeOnlySheet()), c.count) << c.name;
        SpriteFrame* f = frame(c.name);
        ASSERT_NE(f, nullptr) << c.name;
        expectFrame(f, c.name, c.rect, c.offset, c.original, c.rotated);
    }
}

TEST_F(SheetReaderTest, BadFramesAreSkippedAndTheRestKept) {
    // The good frame comes first in each text, so a bad one after it must neither undo it nor fail
    // the sheet.
    const std::string good = format2Frame("good.png", "{{0,0},{4,4}}");
    struct Case { std::string frame; const char* why; };
    // Each row breaks one thing. The sheet is 64 by 64, so x 60 plus width 8 ends at 68, outside.
    // The turned case swaps its sides: 8 by 4 at y 58 would end at 62 upright and fit, but turned
    // it is 8 high and ends at 66.
    const Case bad[] = {
        {format2Frame("bad.png", "{{0,0},{4}}"), "short rect"},
        {format2Frame("bad.png", "{{0,0},{4,4}}", "{x,1}"), "letters in the offset"},
        {format2Frame("bad.png", "{{0,0},{4,4}}", "{0,0}", "<string>perhaps</string>"), "rotation not a flag"},
        {format2Frame("bad.png", "{{0,0},{4,4}}", "{0,0}", "<false/>", "{4}"), "short size"},
        {format2Frame("bad.png", "{{-1,0},{4,4}}"), "negative origin"},
        {format2Frame("bad.png", "{{0,0},{-4,4}}"), "negative width"},
        {format2Frame("bad.png", "{{60,0},{8,8}}"), "outside the picture"},
        {format2Frame("bad.png", "{{0,58},{8,4}}", "{0,0}", "<true/>"), "turned region outside the picture"},
        {"<key>bad.png</key><string>{{0,0},{4,4}}</string>", "not a dictionary"},
        {"<key>bad.png</key><dict><key>offset</key><string>{0,0}</string></dict>", "no frame rect"},
    };
    for (const Case& c : bad) {
        // Empties the cache so that a good.png kept from the row before can't satisfy the check
        // below.
        SpriteFrameCache::instance().removeAll();
        EXPECT_EQ(SpriteFrameCache::instance().addSheetFromText(plistWithFrames(good + c.frame), sizeOnlySheet()), 1u)
            << c.why;
        EXPECT_NE(frame("good.png"), nullptr) << c.why;
        EXPECT_EQ(frame("bad.png"), nullptr) << c.why;
    }
}

TEST_F(SheetReaderTest, UnreadableDescriptionsGiveNoFrames) {
    const char* texts[] = {
        "",
        "not xml at all",
        "<plist><dict><key>frames</key>",                                   // cut short
        "<?xml version=\"1.0\"?><dict><key>frames</key><dict/></dict>",     // no plist
        "<?xml version=\"1.0\"?><plist><dict><key>metadata</key><dict/></dict></plist>",  // no frames
        "<?xml version=\"1.0\"?><plist><dict><key>frames</key><array/></dict></plist>",   // frames not a dict
        "<?xml version=\"1.0\"?><plist><dict><key>frames</key><dict><key>a.png</key></dict></dict></plist>",
    };
    for (const char* text : texts) {
        EXPECT_EQ(SpriteFrameCache::instance().addSheetFromText(text, sizeOnlySheet()), 0u) << text;
    }
    EXPECT_EQ(SpriteFrameCache::instance().addSheetFromText(drawtest::sheetPlist(), nullptr), 0u);
    EXPECT_EQ(SpriteFrameCache::instance().addSheet(drawtest::fixtureDir() + "no-such-sheet.plist"), 0u);
    EXPECT_EQ(SpriteFrameCache::instance().size(), 0u);
}

TEST_F(SheetReaderTest, ASheetFromFileFindsItsPictureAndCanBeRemovedAgain) {
    const std::string dir = drawtest::scratch("sheet-reader");
    // Named by the metadata, beside the description.
    drawtest::writeText(dir + "named.plist", drawtest::sheetPlist());
    // One surface is saved under both picture names, so it is freed only after the second save.
    SDL_Surface* s = drawtest::makeSheetSurface();
    IMG_SavePNG(s, (dir + "sheet.png").c_str());
    // Without a picture name in the metadata: the description's own name with .png.
    std::string unnamed = plistWithFrames(format2Frame("other.png", "{{0,0},{4,4}}"));
    drawtest::writeText(dir + "unnamed.plist", unnamed);
    IMG_SavePNG(s, (dir + "unnamed.png").c_str());
    SDL_FreeSurface(s);
    // A description whose picture is missing.
    drawtest::writeText(dir + "lost.plist", plistWithFrames(format2Frame("lost.png", "{{0,0},{4,4}}")));

    // The counts show the picture lookup: lost.plist is well formed, yet yields 0 because no
    // picture lies beside it.
    EXPECT_EQ(SpriteFrameCache::instance().addSheet(dir + "named.plist"), 5u);
    EXPECT_EQ(SpriteFrameCache::instance().addSheet(dir + "unnamed.plist"), 1u);
    EXPECT_EQ(SpriteFrameCache::instance().addSheet(dir + "lost.plist"), 0u);
    ASSERT_NE(frame("plain.png"), nullptr);
    // The picture's cache key is the description's directory plus the picture's file name, so the
    // pointer found under that path must be the frame's own texture.
    EXPECT_EQ(frame("plain.png")->texture(), TextureCache::instance().find(dir + "sheet.png"));
    ASSERT_NE(frame("other.png"), nullptr);
    EXPECT_EQ(frame("other.png")->texture(), TextureCache::instance().find(dir + "unnamed.png"));

    // A frame registered by hand under another name stays when the sheet goes.
    SpriteFrameCache::instance().add("kept.png", frame("plain.png"));
    // Removal goes by the names this sheet registered. kept.png was given the frame of plain.png,
    // so removing by frame or texture would take it away too.
    SpriteFrameCache::instance().removeSheet(dir + "named.plist");
    for (const char* name : {"plain.png", "trimmed.png", "turned.png", "white.png", "grid.png"}) {
        EXPECT_EQ(frame(name), nullptr) << name;
    }
    EXPECT_NE(frame("kept.png"), nullptr);
    EXPECT_NE(frame("other.png"), nullptr);
    SpriteFrameCache::instance().removeSheet(dir + "no-such.plist");  // nothing happens
    EXPECT_EQ(SpriteFrameCache::instance().size(), 2u);
}

TEST_F(SheetReaderTest, AddingASheetAgainReplacesItsFrames) {
    Texture* first = sizeOnlySheet();
    Texture* second = sizeOnlySheet();
    SpriteFrameCache::instance().addSheetFromText(drawtest::sheetPlist(), first);
    SpriteFrameCache::instance().addSheetFromText(drawtest::sheetPlist(), second);
    EXPECT_EQ(SpriteFrameCache::instance().size(), 5u);
    // Both textures carry the same key, so the pointers have to tell which sheet the frame now
    // belongs to.
    EXPECT_EQ(frame("plain.png")->texture(), second);
}

}  // namespace
