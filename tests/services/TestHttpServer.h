// A small real HTTP/1.1 server on 127.0.0.1 for the HTTP client's tests.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qtest {

// Listens on a port the system picks, serves each connection on its own thread, one request per
// connection, and stops (joining every thread) when destroyed. Every wait inside is bounded, so a
// test that goes wrong still ends.
//
// Paths served:
//   /json          200, a JSON object
//   /text600       600, a plain text
//   /missing       404
//   /echo          200, the request body sent back
//   /stall         reads the request and never answers
//   /cut           promises 1000 bytes, sends 10 and closes
//   /exact         200 with a body of exactly 1 MiB
//   /big           200 with a body of 1.5 MiB
//   /order/K?of=N  waits until N such requests are open at once, then answers them from the
//                  highest K down, each only after the client has closed the previous one
class TestHttpServer {
public:
    struct Request {
        std::string method, target;
        std::map<std::string, std::string> headers;  // names in lower case
        std::string body;
    };

    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    bool listening() const { return listener_ >= 0; }
    int port() const { return port_; }
    std::string url(const std::string& target) const;
    // Every request read so far, in arrival order.
    std::vector<Request> requests() const;
    // From now on a request for `target` gets this status and body (the raw bytes, zeros and all)
    // in place of what the path serves above.
    void script(const std::string& target, int status, std::string body);

    // A port on 127.0.0.1 that nothing listens on (bound, then closed).
    static int closedPort();

private:
    void acceptLoop();
    void serve(int fd);
    void answerOrdered(int fd, const Request& request);
    bool waitStopped(int milliseconds);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::thread> workers_;
    std::vector<Request> requests_;
    std::map<std::string, std::pair<int, std::string>> scripted_;
    int orderedOpen_ = 0;
    int orderedNext_ = -1;
};

}  // namespace qtest
