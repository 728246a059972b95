// HTTP client against a real server on 127.0.0.1: statuses, bodies, failures, order, shutdown,
// and the outcome when libcurl cannot be opened.
#include "TestHttpServer.h"

#include "engine/base/MainQueue.h"
#include "engine/base/Ref.h"
#include "engine/http/HttpClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using eng::HttpClient;
using eng::HttpRequest;
using eng::HttpResponse;
using qtest::TestHttpServer;

// What one callback saw.
struct Seen {
    // Stays empty when the callback got no response, so find() cannot match such a reply by its
    // target.
    std::string tag;
    bool hadResponse = false;
    bool succeeded = false;
    // Starts at -1 because 0 is a real outcome here: it is the status of a failed transfer.
    long status = -1;
    std::string body;
    std::string error;
    // Kept only to compare addresses; it holds no reference, so it must not be followed once the
    // pool has drained.
    HttpRequest* request = nullptr;
};

// The client is one instance for the whole process, so each test must hand it back stopped and
// with its usual settings. A request built by request() records its reply in `seen`, and
// waitForReplies() runs those callbacks on the test's own thread by draining the main queue, which
// is why `seen` needs no lock.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp skips the test body, but TearDown still runs.
        ASSERT_TRUE(server.listening());
        HttpClient::instance().setTimeouts(10, 30);
    }
    void TearDown() override {
        // The order matters: callbacks hold a pointer to this fixture, so transfers stop first,
        // then whatever is still queued runs while `seen` exists, and last the pool lets go of
        // requests and responses.
        HttpClient::instance().shutdown();
        HttpClient::instance().setTimeouts(10, 30);
        // The library name is only changed while the client is stopped, here and in the tests
        // below.
        HttpClient::instance().setLibraryName(usualLibrary);
        eng::MainQueue::instance().drain();
        eng::AutoreleasePool::instance().drain();
    }

    // The result belongs to the autorelease pool, so a caller that drains the pool before sending
    // needs a reference of its own. The target doubles as the tag that find() looks up; a test may
    // replace the URL or tag before sending.
    HttpRequest* request(const std::string& target, HttpRequest::Kind kind = HttpRequest::Kind::Get) {
        HttpRequest* r = HttpRequest::create();
        r->setKind(kind);
        r->setUrl(server.url(target));
        r->setTag(target);
        r->setCallback([this](HttpClient* client, HttpResponse* response) {
            EXPECT_EQ(client, &HttpClient::instance());
            Seen s;
            s.hadResponse = response != nullptr;
            if (response) {
                s.tag = response->request()->tag();
                s.succeeded = response->succeeded();
                s.status = response->statusCode();
                // Copied by range, not as a C string, so zero bytes inside a body survive.
                s.body.assign(response->body().begin(), response->body().end());
                s.error = response->error();
                s.request = response->request();
            }
            seen.push_back(s);
        });
        return r;
    }

    // Runs the main-thread queue until `count` replies have come, or a generous limit passes.
    bool waitForReplies(std::size_t count) {
        // As long as the total timeout given in SetUp, so a test that expects a timeout must set a
        // shorter one first.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // `count` is the total in `seen`, not the number of new replies. More may have come than
        // asked for, so tests that care check the size as well.
        while (seen.size() < count) {
            if (std::chrono::steady_clock::now() > limit) return false;
            eng::MainQueue::instance().drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Gives the first match in order of arrival. The pointer is good only until another reply is
    // added to `seen`.
    const Seen* find(const std::string& tag) const {
        for (const Seen& s : seen)
            if (s.tag == tag) return &s;
        return nullptr;
    }

    TestHttpServer server;
    std::vector<Seen> seen;
    // Read when the fixture is built, before a test body can change the name, so TearDown can put
    // it back.
    const std::string usualLibrary = HttpClient::instance().libraryName();
};

// Success means that a whole answer arrived, whatever its status: 404 and 600 succeed, while an
// answer of 200 that is cut short or too large fails.
struct Case {
    const char* target;
    bool succeeded;
    long status;
    const char* body;        // null: only the size is checked
    std::size_t bodySize;
};

TEST_F(HttpClientTest, RepliesCarryStatusAndBodyForEveryKindOfAnswer) {
    const std::vector<Case> cases = {
        {"/json", true, 200, R"({"I":"Hello","R":3})", 0},
        {"/text600", true, 600, "Try again later", 0},
        {"/missing", true, 404, "not here", 0},
        {"/exact", true, 200, nullptr, HttpClient::kMaxBodyBytes},
        {"/big", false, 200, nullptr, HttpClient::kMaxBodyBytes},
        {"/cut", false, 200, "0123456789", 0},
    };
    // All at once: several transfers in flight together.
    for (const Case& c : cases) HttpClient::instance().send(request(c.target));
    // Checked before the queue is drained, so a request must count as in flight until its reply is
    // delivered, even if the answer has already come.
    EXPECT_EQ(HttpClient::instance().inFlight(), cases.size());
    ASSERT_TRUE(waitForReplies(cases.size()));
    EXPECT_EQ(HttpClient::instance().inFlight(), 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const Seen* s = find(c.target);
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(s->hadResponse);
        EXPECT_EQ(s->succeeded, c.succeeded);
        EXPECT_EQ(s->status, c.status);
        // "/exact" and "/big" both end with kMaxBodyBytes bytes, so the size alone cannot tell
        // them apart; success and the error text do. "/cut" keeps the ten bytes that came before
        // the break.
        if (c.body) {
            EXPECT_EQ(s->body, c.body);
        } else {
            EXPECT_EQ(s->body.size(), c.bodySize);
        }
        EXPECT_EQ(s->error.empty(), c.succeeded) << s->error;
    }
    EXPECT_NE(find("/big")->error.find("larger than"), std::string::npos);
}

TEST_F(HttpClientTest, PostSendsTheBodyExactlyAndTheHeadersGiven) {
    // The explicit length 11 keeps the zero byte: 4 letters, the zero, then 6 letters.
    const std::vector<std::string> bodies = {
        "Di=abc&Gi=4417209935261803&Gv=16&Gr=1&Dt=0&S=1200&P=",
        std::string("zero\0inside", 11),
        std::string(5000, 'b'),  // long enough for libcurl to think of "Expect: 100-continue"
        "",
    };
    for (const std::string& body : bodies) {
        HttpRequest* r = request("/echo", HttpRequest::Kind::Post);
        // One byte past the end is set too, to show that only `size` bytes go out.
        const std::string padded = body + "!";
        r->setBody(padded.data(), body.size());
        r->setHeaders({"X-Game: tiles", "Content-Type: text/plain"});
        HttpClient::instance().send(r);
        // One request at a time, waiting for 1, 2, 3 and then 4 replies in total. This makes
        // back() the current reply and lets requests[i] be matched with bodies[i] below.
        ASSERT_TRUE(waitForReplies(seen.size() + 1));
        EXPECT_TRUE(seen.back().succeeded);
        EXPECT_EQ(seen.back().body, body);
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), bodies.size());
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        EXPECT_EQ(requests[i].method, "POST");
        EXPECT_EQ(requests[i].body, bodies[i]);
        EXPECT_EQ(requests[i].headers.at("x-game"), "tiles");
        EXPECT_EQ(requests[i].headers.at("content-type"), "text/plain");
        // With that header libcurl would hold a large body back until the server answers or a wait
        // runs out.
        EXPECT_EQ(requests[i].headers.count("expect"), 0u);
    }
}

TEST_F(HttpClientTest, GetSendsNoBodyAndHeaderLinesWithBreaksAreDropped) {
    HttpRequest* r = request("/echo");
    r->setBody("ignored", 7);
    // The second entry would reach the server as two headers if passed on. The whole entry is
    // dropped, so neither name arrives, yet the request still goes out with the first.
    r->setHeaders({"X-Fine: yes", "X-Bad: a\r\nX-Injected: b"});
    HttpClient::instance().send(r);
    ASSERT_TRUE(waitForReplies(1));
    EXPECT_TRUE(seen[0].succeeded);
    EXPECT_EQ(seen[0].body, "");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].headers.at("x-fine"), "yes");
    EXPECT_EQ(requests[0].headers.count("x-bad"), 0u);
    EXPECT_EQ(requests[0].headers.count("x-injected"), 0u);
}

TEST_F(HttpClientTest, RepliesAreDeliveredInTheOrderTheyArrive) {
    // The server holds all four until they are open together, then answers them last to first.
    for (int k = 0; k < 4; ++k) HttpClient::instance().send(request("/order/" + std::to_string(k) + "?of=4"));
    // Needs four transfers open at the same time; a client that sent them one by one would never
    // get its first answer.
    ASSERT_TRUE(waitForReplies(4));
    std::vector<std::string> bodies;
    for (const Seen& s : seen) {
        EXPECT_TRUE(s.succeeded) << s.error;
        bodies.push_back(s.body);
    }
    EXPECT_EQ(bodies, (std::vector<std::string>{"3", "2", "1", "0"}));
}

TEST_F(HttpClientTest, FailedTransfersGiveOneFailedReplyWithStatusZero) {
    // Lets the stalled request fail after about a second.
    HttpClient::instance().setTimeouts(1, 1);
    const std::string refused = "http://127.0.0.1:" + std::to_string(TestHttpServer::closedPort()) + "/";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"refused", refused},
        {"stalled", server.url("/stall")},
        {"not a link", "not a link at all"},
        {"other scheme", "file:///etc/hostname"},
        {"empty", ""},
    };
    for (const auto& [tag, url] : cases) {
        HttpRequest* r = request(tag, HttpRequest::Kind::Post);
        // Replaces the address request() made from the tag. libcurl can read file URLs by itself,
        // so the "other scheme" case shows that the client turns them down.
        r->setUrl(url);
        HttpClient::instance().send(r);
    }
    ASSERT_TRUE(waitForReplies(cases.size()));
    // Nothing more arrives afterwards: each reply exactly once.
    eng::MainQueue::instance().drain();
    EXPECT_EQ(seen.size(), cases.size());
    for (const auto& [tag, url] : cases) {
        SCOPED_TRACE(tag);
        const Seen* s = find(tag);
        ASSERT_NE(s, nullptr);
        EXPECT_FALSE(s->succeeded);
        EXPECT_EQ(s->status, 0);
        EXPECT_FALSE(s->error.empty());
    }
}

TEST_F(HttpClientTest, TheClientKeepsTheRequestUntilItsReplyIsDelivered) {
    eng::RefPtr<HttpRequest> r(request("/json"));
    // Drops the reference the pool held since create(), leaving only the RefPtr's, so the counts
    // below are exact.
    eng::AutoreleasePool::instance().drain();
    ASSERT_EQ(r->referenceCount(), 1u);  // the test's own
    HttpClient::instance().send(r.get());
    EXPECT_EQ(r->referenceCount(), 2u);
    ASSERT_TRUE(waitForReplies(1));
    EXPECT_EQ(seen[0].request, r.get());
    // The response (which holds its request) lives until the frame ends, like every engine object.
    eng::AutoreleasePool::instance().drain();
    EXPECT_EQ(r->referenceCount(), 1u);
}

TEST_F(HttpClientTest, ACallbackMayKeepTheResponseAndSendAgain) {
    HttpResponse* kept = nullptr;
    // Built without request(), so its reply is not recorded in `seen`; the single reply waited for
    // is that of the second request.
    HttpRequest* first = HttpRequest::create();
    first->setUrl(server.url("/json"));
    first->setCallback([&](HttpClient* client, HttpResponse* response) {
        // Keeps the response beyond the pool's next drain, and is paired with the release() at the
        // end of the test.
        response->retain();
        kept = response;
        client->send(request("/text600"));
    });
    HttpClient::instance().send(first);
    ASSERT_TRUE(waitForReplies(1));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->statusCode(), 200);
    EXPECT_EQ(kept->request(), first);
    EXPECT_EQ(seen[0].status, 600);
    kept->release();
}

TEST_F(HttpClientTest, ShutdownCancelsWhatIsInFlightAndTheClientStartsAgain) {
    HttpRequest* stalled = request("/stall");
    // Measured, not assumed, because the pool still holds a reference of its own.
    const unsigned before = stalled->referenceCount();
    HttpClient::instance().send(stalled);
    // Wait until the server holds the stalled request, so the shutdown cancels a live transfer.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server.requests().empty() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(server.requests().size(), 1u);

    HttpClient::instance().shutdown();
    EXPECT_EQ(HttpClient::instance().inFlight(), 0u);
    EXPECT_EQ(stalled->referenceCount(), before);
    eng::MainQueue::instance().drain();
    // A cancelled request gets no callback at all, unlike a failed one, which gets a reply with
    // status 0.
    EXPECT_TRUE(seen.empty());

    HttpClient::instance().send(request("/json"));
    ASSERT_TRUE(waitForReplies(1));
    EXPECT_EQ(seen[0].tag, "/json");
    EXPECT_EQ(seen[0].status, 200);
}

TEST_F(HttpClientTest, WithoutLibcurlEveryRequestFailsLikeARefusedConnectionWithOneWarning) {
    // A name of its own on each run: each name is opened once for the process.
    static int run = 0;
    const std::string missing = "libquillory-no-curl-" + std::to_string(++run) + ".so.4";
    const std::string refused = "http://127.0.0.1:" + std::to_string(TestHttpServer::closedPort()) + "/";
    testing::internal::CaptureStderr();
    // Twice, the client started afresh in between: the name stays failed and is warned of once.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        HttpClient::instance().setLibraryName(missing);
        const std::vector<std::pair<std::string, HttpRequest*>> sent = {
            {"get", request("/json")},
            {"post", request("/echo", HttpRequest::Kind::Post)},
            {"refused", request("/json")},
        };
        sent[2].second->setUrl(refused);
        for (const auto& [tag, r] : sent) {
            r->setTag(tag);
            HttpClient::instance().send(r);
        }
        ASSERT_TRUE(waitForReplies(sent.size()));
        eng::MainQueue::instance().drain();
        ASSERT_EQ(seen.size(), sent.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            SCOPED_TRACE(sent[i].first);
            EXPECT_EQ(seen[i].tag, sent[i].first);
            EXPECT_FALSE(seen[i].succeeded);
            EXPECT_EQ(seen[i].status, 0);
            EXPECT_NE(seen[i].error.find(missing), std::string::npos) << seen[i].error;
        }
        EXPECT_EQ(HttpClient::instance().inFlight(), 0u);
        // Stops the client so that the next round has to start it again; clearing `seen` lets that
        // round count its replies from zero.
        HttpClient::instance().shutdown();
        seen.clear();
    }
    const std::string warnings = testing::internal::GetCapturedStderr();
    std::size_t count = 0;
    // Six requests fail over the two rounds, but the name may appear on stderr only once.
    for (auto at = warnings.find(missing); at != std::string::npos; at = warnings.find(missing, at + 1)) ++count;
    EXPECT_EQ(count, 1u) << warnings;
    EXPECT_TRUE(server.requests().empty());

    // The usual library still serves: nothing of the failed one is left behind.
    HttpClient::instance().setLibraryName(usualLibrary);
    HttpClient::instance().send(request("/json"));
    ASSERT_TRUE(waitForReplies(1));
    EXPECT_TRUE(seen[0].succeeded) << seen[0].error;
    EXPECT_EQ(seen[0].status, 200);
}

TEST_F(HttpClientTest, ALibraryWithoutCurlsFunctionsIsRefusedAndTheRequestFails) {
    // Opens fine, but is not libcurl: the first function looked for is missing.
    HttpClient::instance().setLibraryName("libm.so.6");
    HttpClient::instance().send(request("/json"));
    ASSERT_TRUE(waitForReplies(1));
    EXPECT_FALSE(seen[0].succeeded);
    EXPECT_EQ(seen[0].status, 0);
    // The error must name the missing function, and libcurl's functions start with "curl_".
    EXPECT_NE(seen[0].error.find("curl_"), std::string::npos) << seen[0].error;
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpClientTest, TimeoutsBelowOneSecondAreRaisedAndANullRequestIsIgnored) {
    // Both zero and a negative value come back as 1.
    HttpClient::instance().setTimeouts(0, -5);
    EXPECT_EQ(HttpClient::instance().connectTimeout(), 1);
    EXPECT_EQ(HttpClient::instance().totalTimeout(), 1);
    HttpClient::instance().send(nullptr);
    EXPECT_EQ(HttpClient::instance().inFlight(), 0u);
}

}  // namespace
