// Texts between the game (UTF-8) and the host's strings (UTF-16), without JNI's modified UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace HostText {

// The UTF-16 form of a UTF-8 text. Each byte that does not start or continue a well-formed
// sequence (a stray continuation byte, a truncated or overlong sequence, an encoded surrogate, a
// value past U+10FFFF) becomes one U+FFFD.
std::u16string fromUtf8(std::string_view text);

// The UTF-8 form of a UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view text);

// Appends the UTF-8 bytes of one code point (at most U+10FFFF, no surrogate).
void appendUtf8(std::string& out, char32_t c);

}  // namespace HostText
