// Fuzzes the bitmap-font reader: any text gives a font whose glyphs can be asked for, or nothing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/Ref.h"
#include "engine/resources/BitmapFont.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The font comes autoreleased: the pool, drained at the end as a frame's end drains it, owns it.
    eng::BitmapFont* font = eng::BitmapFont::parse(text, "/nonexistent/");
    if (!font) {
        eng::AutoreleasePool::instance().drain();
        return 0;
    }
    // Every query must be answerable, whatever the file said.
    for (char32_t c = 0; c < 128; ++c) {
        if (const auto* g = font->glyph(c)) (void)(g->xAdvance + g->width);
        (void)font->kerning(c, 'A');
    }
    (void)font->page(0);
    (void)font->page(-1);
    eng::AutoreleasePool::instance().drain();
    return 0;
}
