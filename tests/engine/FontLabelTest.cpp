// Bitmap labels: glyph placement, kerning, lines, alignment and content size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/nodes/BitmapLabel.h"
#include "fixtures/ViewTest.h"

namespace {

using namespace eng;
using drawtest::ViewTest;

// Lays out short texts with BitmapLabel and compares the glyph rectangles and content size with
// numbers worked out by hand from the font's metrics. The fixture turns a label's glyph list into
// plain rectangles, so that one comparison covers both count and placement. Rectangles are in a
// y-up space whose origin is the label's bottom left corner. Later tests lay out again after a
// change of text or alignment, then feed in odd bytes, a font without a space and a font that
// cannot be loaded.
class FontLabelTest : public ViewTest {
protected:
    static std::string fontPath() { return drawtest::fixtureDir() + "font.fnt"; }
    static std::vector<Rect> rects(const BitmapLabel* label) {
        std::vector<Rect> out;
        for (const auto& g : label->glyphs()) out.push_back(g.rect);
        return out;
    }
};

TEST_F(FontLabelTest, GlyphsFollowOffsetsAdvancesAndKerning) {
    // Vertical placement is line height less yoffset less glyph height: A sits at 12 - 2 - 10 = 0
    // and B at 12 - 0 - 10 = 2. In "AB" the pen is at 10 - 2 = 8 when B is placed and ends at 8 +
    // 7 = 15, which is the width.
    struct Case { const char* text; std::vector<Rect> glyphs; Size size; };
    // A: xoffset 1, yoffset 2, 8 × 10, advance 10. B: 6 × 10, advance 7. Space: advance 5.
    // A then B kerns by -2, which moves B and the pen.
    const Case cases[] = {
        {"A", {Rect(1, 0, 8, 10)}, Size(10, 12)},
        {"AB", {Rect(1, 0, 8, 10), Rect(8, 2, 6, 10)}, Size(15, 12)},
        {"BA", {Rect(0, 2, 6, 10), Rect(8, 0, 8, 10)}, Size(17, 12)},
        {"A B", {Rect(1, 0, 8, 10), Rect(15, 2, 6, 10)}, Size(22, 12)},
        {"A?B", {Rect(1, 0, 8, 10), Rect(8, 2, 6, 10)}, Size(15, 12)},  // '?' is not in the font: skipped
        {"", {}, Size(0, 12)},
    };
    // The space in "A B" moves the pen but adds no rectangle, and it parts the kerning pair, so B
    // lands at 10 + 5 = 15. The empty text still takes the height of one line.
    for (const Case& c : cases) {
        BitmapLabel* label = BitmapLabel::create(c.text, fontPath());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(rects(label), c.glyphs) << '"' << c.text << '"';
        EXPECT_EQ(label->contentSize(), c.size) << '"' << c.text << '"';
    }
}

TEST_F(FontLabelTest, LinesStackDownAndAlignWithinTheWidestLine) {
    // "A\nAB": line widths 10 and 15, two lines of 12: the first line's top is at 24.
    struct Case { TextAlign align; float shift; };
    const Case cases[] = {{TextAlign::Left, 0}, {TextAlign::Center, 2.5f}, {TextAlign::Right, 5}};
    for (const Case& c : cases) {
        BitmapLabel* label = BitmapLabel::create("A\nAB", fontPath(), c.align);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->contentSize(), Size(15, 24));
        // The shift is the spare width of the short line, 15 - 10 = 5, taken whole for Right and
        // halved for Center. The widest line has nothing to spare and stays put.
        const std::vector<Rect> want = {Rect(1 + c.shift, 12, 8, 10), Rect(1, 0, 8, 10), Rect(8, 2, 6, 10)};
        EXPECT_EQ(rects(label), want) << int(c.align);
    }
    BitmapLabel* label = BitmapLabel::create("AB\n\nA", fontPath(), TextAlign::Right);
    EXPECT_EQ(label->contentSize(), Size(15, 36));
    // The empty middle line takes its full 12, so the first line starts at 24 and the last at 0.
    // The lone A is pushed right by 15 - 10, plus its xoffset of 1.
    EXPECT_EQ(rects(label), (std::vector<Rect>{Rect(1, 24, 8, 10), Rect(8, 26, 6, 10), Rect(6, 0, 8, 10)}));
}

TEST_F(FontLabelTest, SetTextAndAlignmentLayOutAgain) {
    BitmapLabel* label = BitmapLabel::create("A", fontPath());
    EXPECT_EQ(label->anchorPoint(), Vec2(0.5f, 0.5f));
    label->setText("AB");
    EXPECT_EQ(label->text(), "AB");
    EXPECT_EQ(label->contentSize(), Size(15, 12));
    label->setText("A\nAB");
    label->setAlignment(TextAlign::Right);
    // The alignment was set after the text, so 5 + 1 = 6 shows that the setter itself lays out
    // again.
    EXPECT_EQ(label->glyphs().front().rect, Rect(6, 12, 8, 10));
    // The source rectangle is the glyph's place on the font page and does not move with the
    // layout.
    EXPECT_EQ(label->glyphs().front().source, Rect(0, 0, 8, 10));
    EXPECT_EQ(label->glyphs().front().code, U'A');
}

TEST_F(FontLabelTest, TextBeyondAsciiNeverBreaksTheLayout) {
    // Some literals are split because a \x escape swallows any hex digits that follow, and A and B
    // are hex digits. The cases are an unknown character, invalid bytes, a sequence cut short, a
    // four-byte character and stray continuation bytes.
    const char* texts[] = {"A\xc3\xa9" "B", "\xff\xfe", "A\xe2\x82", "\xf0\x9f\x98\x80" "A", "A\x80\x80"};
    for (const char* text : texts) {
        BitmapLabel* label = BitmapLabel::create(text, fontPath());
        ASSERT_NE(label, nullptr);
        EXPECT_LE(label->glyphs().size(), 2u);
        EXPECT_EQ(label->contentSize().height, 12);
    }
    // é is not in the font and is skipped; the A-B kerning still applies across it.
    EXPECT_EQ(BitmapLabel::create("A\xc3\xa9" "B", fontPath())->contentSize(), Size(15, 12));
}

TEST_F(FontLabelTest, AFontWithoutSpaceUsesAQuarterLine) {
    const std::string dir = drawtest::scratch("font-label");
    drawtest::writeText(dir + "nospace.fnt",
                        "common lineHeight=20 base=16\n"
                        "char id=65 x=0 y=0 width=8 height=10 xoffset=0 yoffset=0 xadvance=10 page=0\n");
    BitmapLabel* label = BitmapLabel::create("A A", dir + "nospace.fnt");
    ASSERT_EQ(label->glyphs().size(), 2u);
    // Without a space glyph the pen moves by 20 / 4 = 5, so the second A starts at 10 + 5 = 15 and
    // the line ends at 25.
    EXPECT_EQ(label->glyphs()[1].rect.origin.x, 15);
    EXPECT_EQ(label->contentSize(), Size(25, 20));
}

TEST_F(FontLabelTest, AMissingFontGivesAnEmptyLabel) {
    BitmapLabel* label = BitmapLabel::create("AB", drawtest::fixtureDir() + "no-such-font.fnt");
    ASSERT_NE(label, nullptr);
    // A failed font load still yields a usable label, so callers see it through the null font and
    // not through a null label. Height is 0 here, since there is no line height to apply.
    EXPECT_EQ(label->font(), nullptr);
    EXPECT_TRUE(label->glyphs().empty());
    EXPECT_EQ(label->contentSize(), Size(0, 0));
    label->setText("more");
    EXPECT_TRUE(label->glyphs().empty());
}

}  // namespace
