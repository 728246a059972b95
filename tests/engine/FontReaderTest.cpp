// Bitmap fonts: glyph fields, kerning, pages, bad lines and files, and the cache by path.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/ViewTest.h"

namespace {

using namespace eng;
using drawtest::ViewTest;

// Reads bitmap font descriptions, from fixture files through load and from strings through parse,
// and checks what the resulting font answers. Parsing is lenient by line and strict about the
// whole: a bad line is dropped, but a text without a positive line height or without a glyph
// yields null. Page pictures are looked up in the directory handed to parse and end up in the
// shared texture cache. Lookups for unknown glyphs or pages give null, and unknown kerning pairs
// give 0.
class FontReaderTest : public ViewTest {};

TEST_F(FontReaderTest, GlyphFieldsKerningAndPageAreRead) {
    BitmapFont* font = BitmapFont::load(drawtest::fixtureDir() + "font.fnt");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->lineHeight(), 12);
    EXPECT_EQ(font->base(), 10);
    EXPECT_EQ(font->glyphCount(), 3u);
    // The expected glyph is filled by position: x, y, width, height, xOffset, yOffset, xAdvance,
    // page. For B that reads as x 8, size 6 by 10, no offsets, advance 7.
    struct Case { char32_t code; BitmapFont::Glyph want; };
    // Fields in any order on the line ('B' lists them shuffled).
    const Case cases[] = {
        {U'A', {0, 0, 8, 10, 1, 2, 10, 0}},
        {U'B', {8, 0, 6, 10, 0, 0, 7, 0}},
        {U' ', {0, 0, 0, 0, 0, 0, 5, 0}},
    };
    for (const Case& c : cases) {
        const BitmapFont::Glyph* g = font->glyph(c.code);
        // This has to stop the test on failure, because the lines below read through the pointer.
        ASSERT_NE(g, nullptr) << char(c.code);
        EXPECT_EQ(g->x, c.want.x);
        EXPECT_EQ(g->y, c.want.y);
        EXPECT_EQ(g->width, c.want.width);
        EXPECT_EQ(g->height, c.want.height);
        EXPECT_EQ(g->xOffset, c.want.xOffset);
        EXPECT_EQ(g->yOffset, c.want.yOffset);
        EXPECT_EQ(g->xAdvance, c.want.xAdvance);
        EXPECT_EQ(g->page, c.want.page);
    }
    EXPECT_EQ(font->glyph(U'C'), nullptr);
    EXPECT_EQ(font->kerning(U'A', U'B'), -2);
    // Kerning belongs to an ordered pair: A then B moves by -2, while B then A has no entry and
    // gives 0.
    EXPECT_EQ(font->kerning(U'B', U'A'), 0);
    ASSERT_NE(font->page(0), nullptr);
    EXPECT_EQ(font->page(0)->width(), 32);
    // The font shares the cached texture, which is filed under the directory joined with the file
    // name from the page line.
    EXPECT_EQ(font->page(0), TextureCache::instance().find(drawtest::fixtureDir() + "font.png"));
    EXPECT_EQ(font->page(1), nullptr);
    // Page numbers on either side of the valid range give null instead of indexing past the pages.
    EXPECT_EQ(font->page(-1), nullptr);
    // Loaded once and found again by its path.
    EXPECT_EQ(BitmapFont::load(drawtest::fixtureDir() + "font.fnt"), font);
}

TEST_F(FontReaderTest, AMissingPageLeavesTheGlyphsWithoutPicture) {
    BitmapFont* font = BitmapFont::load(drawtest::fixtureDir() + "nopage.fnt");
    ASSERT_NE(font, nullptr);
    // The glyph metrics survive a missing picture, so text can still be measured; it is the page
    // lookup that tells the caller nothing can be drawn.
    EXPECT_EQ(font->glyphCount(), 3u);
    EXPECT_EQ(font->page(0), nullptr);
}

TEST_F(FontReaderTest, BadLinesAreSkippedAndTheRestKept) {
    const std::string head = "common lineHeight=20 base=16 pages=1\n";
    // The good line defines C, code 67, with a negative xoffset. Offsets may be below zero, while
    // the width of -3 in the cases below is refused.
    const std::string good = "char id=67 x=1 y=2 width=3 height=4 xoffset=-1 yoffset=5 xadvance=6 page=0\n";
    struct Case { std::string line; const char* why; };
    // Most bad lines try to define D, code 68, so an accepted one would show up as a glyph for D.
    // The lines with no id or a negative one would show in the glyph count instead.
    const Case cases[] = {
        {"char id=68 x=one y=2 width=3 height=4 xoffset=0 yoffset=0 xadvance=6\n", "a word for a number"},
        {"char id=68 x=1 y=2 width=3 height=4 xoffset=0 yoffset=0\n", "no advance"},
        {"char x=1 y=2 width=3 height=4 xoffset=0 yoffset=0 xadvance=6\n", "no id"},
        {"char id=68 x=1 y=2 width=-3 height=4 xoffset=0 yoffset=0 xadvance=6\n", "negative width"},
        {"char id=68 x=1 y=2 width=3 height=4 xoffset=0 yoffset=0 xadvance=99999999999\n", "number too large"},
        {"char id=-5 x=1 y=2 width=3 height=4 xoffset=0 yoffset=0 xadvance=6\n", "negative code"},
        {"char id=68 x=1 y=2 width=3 height=4 xoffset=0 yoffset=0 xadvance=6 page=1000\n", "page out of range"},
        {"kerning first=67 second=68\n", "kerning without amount"},
        {"page id=0 file=\"open quote\n", "open quote"},
        {"\xff\xfe garbage = = \"\n", "garbage"},
    };
    for (const Case& c : cases) {
        // The bad line comes after the good ones, so this also shows that an error late in the
        // text does not undo what was read before it.
        BitmapFont* font = BitmapFont::parse(head + good + c.line, drawtest::fixtureDir());
        ASSERT_NE(font, nullptr) << c.why;
        EXPECT_EQ(font->glyphCount(), 1u) << c.why;
        EXPECT_EQ(font->glyph(U'D'), nullptr) << c.why;
        const BitmapFont::Glyph* g = font->glyph(U'C');
        ASSERT_NE(g, nullptr) << c.why;
        EXPECT_EQ(g->xOffset, -1);
        EXPECT_EQ(g->yOffset, 5);
        EXPECT_EQ(font->kerning(U'C', U'D'), 0) << c.why;
    }
}

TEST_F(FontReaderTest, FilesWithoutCommonLineOrCharsAreNoFonts) {
    // A font needs a common line, a line height above zero and at least one char line. The texts
    // leave out one of these at a time, apart from the empty one and the binary one, which have
    // none.
    const char* texts[] = {
        "",
        "char id=65 x=0 y=0 width=8 height=10 xoffset=1 yoffset=2 xadvance=10\n",               // no common
        "common base=10\nchar id=65 x=0 y=0 width=8 height=10 xoffset=1 yoffset=2 xadvance=10\n",  // no line height
        "common lineHeight=0\nchar id=65 x=0 y=0 width=8 height=10 xoffset=1 yoffset=2 xadvance=10\n",
        "info face=\"x\"\ncommon lineHeight=12 base=10\nchars count=0\n",                          // no chars
        "\x89PNG\r\n\x1a\n binary",
    };
    for (const char* text : texts) EXPECT_EQ(BitmapFont::parse(text, ""), nullptr) << text;
    EXPECT_EQ(BitmapFont::load(drawtest::fixtureDir() + "no-such-font.fnt"), nullptr);
}

TEST_F(FontReaderTest, QuotedValuesMayHoldSpacesAndWindowsLineEnds) {
    const std::string dir = drawtest::scratch("font-reader");
    SDL_Surface* page = drawtest::makeFontPage();
    // The picture must be on disk before the parse, because the page is loaded while its line is
    // read. Saving does not take over the surface, so it is freed here.
    IMG_SavePNG(page, (dir + "page with space.png").c_str());
    SDL_FreeSurface(page);
    // The names hold spaces, so splitting lines at blanks would cut them. With \r\n line ends a
    // carriage return follows the last value, as in pages=1, and must not count as part of it.
    // Keys the font has no use for, such as chnl, do no harm.
    const std::string text =
        "info face=\"A Face With Spaces\" size=12\r\n"
        "common lineHeight=12 base=10 scaleW=32 scaleH=16 pages=1\r\n"
        "page id=0 file=\"page with space.png\"\r\n"
        "char id=65 x=0 y=0 width=8 height=10 xoffset=1 yoffset=2 xadvance=10 page=0 chnl=15\r\n";
    BitmapFont* font = BitmapFont::parse(text, dir);
    ASSERT_NE(font, nullptr);
    ASSERT_NE(font->page(0), nullptr);
    EXPECT_EQ(font->page(0)->height(), 16);
    ASSERT_NE(font->glyph(U'A'), nullptr);
    EXPECT_EQ(font->glyph(U'A')->xAdvance, 10);
}

}  // namespace
