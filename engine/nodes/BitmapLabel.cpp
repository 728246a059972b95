// Bitmap-font labels: text laid out line by line with the font's advances and kerning.
#include "engine/nodes/BitmapLabel.h"

#include <algorithm>

#include "engine/base/Files.h"
#include "engine/drawing/Renderer.h"
#include "engine/resources/Texture.h"

namespace eng {

namespace {

// Decodes UTF-8; a malformed byte stands for itself as U+FFFD so that no text can stop the layout.
std::vector<char32_t> decodeUtf8(const std::string& text) {
    // Each pass of the loop uses up at least one byte and adds exactly one code, so the byte count
    // is room enough.
    std::vector<char32_t> out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        int extra = 0;
        char32_t code = 0;
        if (c < 0x80) {
            code = c;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            code = c & 0x07;
        } else {
            // A continuation byte with no lead, or 0xF8 and above, cannot start a character.
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; ok && k <= extra; ++k) {
            // The bound is tested before the byte is read, so a sequence cut off by the end of the
            // text is malformed too. E2 82 AC builds up as 0x2, 0x82, 0x20AC.
            if (i + static_cast<std::size_t>(k) >= n || (s[i + k] & 0xC0) != 0x80) ok = false;
            else code = (code << 6) | (s[i + k] & 0x3F);
        }
        // Four bytes can hold values up to 0x1FFFFF, hence the range test. Only the lead byte is
        // skipped, so a valid character right after a broken sequence is still decoded.
        if (!ok || code > 0x10FFFF) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(code);
        i += 1 + static_cast<std::size_t>(extra);
    }
    return out;
}

}  // namespace

BitmapLabel::BitmapLabel() = default;

BitmapLabel* BitmapLabel::create(const std::string& text, const std::string& fontFile, TextAlign align) {
    return createAutoreleased<BitmapLabel>(text, fontFile, align);
}

bool BitmapLabel::init(const std::string& text, const std::string& fontFile, TextAlign align) {
    if (!Node::init()) return false;
    setAnchorPoint({0.5f, 0.5f});
    // Without its font the label shows nothing; the font's loader has said why.
    font_ = RefPtr<BitmapFont>(BitmapFont::load(fontFile));
    // Set directly, not through the setters: those return early on an equal value, and layout()
    // must run once even for an empty text.
    text_ = text;
    align_ = align;
    layout();
    return true;
}

void BitmapLabel::setText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    layout();
}

void BitmapLabel::setAlignment(TextAlign align) {
    if (align == align_) return;
    align_ = align;
    layout();
}

// Rebuilds glyphs_ and the content size from the font, text and alignment; draw() only reads the
// result, so a change to any of the three needs a new call.
void BitmapLabel::layout() {
    glyphs_.clear();
    BitmapFont* font = font_.get();
    if (!font) {
        setContentSize(Size());
        return;
    }
    const float lineHeight = static_cast<float>(font->lineHeight());
    const std::vector<char32_t> codes = decodeUtf8(text_);
    // An empty text still counts as one line, and "A\n" as two, so the height includes blank
    // lines.
    const std::size_t lines = 1 + static_cast<std::size_t>(std::count(codes.begin(), codes.end(), U'\n'));
    const float totalHeight = static_cast<float>(lines) * lineHeight;

    // First pass places each line from x = 0; the second shifts lines for the alignment.
    std::vector<float> lineWidths;
    std::vector<std::size_t> lineStarts{0};  // index into glyphs_ where each line begins
    float pen = 0;
    // y grows upwards, so the first line has the highest top: three lines of height 20 start at
    // 60, 40 and 20.
    float lineTop = totalHeight;
    char32_t previous = 0;
    for (char32_t c : codes) {
        if (c == U'\n') {
            // Width and next start are pushed together, which keeps both lists indexed by line.
            // Clearing `previous` stops kerning across the break.
            lineWidths.push_back(pen);
            lineStarts.push_back(glyphs_.size());
            pen = 0;
            previous = 0;
            lineTop -= lineHeight;
            continue;
        }
        const BitmapFont::Glyph* g = font->glyph(c);
        if (!g) {
            if (c == U' ') pen += lineHeight / 4;  // a font without a space still separates words
            continue;
        }
        const float kern = previous ? static_cast<float>(font->kerning(previous, c)) : 0.0f;
        // A glyph without area, such as a space, gets no quad but still moves the pen.
        if (g->width > 0 && g->height > 0) {
            Glyph placed;
            // yOffset counts down from the line's top: with lineTop 40, yOffset 5 and height 20,
            // the glyph spans y 15 to 35.
            const float top = lineTop - static_cast<float>(g->yOffset);
            placed.rect = Rect(pen + static_cast<float>(g->xOffset) + kern, top - static_cast<float>(g->height),
                               static_cast<float>(g->width), static_cast<float>(g->height));
            placed.source = Rect(static_cast<float>(g->x), static_cast<float>(g->y), static_cast<float>(g->width),
                                 static_cast<float>(g->height));
            placed.page = g->page;
            placed.code = c;
            glyphs_.push_back(placed);
        }
        pen += static_cast<float>(g->xAdvance) + kern;
        previous = c;
    }
    // No newline closes the last line. This push also means the list is never empty when its
    // maximum is read.
    lineWidths.push_back(pen);

    const float maxWidth = *std::max_element(lineWidths.begin(), lineWidths.end());
    // With a widest line of 100, a line of 60 moves by 20 when centred and by 40 when
    // right-aligned.
    const float share = align_ == TextAlign::Center ? 0.5f : align_ == TextAlign::Right ? 1.0f : 0.0f;
    if (share > 0) {
        for (std::size_t line = 0; line < lineWidths.size(); ++line) {
            const float shift = (maxWidth - lineWidths[line]) * share;
            // A blank line has equal start and end, so nothing is shifted for it.
            const std::size_t end = line + 1 < lineStarts.size() ? lineStarts[line + 1] : glyphs_.size();
            for (std::size_t i = lineStarts[line]; i < end; ++i) glyphs_[i].rect.origin.x += shift;
        }
    }
    setContentSize(Size(std::max(maxWidth, 0.0f), totalHeight));
}

void BitmapLabel::draw(Renderer& renderer, const DrawState& state) {
    BitmapFont* font = font_.get();
    if (!font || glyphs_.empty() || state.opacity == 0) return;
    const Transform& t = state.transform;
    const Color4B color(state.color.r, state.color.g, state.color.b, state.opacity);
    for (const Glyph& g : glyphs_) {
        Texture* page = font->page(g.page);
        // The size test also guards the divisions below; one unusable page drops only its own
        // glyphs.
        if (!page || page->width() <= 0 || page->height() <= 0) continue;
        const float pw = static_cast<float>(page->width()), ph = static_cast<float>(page->height());
        const float u0 = g.source.minX() / pw, u1 = g.source.maxX() / pw;
        const float v0 = g.source.minY() / ph, v1 = g.source.maxY() / ph;  // v0 is the glyph's top
        const Rect& r = g.rect;
        const Vec2 corners[4] = {t.apply({r.minX(), r.minY()}), t.apply({r.maxX(), r.minY()}),
                                 t.apply({r.maxX(), r.maxY()}), t.apply({r.minX(), r.maxY()})};
        // Same corner order as above, from bottom left. v grows down the page while y grows up, so
        // the lower corners take v1.
        const Vec2 uv[4] = {{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}};
        renderer.drawQuad(page, corners, uv, color);
    }
}

}  // namespace eng
