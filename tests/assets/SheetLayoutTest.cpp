// The sheets and font pages as the packer lays them out: each description's size is its picture's,
// every frame and glyph lies inside it, at least the packing gap apart from the others (the edge
// bleed and filtering rely on it), nothing visible lies outside them, and little is left unused.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <pugixml.hpp>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/Files.h"
#include "engine/resources/BitmapFont.h"
#include "engine/resources/SheetReader.h"

namespace {

// The path is appended after a slash to a folder fixed at compile time, so it must be relative to
// that folder.
std::string asset(const std::string& path) { return std::string(QUILLORY_ASSET_DIR) + "/" + path; }

// Frames and glyphs are packed this many pixels apart.
constexpr int kGap = 2;
// The share of the picture that frames must cover: the packer reaches about 0.9 on the sheets and
// 0.86 on the font pages, the power-of-two sizes it replaced 0.5 to 0.78.
constexpr double kMinCover = 0.8;

// Sheet frames and font glyphs are both reduced to this form, so that checkLayout can judge
// either. x and y are the top left corner in picture pixels, with y growing downwards like the
// rows of the surface.
struct Box {
    std::string name;
    int x, y, w, h;
};

using Surface = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// Converts any picture format to four bytes per pixel, in the memory order R, G, B, A on every
// platform; checkLayout depends on this when it reads alpha at byte 3. An empty pointer means that
// loading or converting failed.
Surface loadRgba(const std::string& path) {
    SDL_Surface* raw = IMG_Load(path.c_str());
    if (!raw) return Surface(nullptr, SDL_FreeSurface);
    Surface rgba(SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0), SDL_FreeSurface);
    // The conversion made a separate surface, so the loaded one has to be freed here.
    SDL_FreeSurface(raw);
    return rgba;
}

// Checks the boxes against a picture of the description's size; `where` names it in failures.
void checkLayout(const std::string& where, const SDL_Surface& picture, const std::vector<Box>& boxes) {
    // A fatal assertion leaves only this function, not the test that called it. Both tests call it
    // as their last statement, so nothing runs on with a bad layout.
    ASSERT_FALSE(boxes.empty()) << where;
    long long covered = 0;
    // One byte per pixel in rows of exactly picture.w, unlike the surface itself, whose rows are
    // pitch bytes apart and may be padded.
    std::vector<unsigned char> inside(static_cast<std::size_t>(picture.w) * picture.h, 0);
    for (const Box& b : boxes) {
        EXPECT_GT(b.w, 0) << where << " " << b.name;
        EXPECT_GT(b.h, 0) << where << " " << b.name;
        // Right and bottom edges are exclusive: in a picture 32 wide, a box at x 30 with width 2
        // fits, since 30 + 2 = 32, and one at x 31 does not.
        const bool fits = b.x >= 0 && b.y >= 0 && b.x + b.w <= picture.w && b.y + b.h <= picture.h;
        EXPECT_TRUE(fits) << where << " " << b.name << " at " << b.x << "," << b.y << " " << b.w << "x" << b.h
                          << " outside " << picture.w << "x" << picture.h;
        // Marking a box that does not fit would write beyond the end of the inside array. Its area
        // is also left out of the cover.
        if (!fits) continue;
        covered += static_cast<long long>(b.w) * b.h;
        for (int y = b.y; y < b.y + b.h; ++y)
            for (int x = b.x; x < b.x + b.w; ++x) inside[static_cast<std::size_t>(y) * picture.w + x] = 1;
    }
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            const Box& a = boxes[i];
            const Box& b = boxes[j];
            // Distance along one axis is enough. A box at x 0 with width 10 is apart from one at x
            // 12, since 0 + 10 + 2 <= 12; at x 11 the two would have to be apart vertically.
            const bool apart = a.x + a.w + kGap <= b.x || b.x + b.w + kGap <= a.x || a.y + a.h + kGap <= b.y ||
                               b.y + b.h + kGap <= a.y;
            EXPECT_TRUE(apart) << where << ": " << a.name << " and " << b.name << " are closer than " << kGap << " px";
        }
    }
    // Stray pixels are counted and reported once, so a misplaced picture gives one failure and not
    // one for each pixel.
    int visibleOutside = 0;
    const auto* pixels = static_cast<const unsigned char*>(picture.pixels);
    for (int y = 0; y < picture.h; ++y)
        for (int x = 0; x < picture.w; ++x)
            if (!inside[static_cast<std::size_t>(y) * picture.w + x] && pixels[y * picture.pitch + x * 4 + 3] != 0)
                ++visibleOutside;
    EXPECT_EQ(visibleOutside, 0) << where << ": visible pixels outside every frame";
    // The packing gaps count as unused too: in a 100x100 picture the boxes must add up to at least
    // 8000 pixels.
    EXPECT_GE(static_cast<double>(covered) / (static_cast<double>(picture.w) * picture.h), kMinCover)
        << where << " " << picture.w << "x" << picture.h << " is mostly empty";
}

class SheetLayout : public ::testing::TestWithParam<const char*> {};

TEST_P(SheetLayout, FramesFillTheirSheet) {
    const std::string base = std::string("drawable/objs/") + GetParam();
    const auto text = eng::Files::readText(asset(base + ".plist"));
    ASSERT_TRUE(text) << base;
    const auto description = eng::sheet::read(*text, base);
    ASSERT_TRUE(description) << base;
    // The description names its picture without a folder: "objs0.png", although base is
    // "drawable/objs/objs0".
    EXPECT_EQ(description->textureFile, std::string(GetParam()) + ".png");

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(text->c_str())) << base;
    std::optional<eng::Size> declared;
    pugi::xml_node top = doc.child("plist").child("dict");
    // A plist dictionary holds keys and values as alternating siblings, so the value of a key is
    // the next sibling element of the expected type.
    for (pugi::xml_node key = top.child("key"); key; key = key.next_sibling("key")) {
        if (std::string(key.child_value()) != "metadata") continue;
        pugi::xml_node meta = key.next_sibling("dict");
        for (pugi::xml_node k = meta.child("key"); k; k = k.next_sibling("key"))
            if (std::string(k.child_value()) == "size") declared = eng::sheet::parseSize(k.next_sibling("string").child_value());
    }
    ASSERT_TRUE(declared) << base << ": no metadata size";

    const Surface picture = loadRgba(asset(base + ".png"));
    ASSERT_TRUE(picture) << base << ": " << IMG_GetError();
    EXPECT_EQ(static_cast<int>(declared->width), picture->w) << base;
    EXPECT_EQ(static_cast<int>(declared->height), picture->h) << base;

    std::vector<Box> boxes;
    for (const auto& f : description->frames) {
        // The box takes the width and height as the rect gives them, which matches the picture
        // only for a frame stored upright.
        EXPECT_FALSE(f.rotated) << f.name;
        boxes.push_back({f.name, static_cast<int>(f.rect.minX()), static_cast<int>(f.rect.minY()),
                         static_cast<int>(f.rect.size.width), static_cast<int>(f.rect.size.height)});
    }
    checkLayout(base, *picture, boxes);
}

INSTANTIATE_TEST_SUITE_P(Sheets, SheetLayout, ::testing::Values("objs0", "objs1", "objs2"));

class FontLayout : public ::testing::TestWithParam<const char*> {};

TEST_P(FontLayout, GlyphsFillTheirPage) {
    const std::string base = std::string("fonts/") + GetParam();
    const auto text = eng::Files::readText(asset(base + ".fnt"));
    ASSERT_TRUE(text) << base;
    // No picture has a size of -1, so a description without these fields fails the comparison
    // below.
    int scaleW = -1, scaleH = -1;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word != "common") continue;
        while (words >> word) {
            // rfind with position 0 tests for a prefix, and 7 is the length of "scaleW=":
            // "scaleW=512" gives 512.
            if (word.rfind("scaleW=", 0) == 0) scaleW = std::stoi(word.substr(7));
            if (word.rfind("scaleH=", 0) == 0) scaleH = std::stoi(word.substr(7));
        }
    }
    const Surface picture = loadRgba(asset(base + ".png"));
    ASSERT_TRUE(picture) << base << ": " << IMG_GetError();
    EXPECT_EQ(scaleW, picture->w) << base;
    EXPECT_EQ(scaleH, picture->h) << base;

    eng::BitmapFont* font = eng::BitmapFont::parse(*text, asset("fonts/"));
    ASSERT_NE(font, nullptr) << base;
    std::vector<Box> boxes;
    // These are the 94 printable ASCII characters after the space. The space is left out because
    // checkLayout demands a positive width and height. Any other visible glyph on the page would
    // be reported as lying outside every frame.
    for (char32_t c = 33; c < 127; ++c) {
        const eng::BitmapFont::Glyph* g = font->glyph(c);
        ASSERT_NE(g, nullptr) << base << " char " << int(c);
        // Only one picture is loaded, so a glyph on another page would be checked against the
        // wrong pixels.
        EXPECT_EQ(g->page, 0) << base << " char " << int(c);
        boxes.push_back({"char " + std::to_string(int(c)), g->x, g->y, g->width, g->height});
    }
    // The boxes hold copies of the numbers, so the font may go before they are checked.
    font->release();
    checkLayout(base, *picture, boxes);
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontLayout, ::testing::Values("font", "font-3"));

}  // namespace
