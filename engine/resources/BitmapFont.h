// Bitmap fonts in the AngelCode BMFont text format, with their page pictures.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/resources/Texture.h"

namespace eng {

class BitmapFont : public Ref {
public:
    struct Glyph {
        int x = 0, y = 0, width = 0, height = 0;   // in the page, pixels, top-left origin
        int xOffset = 0, yOffset = 0, xAdvance = 0;
        int page = 0;
    };
    // The font of the .fnt file (asset path), loaded once and cached; null when the file is
    // missing or malformed (one problem reported under its path; the file is not read again until
    // clearCache). Missing page pictures leave those glyphs undrawn.
    static BitmapFont* load(const std::string& fntPath);
    // Parses .fnt text; page pictures are looked up relative to `directory`, and `where` names the
    // font in problem reports. Null when malformed.
    static BitmapFont* parse(const std::string& text, const std::string& directory,
                             const std::string& where = "from text");
    ~BitmapFont() override;

    int lineHeight() const { return lineHeight_; }
    int base() const { return base_; }
    const Glyph* glyph(char32_t code) const;
    int kerning(char32_t first, char32_t second) const;
    // The picture of a page, or null where it could not be loaded.
    Texture* page(int index) const;
    // The pages the file names (loaded or not), and where each page's picture is looked for (an
    // asset path; "" for a page the file names no picture for, or one outside its folder).
    int pageCount() const { return static_cast<int>(pages_.size()); }
    std::string pageFile(int index) const;
    std::size_t glyphCount() const { return glyphs_.size(); }
    // Drops every cached font, and the memory of those that failed.
    static void clearCache();

private:
    friend struct Creation;
    BitmapFont() = default;
    bool init() { return true; }
    int lineHeight_ = 0, base_ = 0;
    std::map<char32_t, Glyph> glyphs_;
    std::map<std::pair<char32_t, char32_t>, int> kernings_;
    std::vector<RefPtr<Texture>> pages_;  // null where a page is missing
    std::vector<std::string> pageFiles_;
};

}  // namespace eng
