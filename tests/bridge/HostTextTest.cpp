// Texts handed to the host and read back from it: UTF-8 to UTF-16 and back, broken bytes replaced.
#include <gtest/gtest.h>

#include <string>

#include "platform/HostText.h"

namespace {

// Both texts are string objects with their own length, not bare pointers, so that a zero inside a
// text takes part in the comparison.
struct Case {
    const char* what;
    std::string utf8;
    std::u16string utf16;
};

TEST(HostText, WellFormedTextsGoToUtf16AndBackUnchanged) {
    // The literal for "journée" is split because a hex escape takes in every hex digit that
    // follows, and "e" is one. The text with a zero inside needs its length of 3 spelled out, or
    // it would end after "a".
    const Case table[] = {
        {"plain", "Network Error !", u"Network Error !"},
        {"two bytes", "journ\xC3\xA9" "e", u"journ\u00E9e"},
        {"three bytes", "\xE2\x98\xBA", u"\u263A"},
        {"four bytes", "\xF0\x9F\x98\x80 !", u"\U0001F600 !"},
        {"highest", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"a zero inside", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"empty", "", u""},
    };
    for (const Case& c : table) {
        EXPECT_EQ(HostText::fromUtf8(c.utf8), c.utf16) << c.what;
        EXPECT_EQ(HostText::toUtf8(c.utf16), c.utf8) << c.what;
    }
}

TEST(HostText, EachBrokenByteBecomesOneReplacementCharacter) {
    // Replacement goes by byte, not by sequence: the three bytes F0 9F 98 give three replacement
    // characters. A lead byte does not swallow the valid letter after it, so E2 followed by "a"
    // keeps the "a".
    const Case table[] = {
        {"invalid byte", "a\xFFz", u"a\uFFFDz"},
        {"stray continuation", "\x80" "a", u"\uFFFDa"},
        {"truncated at the end", "ok\xF0\x9F\x98", u"ok\uFFFD\uFFFD\uFFFD"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"past the last code point", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"lead without its bytes", "\xE2" "a", u"\uFFFDa"},
    };
    for (const Case& c : table) EXPECT_EQ(HostText::fromUtf8(c.utf8), c.utf16) << c.what;
}

TEST(HostText, AnUnpairedSurrogateFromTheHostBecomesAReplacementCharacter) {
    // D83D is the first half of a pair and must be followed by a second half, not by "b"; below,
    // DE00 is a second half on its own. EF BF BD is U+FFFD in UTF-8.
    EXPECT_EQ(HostText::toUtf8(std::u16string(u"a") + char16_t(0xD83D) + u"b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(HostText::toUtf8(std::u16string(1, char16_t(0xDE00))), "\xEF\xBF\xBD");
}

}  // namespace
