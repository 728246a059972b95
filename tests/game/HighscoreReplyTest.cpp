// The highscore request body and how each kind of reply is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/GameSettings.h"
#include "online/HighscoreReply.h"
#include "online/ServerHelper.h"

namespace {

using Kind = HighscoreReply::Kind;

// Copies by the string's length, with no terminating zero added, so a body holds exactly the
// characters a case spells out.
std::vector<char> bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(ServerHelper, TheBodyListsTheSevenFieldsInOrderWithValuesAsTheyAre) {
    // Six arguments make seven fields: Dt has no argument of its own and reads 0 in each case
    // here. An empty last argument still leaves its key, so the body ends in "P=".
    EXPECT_EQ(ServerHelper::getHighScore("abc", "4417209935261803", 16, 1, 1200, ""),
              "Di=abc&Gi=4417209935261803&Gv=16&Gr=1&Dt=0&S=1200&P=");
    EXPECT_EQ(ServerHelper::getHighScore("", "4417209935261803", 16, 1, 0, ""),
              "Di=&Gi=4417209935261803&Gv=16&Gr=1&Dt=0&S=0&P=");
    // Negative numbers go out with their sign, neither clamped nor dropped: -3 becomes "Gv=-3".
    EXPECT_EQ(ServerHelper::getHighScore("d", "g", -3, 7, -1, "p"), "Di=d&Gi=g&Gv=-3&Gr=7&Dt=0&S=-1&P=p");
}

TEST(ServerHelper, TheStoreQueryAddsTheStoreKey) {
    const std::string store = ServerHelper::getStore();
    EXPECT_EQ(store, std::string(STORE_QUERY_URL) + "?store=0");
    // The base address is a folder of its own: the key is the query's only one.
    EXPECT_EQ(std::count(store.begin(), store.end(), '?'), 1) << store;
    // The slash has to stand right before the question mark, so STORE_QUERY_URL must end in one.
    EXPECT_NE(store.find("/?store=0"), std::string::npos) << store;
}

// A failed transfer outranks the status: the body cut at the size limit came with 200 and still
// reads as NetworkError. Only after a complete transfer does the status choose, with 600 giving
// Message, 404 and 500 Ignored, and 200 sending the body on to be parsed. There it must be one
// JSON object with nothing but white space around it, or the reply is Malformed.
TEST(HighscoreReply, TheTransferAndTheStatusDecideWhatTheBodyIs) {
    struct Case {
        const char* what;
        bool hasResponse, transferred;
        long status;
        std::string body;
        Kind kind;
    };
    const Case table[] = {
        {"no response", false, false, 0, "", Kind::NetworkError},
        {"refused", true, false, 0, "", Kind::NetworkError},
        {"cut at the size limit", true, false, 200, R"({"I":"half)", Kind::NetworkError},
        {"the service's text", true, true, 600, "Try again later", Kind::Message},
        {"not found", true, true, 404, R"({"I":"x"})", Kind::Ignored},
        {"server error", true, true, 500, "", Kind::Ignored},
        {"empty 200", true, true, 200, "", Kind::Malformed},
        {"not JSON", true, true, 200, "<html>", Kind::Malformed},
        {"trailing garbage", true, true, 200, R"({"R":1} x)", Kind::Malformed},
        {"two values", true, true, 200, R"({"R":1}{"R":2})", Kind::Malformed},
        {"an array", true, true, 200, R"([1,2])", Kind::Malformed},
        {"a number", true, true, 200, "7", Kind::Malformed},
        {"white space around", true, true, 200, " \n{\"R\":1}\t\n", Kind::Data},
        {"an empty object", true, true, 200, "{}", Kind::Data},
    };
    for (const Case& c : table) {
        const HighscoreReply r = readHighscoreReply(c.hasResponse, c.transferred, c.status, bytes(c.body));
        EXPECT_EQ(r.kind, c.kind) << c.what;
    }
    EXPECT_EQ(readHighscoreReply(true, true, 600, bytes("Try again later")).message, "Try again later");
}

TEST(HighscoreReply, MembersAreReadByNameAndKind) {
    const HighscoreReply r = readHighscoreReply(
        true, true, 200,
        bytes(R"({"I":"You are 3rd \ud83c\udfc6","V":17,"R":3,"Gf":"https://gift","L":"http://page","X":1})"));
    ASSERT_EQ(r.kind, Kind::Data);
    // The raw string hands the parser the escapes themselves. The surrogate pair d83c, dfc6 joins
    // into U+1F3C6, which is these four bytes in UTF-8. The unknown member X does not disturb the
    // others.
    EXPECT_EQ(r.inform, "You are 3rd \xF0\x9F\x8F\x86");
    EXPECT_EQ(r.version, 17);
    EXPECT_EQ(r.rank, 3);
    EXPECT_EQ(r.gift, "https://gift");
    EXPECT_EQ(r.link, "http://page");
}

// A bad member never spoils the reply: the kind stays Data, texts come back without a value and
// numbers as 0. Nothing is converted, so the string "17" gives version 0 and 2.5 gives rank 0, not
// 2.
TEST(HighscoreReply, MissingOrMistypedMembersReadAsAbsentOrZero) {
    struct Case {
        const char* what;
        std::string body;
        bool hasInform;
        int version, rank;
        bool hasGift, hasLink;
    };
    const Case table[] = {
        {"nothing", "{}", false, 0, 0, false, false},
        {"wrong kinds", R"({"I":5,"V":"17","R":2.5,"Gf":null,"L":["x"]})", false, 0, 0, false, false},
        {"rank past the int range", R"({"R":4294967296})", false, 0, 0, false, false},
        {"names are case-sensitive", R"({"i":"x","v":17,"r":2})", false, 0, 0, false, false},
        {"a negative rank", R"({"R":-4})", false, 0, -4, false, false},
    };
    for (const Case& c : table) {
        const HighscoreReply r = readHighscoreReply(true, true, 200, bytes(c.body));
        ASSERT_EQ(r.kind, Kind::Data) << c.what;
        EXPECT_EQ(r.inform.has_value(), c.hasInform) << c.what;
        EXPECT_EQ(r.version, c.version) << c.what;
        EXPECT_EQ(r.rank, c.rank) << c.what;
        EXPECT_EQ(r.gift.has_value(), c.hasGift) << c.what;
        EXPECT_EQ(r.link.has_value(), c.hasLink) << c.what;
    }
}

TEST(HighscoreReply, TheFirstOfTwoMembersWithOneNameCounts) {
    const HighscoreReply r = readHighscoreReply(true, true, 200, bytes(R"({"R":1,"R":9,"I":"a","I":"b"})"));
    EXPECT_EQ(r.rank, 1);
    EXPECT_EQ(r.inform, "a");
}

// The zero byte is pushed separately because a string built from a literal would end there. If
// reading went on past it, the rest would count as trailing garbage and make the reply Malformed.
TEST(HighscoreReply, TheTextEndsAtTheFirstZeroByte) {
    std::vector<char> body = bytes(R"({"R":5})");
    body.push_back('\0');
    const std::string rest = "garbage that is never read";
    body.insert(body.end(), rest.begin(), rest.end());
    const HighscoreReply r = readHighscoreReply(true, true, 200, body);
    ASSERT_EQ(r.kind, Kind::Data);
    EXPECT_EQ(r.rank, 5);
    // A zero in first place leaves an empty text, which is Malformed like the empty 200, although
    // an object follows.
    EXPECT_EQ(readHighscoreReply(true, true, 200, {'\0', '{', '}'}).kind, Kind::Malformed);
}

}  // namespace
