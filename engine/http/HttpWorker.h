// The client's transfer thread: libcurl's multi interface running plain-data jobs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace eng {

// Everything a transfer needs, copied out of an HttpRequest on the main thread, so that the
// worker never touches a reference-counted object.
struct HttpJob {
    std::uint64_t id = 0;
    bool post = false;
    std::string url;
    std::vector<char> body;
    std::vector<std::string> headers;
    long connectSeconds = 10;
    long totalSeconds = 30;
    std::size_t maxBodyBytes = 0;
};

// The outcome of one job, as plain data.
struct HttpReply {
    std::uint64_t id = 0;
    bool succeeded = false;
    long status = 0;
    std::vector<char> body;
    std::string error;
};

// The libcurl functions the desktop's thread calls, bound at run time.
struct CurlFunctions;

// Runs jobs on one thread, many at once, and hands each finished one to `done` on that thread,
// in the order the transfers finish.
class HttpWorker {
public:
    using Done = std::function<void(HttpReply&&)>;

    // Starts the thread; returns null when it cannot be started. On the desktop the thread opens
    // libcurl from the file `libraryName` itself; without it, every job ends as a failed reply.
    // The web does not use the name.
    static std::unique_ptr<HttpWorker> start(Done done, const std::string& libraryName);
    // Cancels every transfer still under way (they get no reply) and joins the thread.
    ~HttpWorker();
    HttpWorker(const HttpWorker&) = delete;
    HttpWorker& operator=(const HttpWorker&) = delete;

    // Queues a job; safe from any thread.
    void add(HttpJob job);

private:
    struct Transfer;
    HttpWorker(Done done, void* multi);
    static std::size_t collect(char* data, std::size_t size, std::size_t count, void* transfer);
    void run();
    void begin(HttpJob&& job, std::vector<std::unique_ptr<Transfer>>& active);
    void finish(Transfer& transfer, int result);
    void failEveryJob(const std::string& why);

    Done done_;
    // The desktop's is set by the thread once libcurl is open: null until then, and for good
    // without it.
    void* multi_;
    const CurlFunctions* curl_ = nullptr;
    std::string library_;
    std::mutex mutex_;
    // Wakes the thread while it has no multi handle to be woken through.
    std::condition_variable wake_;
    std::vector<HttpJob> queue_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace eng
