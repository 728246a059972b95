// The transfer thread: one curl multi handle, woken when jobs arrive or on shutdown.
#include "engine/http/HttpWorker.h"

#include <curl/curl.h>

#include <algorithm>
#include <new>
#include <system_error>

namespace eng {

struct HttpWorker::Transfer {
    HttpJob job;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::vector<char> body;
    bool tooLarge = false;
    char error[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }
};

namespace {

CURLM* asMulti(void* multi) { return static_cast<CURLM*>(multi); }

bool globalInit() {
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ok;
}

}  // namespace

std::unique_ptr<HttpWorker> HttpWorker::start(Done done) {
    if (!globalInit()) return nullptr;
    CURLM* multi = curl_multi_init();
    if (!multi) return nullptr;
    std::unique_ptr<HttpWorker> worker(new (std::nothrow) HttpWorker(std::move(done), multi));
    if (!worker) {
        curl_multi_cleanup(multi);
        return nullptr;
    }
    try {
        worker->thread_ = std::thread(&HttpWorker::run, worker.get());
    } catch (const std::system_error&) {
        return nullptr;
    }
    return worker;
}

HttpWorker::HttpWorker(Done done, void* multi) : done_(std::move(done)), multi_(multi) {}

HttpWorker::~HttpWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    curl_multi_wakeup(asMulti(multi_));
    if (thread_.joinable()) thread_.join();
    curl_multi_cleanup(asMulti(multi_));
}

void HttpWorker::add(HttpJob job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(job));
    }
    curl_multi_wakeup(asMulti(multi_));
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
    auto transfer = std::make_unique<Transfer>();
    transfer->job = std::move(job);
    Transfer& t = *transfer;
    t.easy = curl_easy_init();
    if (!t.easy) {
        done_(HttpReply{t.job.id, false, 0, {}, "cannot create a transfer"});
        return;
    }
    CURL* e = t.easy;
    curl_easy_setopt(e, CURLOPT_URL, t.job.url.c_str());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error);
    // Signals cannot reach the right thread; the threaded resolver times out by itself.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Only web links may be fetched; a libcurl that cannot restrict its protocols gets no request.
    if (curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") != CURLE_OK ||
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") != CURLE_OK) {
        done_(HttpReply{t.job.id, false, 0, {}, "this libcurl cannot keep requests to http and https"});
        return;
    }
    // Quitting must not wait for a name lookup still under way.
    curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, t.job.connectSeconds);
    curl_easy_setopt(e, CURLOPT_TIMEOUT, t.job.totalSeconds);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpWorker::collect);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    if (t.job.post) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        // The body goes out exactly as given: its size is stated, nothing looks for a zero.
        static const char empty = 0;
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.job.body.empty() ? &empty : t.job.body.data());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.job.body.size()));
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    bool expect = false;
    for (const std::string& line : t.job.headers) {
        expect = expect || (line.size() >= 7 && curl_strnequal(line.c_str(), "Expect:", 7));
        t.headers = curl_slist_append(t.headers, line.c_str());
    }
    // Without this, a body over 1 KiB waits for a "100 Continue" that small servers never send.
    if (!expect) t.headers = curl_slist_append(t.headers, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);

    if (curl_multi_add_handle(asMulti(multi_), e) != CURLM_OK) {
        done_(HttpReply{t.job.id, false, 0, {}, "cannot start a transfer"});
        return;
    }
    active.push_back(std::move(transfer));
}

void HttpWorker::finish(Transfer& t, int result) {
    HttpReply reply;
    reply.id = t.job.id;
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    reply.status = status;
    reply.succeeded = result == CURLE_OK && !t.tooLarge;
    if (t.tooLarge)
        reply.error = "reply body larger than " + std::to_string(t.job.maxBodyBytes) + " bytes";
    else if (result != CURLE_OK)
        reply.error = t.error[0] ? t.error : curl_easy_strerror(static_cast<CURLcode>(result));
    reply.body = std::move(t.body);
    done_(std::move(reply));
}

void HttpWorker::run() {
    CURLM* multi = asMulti(multi_);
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
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;
            const int result = msg->data.result;
            auto it = std::find_if(active.begin(), active.end(),
                                   [easy](const auto& t) { return t->easy == easy; });
            curl_multi_remove_handle(multi, easy);
            if (it == active.end()) continue;
            finish(**it, result);
            active.erase(it);
        }
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Shutting down: what is still under way is dropped without a reply.
    for (auto& t : active) curl_multi_remove_handle(multi, t->easy);
}

}  // namespace eng
