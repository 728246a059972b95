// The tests' HTTP server: POSIX sockets, one thread per connection, bounded waits everywhere.
#include "TestHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <optional>
#include <cstdio>
#include <cstring>

namespace qtest {

namespace {

// Bounds each single wait for incoming data, and with the division by 1000 in acceptLoop also each
// blocking send, so it should stay a whole number of seconds.
constexpr int kIoLimitMs = 5000;
constexpr std::size_t kMiB = std::size_t{1} << 20;

// send may accept only part of the data, so the loop advances until nothing is left. MSG_NOSIGNAL
// turns a connection closed by the client into an error return; without it SIGPIPE could end the
// whole test process.
bool sendAll(int fd, const std::string& data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::send(fd, p, left, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Reads at most `want` more bytes into `into`; false on close, error or a silent peer.
bool readSome(int fd, std::string& into, std::size_t want) {
    pollfd p{fd, POLLIN, 0};
    // The limit restarts with every call, so it bounds silence between bytes, not the length of a
    // whole request.
    if (::poll(&p, 1, kIoLimitMs) <= 0) return false;
    char buffer[16384];
    const ssize_t n = ::recv(fd, buffer, std::min(want, sizeof buffer), 0);
    if (n <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
}

std::string lower(std::string s) {
    // tolower is undefined for negative values, hence the cast to unsigned char first.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool readRequest(int fd, TestHttpServer::Request& out) {
    std::string data;
    std::size_t end;
    while ((end = data.find("\r\n\r\n")) == std::string::npos) {
        // Size is tested before each read, so a head can grow to 65536 + 16384 bytes before it is
        // refused.
        if (data.size() > 65536 || !readSome(fd, data, 65536)) return false;
    }
    const std::string head = data.substr(0, end);
    // Reads don't stop at the blank line, so the start of the body may already be here.
    std::string body = data.substr(end + 4);
    std::size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    // The target lies between the first and last space: "GET /a HTTP/1.1" gives sp1 = 3, sp2 = 6
    // and the target "/a". A line with a single space has sp1 == sp2 and is refused.
    const auto sp1 = first.find(' '), sp2 = first.rfind(' ');
    if (sp1 == std::string::npos || sp2 == sp1) return false;
    out.method = first.substr(0, sp1);
    out.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    while (lineEnd != std::string::npos) {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        // The last header has no line break after it, because head was cut just before the blank
        // line.
        const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(value.begin());
        // Names are stored in lower case so that lookups needn't care how the client spelled them;
        // a repeated name keeps its last value.
        out.headers[lower(line.substr(0, colon))] = value;
    }
    std::size_t length = 0;
    // Without this header, or with a value that isn't a number, length is 0 and the body ends up
    // empty.
    if (auto it = out.headers.find("content-length"); it != out.headers.end())
        length = static_cast<std::size_t>(std::strtoull(it->second.c_str(), nullptr, 10));
    if (length > 4 * kMiB) return false;
    while (body.size() < length) {
        if (!readSome(fd, body, length - body.size())) return false;
    }
    out.body = body.substr(0, length);
    return true;
}

std::string reply(int status, const std::string& reason, const std::string& body,
                  const std::string& type = "text/plain") {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

TestHttpServer::TestHttpServer() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname then writes back into address.
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(fd);
        return;
    }
    listener_ = fd;
    port_ = ntohs(address.sin_port);
    // Started last, since acceptLoop uses listener_ at once. After a failed setup no thread
    // exists, which is why the destructor checks joinable.
    acceptor_ = std::thread(&TestHttpServer::acceptLoop, this);
}

TestHttpServer::~TestHttpServer() {
    {
        // Setting the flag under the mutex keeps a waiter from missing the wake-up between its
        // test and its sleep. The lock must be released before the joins, because the threads need
        // it to finish.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    // The acceptor goes first: it alone adds to workers_, so afterwards the list can be walked
    // without the lock.
    if (acceptor_.joinable()) acceptor_.join();
    for (std::thread& t : workers_) t.join();
    if (listener_ >= 0) ::close(listener_);
}

std::string TestHttpServer::url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + target;
}

std::vector<TestHttpServer::Request> TestHttpServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

int TestHttpServer::closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

void TestHttpServer::acceptLoop() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        // The short timeout makes the loop look at stop_ again about every 50 ms, even when no
        // client connects.
        if (::poll(&p, 1, 50) <= 0) continue;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        timeval limit{kIoLimitMs / 1000, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        // The new thread owns fd and closes it. Finished threads stay in workers_ until the
        // destructor joins them.
        std::lock_guard<std::mutex> lock(mutex_);
        workers_.emplace_back(&TestHttpServer::serve, this, fd);
    }
}

// Returns true once the server is stopping, false on timeout. The predicate is needed because
// answerOrdered notifies the same condition variable for other reasons.
bool TestHttpServer::waitStopped(int milliseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stop_.load(); });
}

// The target must match exactly, query included. A scripted answer wins over the built-in paths,
// and scripting a target again replaces it.
void TestHttpServer::script(const std::string& target, int status, std::string body) {
    std::lock_guard<std::mutex> lock(mutex_);
    scripted_[target] = {status, std::move(body)};
}

void TestHttpServer::serve(int fd) {
    Request request;
    if (readRequest(fd, request)) {
        std::optional<std::pair<int, std::string>> scripted;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Recorded before any answer is sent, so a client holding its reply can already find
            // the request in requests().
            requests_.push_back(request);
            if (auto it = scripted_.find(request.target); it != scripted_.end()) scripted = it->second;
        }
        const std::string& t = request.target;
        if (scripted) {
            sendAll(fd, reply(scripted->first, "Scripted", scripted->second, "application/json"));
        } else if (t == "/json") {
            sendAll(fd, reply(200, "OK", R"({"I":"Hello","R":3})", "application/json"));
        } else if (t == "/text600") {
            sendAll(fd, reply(600, "Custom", "Try again later"));
        } else if (t == "/missing") {
            sendAll(fd, reply(404, "Not Found", "not here"));
        } else if (t == "/echo") {
            sendAll(fd, reply(200, "OK", request.body, "application/octet-stream"));
        } else if (t == "/stall") {
            waitStopped(30000);
        } else if (t == "/cut") {
            // Promises 1000 bytes but sends 10 and closes, so the client sees a body cut short.
            sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n0123456789");
        } else if (t == "/exact" || t == "/big") {
            const std::size_t size = t == "/exact" ? kMiB : kMiB + kMiB / 2;
            std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) +
                               "\r\nConnection: close\r\n\r\n";
            if (sendAll(fd, head)) {
                const std::string chunk(65536, 'x');
                // Sends 16 chunks for /exact and 24 for /big; testing stop_ lets the destructor
                // end a long transfer early.
                for (std::size_t sent = 0; sent < size && !stop_; sent += chunk.size())
                    if (!sendAll(fd, chunk.substr(0, std::min(chunk.size(), size - sent)))) break;
            }
        } else if (t.rfind("/order/", 0) == 0) {
            answerOrdered(fd, request);
        } else {
            sendAll(fd, reply(400, "Bad Request", "unknown path"));
        }
    }
    ::close(fd);
}

// Holds n parallel requests until all have arrived, then answers from the highest k down. With
// of=3 the third arrival sets orderedNext_ to 2, and the replies go out as 2, 1, 0.
void TestHttpServer::answerOrdered(int fd, const Request& request) {
    int k = -1, n = 0;
    if (std::sscanf(request.target.c_str(), "/order/%d?of=%d", &k, &n) != 2 || k < 0 || k >= n) {
        sendAll(fd, reply(400, "Bad Request", "bad order"));
        return;
    }
    // When this runs out, or the server stops, the reply is sent anyway, so a missing partner
    // request causes delay, not a hang.
    constexpr auto kLimit = std::chrono::seconds(10);
    std::unique_lock<std::mutex> lock(mutex_);
    if (++orderedOpen_ == n) orderedNext_ = n - 1;
    changed_.notify_all();
    changed_.wait_for(lock, kLimit, [&] { return stop_ || orderedNext_ == k; });
    // Sending and waiting for the client to close can take seconds, and other workers need the
    // mutex meanwhile.
    lock.unlock();
    sendAll(fd, reply(200, "OK", std::to_string(k)));
    // The next reply goes out only once the client is done with this one.
    std::string rest;
    while (readSome(fd, rest, 1024)) rest.clear();
    lock.lock();
    // Passes the turn to k - 1; after k = 0 it becomes -1, which no request matches.
    --orderedNext_;
    changed_.notify_all();
}

}  // namespace qtest
