// The host's overlay above the game: toasts and the busy indicator, drawn over every scene.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "engine/base/Ref.h"
#include "platform/HostText.h"

namespace eng {
class BitmapLabel;
class Node;
class Renderer;
}

namespace desktop {

// Toasts queue up and show one at a time near the bottom of the screen, fading out at the end;
// the busy indicator is a turning ring of dots in the middle while shown.
class Overlay {
public:
    static Overlay& instance();
    void showToast(const std::string& text, bool longer);
    void setBusy(bool busy) { busy_ = busy; }
    bool isBusy() const { return busy_; }
    // Advances the overlay's own clock.
    void update(double dt);
    // Draws over what the director drew; called after the scene, before present.
    void draw(eng::Renderer& renderer);
    void clear();

private:
    struct Toast { std::string text; double duration; };
    std::deque<Toast> toasts_;
    double shownFor_ = 0;
    double clock_ = 0;
    bool busy_ = false;
    eng::RefPtr<eng::BitmapLabel> label_;
};

// Characters a toast shows at most.
inline constexpr std::size_t kToastChars = 300;

// The toast's text as the overlay draws it: one line of at most kToastChars characters, cut
// between characters. Tabs and line breaks become spaces and other control characters are left
// out; a byte that is not UTF-8 shows as U+FFFD. A character past U+FFFF written as two halves of
// three bytes each (as Java's own UTF-8 has it) is joined into one; an unpaired half is left out.
// Only the part that is kept is read, so a huge text costs what a short one does.
inline std::string toastLine(std::string_view text) {
    // The code point of the sequence at i, moving i past it; U+FFFD (and one byte) when malformed.
    const auto decode = [text](std::size_t& i) -> char32_t {
        const auto at = [text](std::size_t k) { return static_cast<unsigned char>(text[k]); };
        const unsigned char lead = at(i);
        const int extra = lead < 0x80             ? 0
                          : (lead & 0xE0) == 0xC0 ? 1
                          : (lead & 0xF0) == 0xE0 ? 2
                          : (lead & 0xF8) == 0xF0 ? 3
                                                  : -1;
        if (extra < 0) {
            ++i;
            return 0xFFFD;
        }
        char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= text.size() || (at(i + k) & 0xC0) != 0x80) {
                ++i;
                return 0xFFFD;
            }
            code = (code << 6) | (at(i + k) & 0x3F);
        }
        i += 1 + extra;
        return code > 0x10FFFF ? 0xFFFD : code;
    };
    std::string out;
    out.reserve(std::min(text.size(), 4 * kToastChars));
    std::size_t kept = 0;
    for (std::size_t i = 0; i < text.size() && kept < kToastChars;) {
        char32_t c = decode(i);
        if (c >= 0xD800 && c <= 0xDBFF) {
            std::size_t next = i;
            const char32_t low = next < text.size() ? decode(next) : 0;
            if (low < 0xDC00 || low > 0xDFFF) continue;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i = next;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            continue;
        }
        if (c == '\t' || c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029)
            c = ' ';
        else if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            continue;
        HostText::appendUtf8(out, c);
        ++kept;
    }
    return out;
}

}  // namespace desktop
