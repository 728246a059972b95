// The highscore exchange from both scenes against a scripted service on 127.0.0.1: the request,
// and what every kind of reply shows and stores.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TestHttpServer.h"
#include "app/GameSettings.h"
#include "core/StoredKeys.h"
#include "engine/http/HttpClient.h"
#include "engine/nodes/BitmapLabel.h"
#include "game/support/ShellFixture.h"
#include "online/HighscoreExchange.h"

namespace {

using gametest::pumpUntil;

// Sends the highscore from the game scene and from the title screen to a local scripted server,
// then checks the recorded host calls, the static DataHolder values and the store. SetUp points
// the exchange at the server. A typical test scripts a reply, posts or presses the button, and
// lets afterReply pump the client until no request is in flight. Reading the host calls also
// empties their record, so calls made while sending are taken separately from those the reply
// causes.
class HighscoreExchangeTest : public gametest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(server.listening());
        HighscoreExchange::setAddress(server.url("/hscore4"));
        // This value is the S=1200 of the expected request body.
        DataHolder::highscore = 1200;
    }
    void TearDown() override {
        HighscoreExchange::setAddress("");
        // The client is a singleton and one test shortens its limits to 1 and 1, so they are put
        // back here for the tests that follow.
        eng::HttpClient::instance().setTimeouts(10, 30);
        ShellTest::TearDown();
    }

    // Presses the game's highscore button (as the won and failed panels do) and waits for the
    // reply; returns the host calls from the reply on (the busy indicator's end first).
    std::vector<std::string> submitFromGame() {
        // Drops earlier calls, because afterReply compares the sending calls exactly and a
        // leftover would fail it.
        hostCalls();
        game->postHighscoreSubmit();
        return afterReply();
    }
    // Call this right after posting, with the record emptied beforehand. The first read must hold
    // just the two calls made while sending; the second, after the pumping, returns what the reply
    // caused.
    std::vector<std::string> afterReply() {
        const std::vector<std::string> sent = hostCalls();
        EXPECT_EQ(sent, (std::vector<std::string>{"showLoading|true", "getDeviceId"}));
        EXPECT_TRUE(pumpUntil([] { return eng::HttpClient::instance().inFlight() == 0; }));
        return hostCalls();
    }
    SceneGame* playing() {
        DataHolder::conti = false;
        SceneGame* g = start();
        hostCalls();  // the scene's own trace
        return g;
    }

    // A new server for each test, so scripts and recorded requests do not carry over. It is
    // destroyed after TearDown has taken the exchange off its address.
    qtest::TestHttpServer server;
};

TEST_F(HighscoreExchangeTest, TheRequestIsOnePostOfTheSevenFields) {
    ASSERT_NE(playing(), nullptr);
    server.script("/hscore4", 200, "{}");
    submitFromGame();
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/hscore4");
    // The body is compared as one string, so the order of the fields counts as well as their
    // values.
    EXPECT_EQ(requests[0].body, std::string("Di=test-device&Gi=") + GAME_ID + "&Gv=16&Gr=1&Dt=0&S=1200&P=");
}

// The rows run one after another in a single game scene. The request carries version 16, so a
// reply with V 16 shows nothing while V 17 brings the notification with the store link.
TEST_F(HighscoreExchangeTest, EachKindOfReplyShowsItsOneThing) {
    ASSERT_NE(playing(), nullptr);
    struct Case {
        const char* what;
        int status;
        std::string body;
        std::vector<std::string> shown;  // after "showLoading|false"
    };
    // The zero is appended as a char because one inside a literal would end the text there. The
    // reader sees just {"R":4}, which is valid and shows nothing, instead of failing on the
    // garbage.
    const std::string zeroInside = std::string(R"({"R":4})") + '\0' + "garbage";
    const std::vector<Case> table = {
        {"the service's text", 600, "Come back tomorrow", {"showToast|Come back tomorrow|true"}},
        {"not found", 404, R"({"I":"x"})", {}},
        {"an empty body", 200, "", {"showToast|Fail with error message !|false"}},
        {"not JSON", 200, "<html>", {"showToast|Fail with error message !|false"}},
        {"trailing garbage", 200, R"({"R":1} tail)", {"showToast|Fail with error message !|false"}},
        {"an array", 200, "[]", {"showToast|Fail with error message !|false"}},
        {"a zero byte ends the text", 200, zeroInside, {}},
        {"the same version", 200, R"({"I":"Hi","V":16})", {}},
        {"a newer version", 200, R"({"I":"Update !","V":17})", {std::string("showNotification|Update !|") + STORE_URL}},
        {"a page", 200, R"({"L":"http://127.0.0.1/scores?me=x"})", {"openHighscore|http://127.0.0.1/scores?me=x"}},
        {"not a web page", 200, R"({"L":"file:///etc/passwd"})", {}},
        {"wrong kinds", 200, R"({"I":3,"V":"99","R":"1","Gf":7,"L":null})", {}},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        server.script("/hscore4", c.status, c.body);
        game->postHighscoreSubmit();
        // The busy indicator ends first whatever the reply is, even when nothing else is shown.
        std::vector<std::string> want{"showLoading|false"};
        want.insert(want.end(), c.shown.begin(), c.shown.end());
        EXPECT_EQ(afterReply(), want);
    }
}

TEST_F(HighscoreExchangeTest, AFailedTransferShowsTheNetworkErrorAndChangesNothing) {
    ASSERT_NE(playing(), nullptr);
    // Rank 7 is planted in memory and in the store. A valid reply without a rank would turn both
    // into 0, so a 7 at the end proves that a failed transfer was not read as data.
    store().setInt(StoredKey::kRank, 7);
    DataHolder::rank = 7;
    // Shortened so that the stalled transfer gives up soon.
    eng::HttpClient::instance().setTimeouts(1, 1);
    struct Case {
        const char* what;
        std::string address;
    };
    const std::vector<Case> table = {
        {"a refused port", "http://127.0.0.1:" + std::to_string(qtest::TestHttpServer::closedPort()) + "/hscore4"},
        {"a cut connection", server.url("/cut")},
        {"a stall past the time limit", server.url("/stall")},
        {"a reply past the size limit", server.url("/big")},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        HighscoreExchange::setAddress(c.address);
        game->postHighscoreSubmit();
        EXPECT_EQ(afterReply(), (std::vector<std::string>{"showLoading|false", "showToast|Network Error !|true"}));
    }
    EXPECT_EQ(DataHolder::rank, 7);
    EXPECT_EQ(store().getInt(StoredKey::kRank, 0), 7);
}

TEST_F(HighscoreExchangeTest, AValidReplyKeepsTheMessageAndTheRankAndAMissingRankReadsAsNone) {
    ASSERT_NE(playing(), nullptr);
    // Both names occur twice and the first of each counts: rank 5, not 9.
    server.script("/hscore4", 200, R"({"I":"You are 5th","R":5,"R":9,"I":"ignored"})");
    submitFromGame();
    EXPECT_EQ(DataHolder::inform, "You are 5th");
    EXPECT_EQ(store().getString(StoredKey::kInform, ""), "You are 5th");
    EXPECT_EQ(DataHolder::rank, 5);
    EXPECT_EQ(store().getInt(StoredKey::kRank, 0), 5);

    server.script("/hscore4", 200, R"({"I":"no rank"})");
    game->postHighscoreSubmit();
    afterReply();
    EXPECT_EQ(DataHolder::rank, 0);
    // The default of -1 tells a stored 0 from a missing key: the earlier 5 has been overwritten,
    // not removed.
    EXPECT_EQ(store().getInt(StoredKey::kRank, -1), 0);
}

TEST_F(HighscoreExchangeTest, TheGiftFlagFollowsTheLinkOnlyWhenItChanges) {
    ASSERT_NE(playing(), nullptr);
    struct Step {
        std::string gift;
        bool hasGift;
        std::string stored;
        bool written;
    };
    // A new link is stored and sets the flag, the same link again writes nothing, and an empty one
    // clears the flag and replaces the stored link.
    const Step steps[] = {{"x", true, "x", true}, {"x", true, "x", false}, {"", false, "", true}};
    for (const Step& s : steps) {
        SCOPED_TRACE("Gf \"" + s.gift + "\"");
        server.script("/hscore4", 200, R"({"Gf":")" + s.gift + R"("})");
        // Emptied before each post, so the keys read below come from this step alone.
        storeLog().clear();
        game->postHighscoreSubmit();
        afterReply();
        EXPECT_EQ(DataHolder::hasGift, s.hasGift);
        // The default is the opposite of the expected flag, so a key that was never stored fails
        // the check.
        EXPECT_EQ(store().getBool(StoredKey::kHasGift, !s.hasGift), s.hasGift);
        EXPECT_EQ(store().getString(StoredKey::kGift, "?"), s.stored);
        const auto keys = storeLog().keys();
        EXPECT_EQ(std::find(keys.begin(), keys.end(), StoredKey::kGift) != keys.end(), s.written);
    }
}

TEST_F(HighscoreExchangeTest, TwentyRepliesOutOfOrderAreEachHandledInFull) {
    ASSERT_NE(playing(), nullptr);
    hostCalls();
    for (int k = 0; k < 20; ++k) {
        // Each post gets its own address, numbered 0 to 19, before the next one is set.
        HighscoreExchange::setAddress(server.url("/order/" + std::to_string(k) + "?of=20"));
        game->postHighscoreSubmit();
    }
    ASSERT_TRUE(pumpUntil([] { return eng::HttpClient::instance().inFlight() == 0; }));
    const std::vector<std::string> calls = hostCalls();
    ASSERT_EQ(calls.size(), 80u);  // 20 × (busy, device id), then 20 × (busy off, toast)
    // Nothing is pumped while posting, so the first 40 entries are the sending calls and the
    // replies start at index 40. Stepping by two also checks that the two calls of one reply stay
    // together and are not mixed with another's.
    for (std::size_t i = 40; i < calls.size(); i += 2) {
        EXPECT_EQ(calls[i], "showLoading|false") << i;
        EXPECT_EQ(calls[i + 1], "showToast|Fail with error message !|false") << i;  // a bare number
    }
}

TEST_F(HighscoreExchangeTest, AReplyAfterTheGameIsGoneStillTakesEffect) {
    ASSERT_NE(playing(), nullptr);
    server.script("/hscore4", 200, R"({"I":"late","R":2,"L":"https://example.org/top"})");
    game->postHighscoreSubmit();
    hostCalls();
    eng::Director::instance().replaceScene(SceneMenu::createScene());
    advance(0.1);  // the game scene is gone
    // The scene is gone, so the pointer must not be used while the reply is handled.
    game = nullptr;
    ASSERT_TRUE(pumpUntil([] { return eng::HttpClient::instance().inFlight() == 0; }));
    EXPECT_EQ(DataHolder::inform, "late");
    EXPECT_EQ(store().getInt(StoredKey::kRank, 0), 2);
    const auto calls = hostCalls();
    // Searched for instead of compared as a whole list, since the new title screen can add calls
    // of its own.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "openHighscore|https://example.org/top"), calls.end());
}

// --- the title screen ---

TEST_F(HighscoreExchangeTest, TheTitleScreenShowsTheNewMessageAndRank) {
    ASSERT_NE(startMenu(), nullptr);
    advance(1.5);
    hostCalls();
    struct Case {
        int rank;
        const char* badge;
        bool numberShown;
        const char* number;
    };
    // Ranks 1 and 2 have their own badge and hide the number, 14 shows its number, and 0 shows
    // question marks. The order 2, 0, 14, 1 makes the label appear and then disappear again on the
    // same screen.
    const Case table[] = {{2, "rank-2", false, "2"}, {0, "rank-text", true, "???"}, {14, "rank-text", true, "14"},
                          {1, "rank-1", false, "1"}};
    for (const Case& c : table) {
        SCOPED_TRACE(c.rank);
        server.script("/hscore4", 200,
                      R"({"I":"Rank )" + std::to_string(c.rank) + R"(","R":)" + std::to_string(c.rank) + "}");
        press("bt-highscore");
        afterReply();
        EXPECT_EQ(menu->informLabel->text(), "Rank " + std::to_string(c.rank));
        EXPECT_TRUE(menu->rankBadge->showsFrame(frame(c.badge)));
        EXPECT_EQ(menu->rankLabel->isVisible(), c.numberShown);
        // The text is set even while the label is hidden, so rank 2 still reads "2" here.
        EXPECT_EQ(menu->rankLabel->text(), c.number);
        EXPECT_EQ(store().getInt(StoredKey::kRank, -1), c.rank);
    }
}

TEST_F(HighscoreExchangeTest, TheTitleScreenLeavesTheGiftAlone) {
    ASSERT_NE(startMenu(), nullptr);
    advance(1.5);
    server.script("/hscore4", 200, R"({"Gf":"https://gift"})");
    hostCalls();
    press("bt-highscore");
    afterReply();
    EXPECT_FALSE(DataHolder::hasGift);
    // In the game scene such a link is stored and sets the flag. The default "unset" coming back
    // shows that the title screen did not write the key.
    EXPECT_EQ(store().getString(StoredKey::kGift, "unset"), "unset");
}

TEST_F(HighscoreExchangeTest, AReplyAfterTheTitleScreenIsGoneOnlyStores) {
    ASSERT_NE(startMenu(), nullptr);
    advance(1.5);
    server.script("/hscore4", 200, R"({"I":"after play","R":3})");
    hostCalls();
    // The request is still unanswered when the play button starts the change of scene.
    press("bt-highscore");
    press("bt-play");
    advance(1.0);  // the fade is over; the title screen has been replaced
    // Frees what still waits in the pool, so that the reply does not meet a title screen kept
    // alive by it.
    eng::AutoreleasePool::instance().drain();
    ASSERT_TRUE(pumpUntil([] { return eng::HttpClient::instance().inFlight() == 0; }));
    EXPECT_EQ(store().getString(StoredKey::kInform, ""), "after play");
    EXPECT_EQ(store().getInt(StoredKey::kRank, 0), 3);
    menu = nullptr;
}

}  // namespace
