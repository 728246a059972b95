// Outside files cannot steer the engine: names read from assets stay beside them, and a picture
// declaring a huge size is refused before it is decoded.
#include <gtest/gtest.h>

#include <SDL_image.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/base/Files.h"
#include "engine/resources/BitmapFont.h"
#include "engine/resources/PictureCheck.h"
#include "engine/resources/SpriteFrame.h"
#include "engine/resources/Texture.h"
#include "fixtures/ViewTest.h"

namespace {

using namespace eng;
using drawtest::ViewTest;

// Dots alone do not decide: "a..b.png" passes because its two dots sit inside a longer name, while
// ".." standing as a whole path part is refused. "x/.." is refused although it leads only back to
// the folder, and a backslash counts as a separator too.
TEST(AssetNames, OnlyNamesThatStayBesideTheirAssetAreTaken) {
    struct Case {
        const char* name;
        bool beside;
    };
    const Case table[] = {
        {"font.png", true},        {"pages/font-0.png", true},  {"a..b.png", true},
        {"..", false},             {"../font.png", false},      {"pages/../../x.png", false},
        {"/etc/passwd", false},    {"", false},                 {"pages\\..\\x.png", false},
        {"x/..", false},
    };
    for (const Case& c : table) EXPECT_EQ(Files::isNameBeside(c.name), c.beside) << c.name;
    // The length of 7 keeps the zero byte and the letters after it; built from a bare literal, as
    // the table's names are, the string would end at "a" and test something else.
    EXPECT_FALSE(Files::isNameBeside(std::string("a\0b.png", 7)));
}

// Nesting one folder in the other makes "../secret.png", read from inside, reach a picture that
// exists, so a refusal cannot be mistaken for a missing file. Names are appended with a plain +,
// so both paths must end in a separator.
class AssetFolderTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        outside = drawtest::scratch("asset-outside");
        inside = drawtest::scratch("asset-outside/assets");
        // A picture beside the asset folder that a crafted name would reach.
        std::filesystem::copy_file(drawtest::fixtureDir() + "font.png", outside + "secret.png",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    std::string outside, inside;
};

TEST_F(AssetFolderTest, AFontPageNamedOutsideItsFolderIsNeverOpened) {
    for (const std::string& page : {std::string("../secret.png"), outside + "secret.png"}) {
        SCOPED_TRACE(page);
        drawtest::writeText(inside + "crafted.fnt", drawtest::fontText(page.c_str()));
        // Both rounds write the same crafted.fnt, so a font cached in the first could answer for
        // the second.
        BitmapFont::clearCache();
        TextureCache::instance().removeAll();
        BitmapFont* font = BitmapFont::load(inside + "crafted.fnt");
        ASSERT_NE(font, nullptr);  // the glyphs are still read; only the page is refused
        EXPECT_EQ(font->page(0), nullptr);
        EXPECT_EQ(TextureCache::instance().size(), 0u);
    }
}

TEST_F(AssetFolderTest, ASheetPictureNamedOutsideItsFolderIsNeverOpened) {
    std::string plist = drawtest::sheetPlist();
    const std::string from = "<string>sheet.png</string>";
    // The search must succeed: on npos, replace throws std::out_of_range, so a fixture without
    // this line stops the test.
    plist.replace(plist.find(from), from.size(), "<string>../secret.png</string>");
    drawtest::writeText(inside + "crafted.plist", plist);
    EXPECT_EQ(SpriteFrameCache::instance().addSheet(inside + "crafted.plist"), 0u);
    EXPECT_EQ(TextureCache::instance().size(), 0u);
}

// A real PNG's header, with its declared size changed: decoding it would need width × height × 4 bytes.
std::string pngDeclaring(const std::string& dir, const std::string& name, std::uint32_t w, std::uint32_t h) {
    SDL_Surface* s = drawtest::makeSheetSurface();
    const std::string path = dir + name;
    IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
    // Opened for reading as well, because out alone would empty the file just saved.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    // PNG stores the highest byte first: 12000 is 0x2EE0, so its four bytes are 00 00 2E E0.
    const unsigned char size[8] = {static_cast<unsigned char>(w >> 24), static_cast<unsigned char>(w >> 16),
                                   static_cast<unsigned char>(w >> 8),  static_cast<unsigned char>(w),
                                   static_cast<unsigned char>(h >> 24), static_cast<unsigned char>(h >> 16),
                                   static_cast<unsigned char>(h >> 8),  static_cast<unsigned char>(h)};
    // The size follows the 8-byte signature, the 4-byte chunk length and the 4-byte chunk type: 8
    // + 4 + 4 = 16.
    f.seekp(16);
    f.write(reinterpret_cast<const char*>(size), 8);
    return path;
}

TEST_F(AssetFolderTest, PicturesDeclaringMoreThanTheLimitAreRefusedUnread) {
    struct Case {
        const char* what;
        std::uint32_t w, h;
        bool refused;
    };
    // Two limits are told apart. 8193 × 16 is only 131,088 pixels, so the side alone refuses it;
    // 4097 × 4096 has both sides well under 8192 but is 4096 pixels past the 16,777,216 allowed.
    const Case table[] = {
        {"the real size", 64, 64, false},
        {"12000 square", 12000, 12000, true},
        {"one side past 8192", 8193, 16, true},
        {"4096 square, the most", 4096, 4096, false},
        {"just past the pixel limit", 4097, 4096, true},
        {"no size", 0, 64, true},
    };
    for (const Case& c : table) {
        const std::string path = pngDeclaring(inside, "declared.png", c.w, c.h);
        EXPECT_EQ(pictureRefusal(path).has_value(), c.refused) << c.what;
    }
    const std::string huge = pngDeclaring(inside, "huge.png", 12000, 12000);
    EXPECT_EQ(TextureCache::instance().load(huge), nullptr);
    EXPECT_TRUE(pictureRefusal(inside + "no-such.png").has_value());
    drawtest::writeText(inside + "text.png", "not a picture at all");
    EXPECT_TRUE(pictureRefusal(inside + "text.png").has_value());
}

TEST_F(AssetFolderTest, AJpegDeclaringAHugeFrameIsRefused) {
    SDL_Surface* s = drawtest::makeSheetSurface();
    const std::string path = inside + "photo.jpg";
    IMG_SaveJPG(s, path.c_str(), 90);
    SDL_FreeSurface(s);
    // The untouched photo must pass first, so that the later refusal can come only from the
    // patched bytes.
    EXPECT_FALSE(pictureRefusal(path).has_value());
    // The frame header (after its marker and length: precision, height, width) declares 60000 × 60000.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    // These iterators read the stream buffer directly and leave the stream's end-of-file flag
    // unset, so the seek and write below still work.
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const std::size_t sof = bytes.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    // Skips the marker (2), the length (2) and the precision (1). 0xEA60 is 60000, written once
    // for each side.
    f.seekp(static_cast<std::streamoff>(sof + 5));
    f.write("\xEA\x60\xEA\x60", 4);
    // Closing puts the patch on disk before pictureRefusal opens the file by its path.
    f.close();
    ASSERT_TRUE(pictureRefusal(path).has_value());
    EXPECT_NE(pictureRefusal(path)->find("60000 x 60000"), std::string::npos);
}

}  // namespace
