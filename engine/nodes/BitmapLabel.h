// A text label drawn with a bitmap font (AngelCode BMFont, text format).
#pragma once

#include <string>

#include "engine/nodes/Node.h"
#include "engine/resources/BitmapFont.h"

namespace eng {

enum class TextAlign { Left, Center, Right };

// A label of one or more lines ('\n'). Default anchor is the centre; content size is the width of
// the widest line by the number of lines times the font's line height. Lines are aligned within
// that width. A label whose font cannot be loaded shows nothing (one warning on stderr).
class BitmapLabel : public Node {
public:
    // A label with the text in the font file (asset path); null only when allocation fails.
    static BitmapLabel* create(const std::string& text, const std::string& fontFile,
                               TextAlign align = TextAlign::Left);
    bool init(const std::string& text, const std::string& fontFile, TextAlign align);

    void setText(const std::string& text);
    const std::string& text() const { return text_; }
    void setAlignment(TextAlign align);
    TextAlign alignment() const { return align_; }
    BitmapFont* font() const { return font_.get(); }

    // One placed glyph: where it is drawn in the label's space and from which font page.
    struct Glyph {
        Rect rect;        // in label space, origin bottom left
        Rect source;      // in the page picture, pixels, top-left origin
        int page = 0;
        char32_t code = 0;
    };
    const std::vector<Glyph>& glyphs() const { return glyphs_; }

    void draw(Renderer& renderer, const DrawState& state) override;

protected:
    friend struct Creation;
    BitmapLabel();
    // The plain node set-up stays reachable beside the overload above.
    using Node::init;

private:
    void layout();

    std::string text_;
    TextAlign align_ = TextAlign::Left;
    RefPtr<BitmapFont> font_;
    std::vector<Glyph> glyphs_;
};

}  // namespace eng
