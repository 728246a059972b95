// The transfer thread: one curl multi handle, woken when jobs arrive or on shutdown.
// libcurl is opened here at run time, not linked: it and the TLS, SSH, LDAP and Kerberos
// libraries under it would otherwise be loaded at exec, before the first frame, for an exchange
// the player may never ask for.
#include "engine/http/HttpWorker.h"

#include "engine/base/Files.h"
#include "engine/base/SharedLibrary.h"

// For the types and constants only: every function is called through CurlFunctions.
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <new>
#include <system_error>

namespace eng {

// curl_easy_setopt and curl_easy_getinfo may be function-like macros (curl's type checks); named
// without a call they stay the functions.
#define QUILLORY_CURL_FUNCTIONS(X)                  \
    X(globalInit, curl_global_init)                 \
    X(easyInit, curl_easy_init)                     \
    X(easyCleanup, curl_easy_cleanup)               \
    X(easySetopt, curl_easy_setopt)                 \
    X(easyGetinfo, curl_easy_getinfo)               \
    X(easyStrerror, curl_easy_strerror)             \
    X(slistAppend, curl_slist_append)               \
    X(slistFreeAll, curl_slist_free_all)            \
    X(multiInit, curl_multi_init)                   \
    X(multiCleanup, curl_multi_cleanup)             \
    X(multiAddHandle, curl_multi_add_handle)        \
    X(multiRemoveHandle, curl_multi_remove_handle)  \
    X(multiPerform, curl_multi_perform)             \
    X(multiInfoRead, curl_multi_info_read)          \
    X(multiPoll, curl_multi_poll)                   \
    X(multiWakeup, curl_multi_wakeup)

struct CurlFunctions {
#define QUILLORY_CURL_MEMBER(member, function) decltype(&function) member = nullptr;
    QUILLORY_CURL_FUNCTIONS(QUILLORY_CURL_MEMBER)
#undef QUILLORY_CURL_MEMBER

    // False, with the library's error naming what is missing, unless every function is there:
    // binding stops at the first missing one.
    bool bind(SharedLibrary& library) {
        bool complete = true;
#define QUILLORY_CURL_BIND(member, function) complete = complete && library.bind(member, #function);
        QUILLORY_CURL_FUNCTIONS(QUILLORY_CURL_BIND)
#undef QUILLORY_CURL_BIND
        return complete;
    }
};

#undef QUILLORY_CURL_FUNCTIONS

struct HttpWorker::Transfer {
    const CurlFunctions* curl = nullptr;
    HttpJob job;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::vector<char> body;
    bool tooLarge = false;
    char error[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        if (easy) curl->easyCleanup(easy);
        curl->slistFreeAll(headers);
    }
};

namespace {

CURLM* asMulti(void* multi) { return static_cast<CURLM*>(multi); }

// What opening one file name came to, kept for the rest of the process.
struct OpenedCurl {
    CurlFunctions functions;
    bool usable = false;
    std::string why;
};

// The functions of the libcurl called `fileName`, or null with `why` set. Each name is opened,
// bound and globally initialised once for the process, before anything else of it is called;
// a name that fails stays failed, with one warning.
const CurlFunctions* openCurl(const std::string& fileName, std::string& why) {
    struct Opened {
        std::mutex mutex;
        std::map<std::string, OpenedCurl> byName;
    };
    // Never destroyed: a transfer thread may still be joined after static destructors have run.
    static auto* opened = new Opened();
    std::lock_guard<std::mutex> lock(opened->mutex);
    auto [it, fresh] = opened->byName.try_emplace(fileName);
    OpenedCurl& o = it->second;
    if (fresh) {
        SharedLibrary library(fileName.c_str());
        if (!library.isOpen() || !o.functions.bind(library))
            o.why = library.error();
        else if (o.functions.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            o.why = "curl_global_init failed";
        else
            o.usable = true;
        if (!o.usable) warnOnce("http: libcurl is unavailable, every request fails: " + o.why);
    }
    why = o.why;
    return o.usable ? &o.functions : nullptr;
}

// Whether the header line starts with `name`, letter case aside (header names ignore it).
bool namesHeader(const std::string& line, const std::string& name) {
    return line.size() >= name.size() &&
           std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

}  // namespace

std::unique_ptr<HttpWorker> HttpWorker::start(Done done, const std::string& libraryName) {
    std::unique_ptr<HttpWorker> worker(new (std::nothrow) HttpWorker(std::move(done), nullptr));
    if (!worker) return nullptr;
    worker->library_ = libraryName;
    try {
        worker->thread_ = std::thread(&HttpWorker::run, worker.get());
    } catch (const std::system_error&) {
        return nullptr;
    }
    return worker;
}

HttpWorker::HttpWorker(Done done, void* multi) : done_(std::move(done)), multi_(multi) {}

HttpWorker::~HttpWorker() {
    void* multi = nullptr;
    const CurlFunctions* curl = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        multi = multi_;
        curl = curl_;
    }
    // Still opening libcurl, the thread looks at stop_ before it polls; without it, it waits here.
    wake_.notify_all();
    if (multi) curl->multiWakeup(asMulti(multi));
    if (thread_.joinable()) thread_.join();
    if (multi_) curl_->multiCleanup(asMulti(multi_));
}

void HttpWorker::add(HttpJob job) {
    void* multi = nullptr;
    const CurlFunctions* curl = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(job));
        multi = multi_;
        curl = curl_;
    }
    // Before the multi handle exists the thread has yet to look at the queue, or waits on wake_.
    if (multi)
        curl->multiWakeup(asMulti(multi));
    else
        wake_.notify_all();
}

std::size_t HttpWorker::collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    const std::size_t room = transfer->job.maxBodyBytes - std::min(transfer->body.size(), transfer->job.maxBodyBytes);
    if (bytes > room) {
        // Keep what fits and stop the transfer: a reply must not grow the client without bound.
        transfer->body.insert(transfer->body.end(), data, data + room);
        transfer->tooLarge = true;
        return 0;
    }
    transfer->body.insert(transfer->body.end(), data, data + bytes);
    return bytes;
}

void HttpWorker::begin(HttpJob&& job, std::vector<std::unique_ptr<Transfer>>& active) {
    const CurlFunctions& curl = *curl_;
    auto transfer = std::make_unique<Transfer>();
    transfer->curl = curl_;
    transfer->job = std::move(job);
    Transfer& t = *transfer;
    t.easy = curl.easyInit();
    if (!t.easy) {
        done_(HttpReply{t.job.id, false, 0, {}, "cannot create a transfer"});
        return;
    }
    CURL* e = t.easy;
    curl.easySetopt(e, CURLOPT_URL, t.job.url.c_str());
    curl.easySetopt(e, CURLOPT_ERRORBUFFER, t.error);
    // Signals cannot reach the right thread; the threaded resolver times out by itself.
    curl.easySetopt(e, CURLOPT_NOSIGNAL, 1L);
    // Only web links may be fetched; a libcurl that cannot restrict its protocols gets no request.
    if (curl.easySetopt(e, CURLOPT_PROTOCOLS_STR, "http,https") != CURLE_OK ||
        curl.easySetopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") != CURLE_OK) {
        done_(HttpReply{t.job.id, false, 0, {}, "this libcurl cannot keep requests to http and https"});
        return;
    }
    // Quitting must not wait for a name lookup still under way.
    curl.easySetopt(e, CURLOPT_QUICK_EXIT, 1L);
    curl.easySetopt(e, CURLOPT_CONNECTTIMEOUT, t.job.connectSeconds);
    curl.easySetopt(e, CURLOPT_TIMEOUT, t.job.totalSeconds);
    // Through the unchecked variadic pointer: the callback's type must be exactly curl_write_callback.
    curl.easySetopt(e, CURLOPT_WRITEFUNCTION, static_cast<curl_write_callback>(&HttpWorker::collect));
    curl.easySetopt(e, CURLOPT_WRITEDATA, static_cast<void*>(&t));
    if (t.job.post) {
        curl.easySetopt(e, CURLOPT_POST, 1L);
        // The body goes out exactly as given: its size is stated, nothing looks for a zero.
        static const char empty = 0;
        curl.easySetopt(e, CURLOPT_POSTFIELDS, t.job.body.empty() ? &empty : t.job.body.data());
        curl.easySetopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.job.body.size()));
    } else {
        curl.easySetopt(e, CURLOPT_HTTPGET, 1L);
    }
    bool expect = false;
    for (const std::string& line : t.job.headers) {
        expect = expect || namesHeader(line, "Expect:");
        t.headers = curl.slistAppend(t.headers, line.c_str());
    }
    // Without this, a body over 1 KiB waits for a "100 Continue" that small servers never send.
    if (!expect) t.headers = curl.slistAppend(t.headers, "Expect:");
    curl.easySetopt(e, CURLOPT_HTTPHEADER, t.headers);

    if (curl.multiAddHandle(asMulti(multi_), e) != CURLM_OK) {
        done_(HttpReply{t.job.id, false, 0, {}, "cannot start a transfer"});
        return;
    }
    active.push_back(std::move(transfer));
}

void HttpWorker::finish(Transfer& t, int result) {
    HttpReply reply;
    reply.id = t.job.id;
    long status = 0;
    curl_->easyGetinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    reply.status = status;
    reply.succeeded = result == CURLE_OK && !t.tooLarge;
    if (t.tooLarge)
        reply.error = "reply body larger than " + std::to_string(t.job.maxBodyBytes) + " bytes";
    else if (result != CURLE_OK)
        reply.error = t.error[0] ? t.error : curl_->easyStrerror(static_cast<CURLcode>(result));
    reply.body = std::move(t.body);
    done_(std::move(reply));
}

void HttpWorker::failEveryJob(const std::string& why) {
    // Each job ends as a connection that could not be made, in the order the jobs came.
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        std::vector<HttpJob> jobs;
        jobs.swap(queue_);
        lock.unlock();
        for (const HttpJob& job : jobs) done_(HttpReply{job.id, false, 0, {}, why});
        lock.lock();
    }
}

void HttpWorker::run() {
    // Opened here, not on the main thread: loading libcurl's whole tree takes milliseconds.
    std::string why;
    const CurlFunctions* curl = openCurl(library_, why);
    CURLM* multi = curl ? curl->multiInit() : nullptr;
    if (curl && !multi) {
        why = "cannot set up libcurl's transfers";
        warnOnce("http: " + why);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        curl_ = curl;
        multi_ = multi;
    }
    if (!multi) {
        failEveryJob("libcurl is unavailable: " + why);
        return;
    }

    std::vector<std::unique_ptr<Transfer>> active;
    for (;;) {
        std::vector<HttpJob> jobs;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_) break;
            jobs.swap(queue_);
        }
        for (HttpJob& job : jobs) begin(std::move(job), active);

        int running = 0;
        curl->multiPerform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl->multiInfoRead(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;
            const int result = msg->data.result;
            auto it = std::find_if(active.begin(), active.end(),
                                   [easy](const auto& t) { return t->easy == easy; });
            curl->multiRemoveHandle(multi, easy);
            if (it == active.end()) continue;
            finish(**it, result);
            active.erase(it);
        }
        curl->multiPoll(multi, nullptr, 0, 1000, nullptr);
    }
    // Shutting down: what is still under way is dropped without a reply.
    for (auto& t : active) curl->multiRemoveHandle(multi, t->easy);
}

}  // namespace eng
