// The HTTP client: requests performed off the main thread, replies delivered on it.
#pragma once

#include "engine/base/Ref.h"
#include "engine/http/HttpRequest.h"
#include "engine/http/HttpResponse.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace eng {

class HttpWorker;
struct HttpReply;

// Performs requests on its own thread with libcurl, many at once, and calls each request's
// callback on the main thread when the main-thread queue is drained, once per send, in the order
// the replies arrived. Only http and https URLs are fetched; redirects are not followed.
// On the desktop libcurl is opened by the transfer thread when it starts, not at exec; without it
// every request fails like a refused connection (status 0), with one warning saying why.
// Main thread only, apart from the transfers themselves.
class HttpClient {
public:
    // Bodies longer than this are cut off and their reply reported as failed.
    static constexpr std::size_t kMaxBodyBytes = std::size_t{1} << 20;

    static HttpClient& instance();

    // Starts the request (the transfer thread is started on first use) and retains the request
    // until its reply has been delivered. A failure of any kind (a bad URL, no connection, a time-out)
    // arrives as a failed reply like any other. A null request is ignored with one warning.
    void send(HttpRequest* request);
    // Time limits, in seconds, for the connection and the whole transfer of requests sent from now
    // on; 10 and 30 at start; values below 1 are raised to 1.
    void setTimeouts(long connectSeconds, long totalSeconds);
    long connectTimeout() const { return connectSeconds_; }
    long totalTimeout() const { return totalSeconds_; }
    // The file libcurl is opened by, as the loader searches for it; "libcurl.so.4" at start. Read
    // when the transfer thread starts (the first send, or the first after shutdown()). Each name
    // is opened once for the process: one that cannot be had stays so. Unused on the web.
    void setLibraryName(std::string fileName) { libraryName_ = std::move(fileName); }
    const std::string& libraryName() const { return libraryName_; }
    // Requests sent whose reply has not been delivered yet.
    std::size_t inFlight() const { return pending_.size(); }
    // Cancels every transfer under way and joins the transfer thread. Cancelled requests get no
    // reply: their callbacks are never called and the client releases them at once. A later send()
    // starts the client afresh.
    void shutdown();

    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

private:
    HttpClient();
    ~HttpClient();
    void deliver(HttpReply&& reply);

    std::unique_ptr<HttpWorker> worker_;
    std::map<std::uint64_t, RefPtr<HttpRequest>> pending_;
    std::uint64_t lastId_ = 0;
    long connectSeconds_ = 10;
    long totalSeconds_ = 30;
    std::string libraryName_ = "libcurl.so.4";
};

}  // namespace eng
