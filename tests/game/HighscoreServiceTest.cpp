// The highscore exchange against the real local service (highscore/), started on a free port
// with its own database: what the game sends is what the service keeps, and the rank it answers
// is shown and stored.
#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>

#include "app/GameSettings.h"
#include "core/StoredKeys.h"
#include "engine/http/HttpClient.h"
#include "engine/http/HttpRequest.h"
#include "engine/nodes/BitmapLabel.h"
#include "game/support/ShellFixture.h"
#include "online/HighscoreExchange.h"
#include "online/ServerHelper.h"

namespace {

using gametest::pumpUntil;

// One run of the service as a child process, stopped (SIGTERM, then waited for) with the object.
class LocalService {
public:
    explicit LocalService(const std::string& db) {
        int out[2];
        if (::pipe(out) != 0) return;
        // Everything the child needs is made before the fork: the test runs other threads.
        const std::string script = std::string(QUILLORY_SOURCE_DIR) + "/highscore/highscore.py";
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            ::execlp("python3", "python3", script.c_str(), "--port", "0", "--db", db.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        // Its first line names the port it listens on.
        FILE* lines = ::fdopen(out[0], "r");
        char buffer[512] = {};
        if (lines && std::fgets(buffer, sizeof buffer, lines)) {
            std::smatch m;
            const std::string line = buffer;
            if (std::regex_search(line, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/hscore4)"))) port_ = std::stoi(m[1]);
        }
        if (lines) std::fclose(lines);
    }
    ~LocalService() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

class HighscoreServiceTest : public gametest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        db = settingsFile() + ".scores.db";
        service = std::make_unique<LocalService>(db);
        ASSERT_GT(service->port(), 0) << "the service did not start";
        HighscoreExchange::setAddress(service->url("/hscore4"));
    }
    void TearDown() override {
        HighscoreExchange::setAddress("");
        service.reset();
        ShellTest::TearDown();
    }
    // Another player's best, posted as the game would post it from their device.
    void otherPlayer(const std::string& device, int best) {
        const std::string body = ServerHelper::getHighScore(device, GAME_ID, HighscoreExchange::kVersion, 1, best, "");
        eng::HttpRequest* r = eng::HttpRequest::create();
        r->setKind(eng::HttpRequest::Kind::Post);
        r->setUrl(service->url("/hscore4"));
        r->setBody(body.data(), body.size());
        r->setCallback([](eng::HttpClient*, eng::HttpResponse*) {});
        eng::HttpClient::instance().send(r);
        waitReply();
    }
    // The best the service has committed for a device, or -1.
    int committedBest(const std::string& device) const {
        sqlite3* conn = nullptr;
        int best = -1;
        if (sqlite3_open_v2(db.c_str(), &conn, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(conn, "SELECT best FROM players WHERE device = ?1", -1, &st, nullptr) == SQLITE_OK) {
                sqlite3_bind_text(st, 1, device.c_str(), -1, SQLITE_TRANSIENT);
                if (sqlite3_step(st) == SQLITE_ROW) best = sqlite3_column_int(st, 0);
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(conn);
        return best;
    }
    // The service stores behind its replies (a writer thread commits in batches), so the best
    // reaches the file shortly after the rank is answered: wait for it, up to a few seconds.
    int keptBest(const std::string& device, int expected) const {
        int best = committedBest(device);
        for (int i = 0; i < 100 && best != expected; ++i) {
            ::usleep(50 * 1000);
            best = committedBest(device);
        }
        return best;
    }
    void waitReply() { ASSERT_TRUE(pumpUntil([] { return eng::HttpClient::instance().inFlight() == 0; })); }

    std::string db;
    std::unique_ptr<LocalService> service;
};

TEST_F(HighscoreServiceTest, TheTitleScreensButtonSendsTheBestAndShowsTheRankBelowABetterPlayer) {
    otherPlayer("rival-device", 5000);
    DataHolder::highscore = 1200;
    store().setInt(StoredKey::kHighscore, 1200);
    ASSERT_NE(startMenu(), nullptr);
    advance(1.5);
    hostCalls();
    press("bt-highscore");
    waitReply();
    // The service took the game's body as it is: this device's best is kept.
    EXPECT_EQ(keptBest("test-device", 1200), 1200);
    EXPECT_EQ(store().getInt(StoredKey::kRank, 0), 2);
    EXPECT_EQ(DataHolder::rank, 2);
    EXPECT_TRUE(menu->rankBadge->showsFrame(frame("rank-2")));
    EXPECT_FALSE(DataHolder::inform.empty());
    EXPECT_EQ(menu->informLabel->text(), DataHolder::inform);
    EXPECT_EQ(store().getString(StoredKey::kInform, ""), DataHolder::inform);
    // The page of best scores, opened at once on the service's own address.
    bool pageOpened = false;
    for (const std::string& call : hostCalls()) pageOpened |= call.rfind("openHighscore|" + service->url("/scores"), 0) == 0;
    EXPECT_TRUE(pageOpened);
}

TEST_F(HighscoreServiceTest, ABetterScoreFromTheGameTakesTheFirstRank) {
    otherPlayer("rival-device", 5000);
    DataHolder::conti = false;
    DataHolder::highscore = 7300;
    ASSERT_NE(start(), nullptr);
    game->postHighscoreSubmit();
    waitReply();
    EXPECT_EQ(keptBest("test-device", 7300), 7300);
    EXPECT_EQ(store().getInt(StoredKey::kRank, 0), 1);
    EXPECT_EQ(store().getBool(StoredKey::kHasGift, true), false);  // the service offers no gift
}

}  // namespace
