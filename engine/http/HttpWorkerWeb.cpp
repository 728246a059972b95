// The browser's transfers: Emscripten's fetch (the page's XMLHttpRequest) in place of libcurl.
// The page has one thread, so the "worker" starts each job at once and the browser calls back on
// the main thread as each transfer ends, in the order they end; the client then posts the reply to
// the main-thread queue like the desktop's thread does.
//
// Where the browser decides: a link relative to the page (such as "/hscore4") is fetched from the
// page's own origin; redirects are followed by the browser; the connection has no time limit of
// its own apart from the whole transfer's.
#include "engine/http/HttpWorker.h"

#include "engine/base/Links.h"

#include <emscripten.h>
#include <emscripten/fetch.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <set>

namespace eng {

namespace {

// Stops the page's request behind a fetch, so that it calls back no more; its memory stays valid
// until emscripten_fetch_close.
EM_JS(void, quillory_abort_fetch, (unsigned id), {
    var xhr = Fetch.xhrs[id - 1];
    if (xhr) {
        xhr.onload = xhr.onerror = xhr.ontimeout = xhr.onprogress = null;
        xhr.abort();
    }
});

// http and https links, or a path on the page's own origin ("/x", not "//host/x"). Spaces are
// refused too, which isWebLink lets through.
bool fetchable(const std::string& url) {
    if (std::any_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; }))
        return false;
    if (isWebLink(url)) return true;
    return url.size() >= 2 && url[0] == '/' && url[1] != '/' && url[1] != '\\';
}

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// A body this many times the cap is not waited for: the transfer stops as soon as it is seen.
constexpr std::size_t kHardLimitFactor = 16;

}  // namespace

// One transfer in the browser; owned by the set of running transfers until it ends or is cancelled.
struct HttpWorker::Transfer {
    HttpWorker* worker = nullptr;
    HttpJob job;
    emscripten_fetch_t* fetch = nullptr;
    double started = 0;
    // Header names and values as the fetch wants them: name, value, ..., null.
    std::vector<std::string> headerTexts;
    std::vector<const char*> headerPointers;
    bool tooLarge = false;
};

namespace {

// The transfers under way, by address; kept where the desktop keeps its curl handle.
using Transfers = std::set<void*>;
Transfers& running(void* multi) { return *static_cast<Transfers*>(multi); }

}  // namespace

std::unique_ptr<HttpWorker> HttpWorker::start(Done done, const std::string&) {
    auto* transfers = new (std::nothrow) Transfers();
    if (!transfers) return nullptr;
    std::unique_ptr<HttpWorker> worker(new (std::nothrow) HttpWorker(std::move(done), transfers));
    if (!worker) {
        delete transfers;
        return nullptr;
    }
    return worker;
}

HttpWorker::HttpWorker(Done done, void* multi) : done_(std::move(done)), multi_(multi) {}

HttpWorker::~HttpWorker() {
    // Cancelled: the page's requests stop and no reply is handed on.
    Transfers& transfers = running(multi_);
    for (void* p : transfers) {
        auto* t = static_cast<Transfer*>(p);
        t->worker = nullptr;
        quillory_abort_fetch(t->fetch->id);
        emscripten_fetch_close(t->fetch);
        delete t;
    }
    delete &transfers;
}

void HttpWorker::add(HttpJob job) {
    auto transfer = std::make_unique<Transfer>();
    Transfer& t = *transfer;
    t.worker = this;
    t.job = std::move(job);
    if (!fetchable(t.job.url)) {
        done_(HttpReply{t.job.id, false, 0, {}, "only http and https links are fetched"});
        return;
    }
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, t.job.post ? "POST" : "GET");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.timeoutMSecs = static_cast<unsigned long>(std::max(1L, t.job.totalSeconds)) * 1000UL;
    attr.userData = &t;
    for (const std::string& line : t.job.headers) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) continue;
        t.headerTexts.push_back(trimmed(line.substr(0, colon)));
        t.headerTexts.push_back(trimmed(line.substr(colon + 1)));
    }
    for (const std::string& text : t.headerTexts) t.headerPointers.push_back(text.c_str());
    t.headerPointers.push_back(nullptr);
    attr.requestHeaders = t.headerPointers.data();
    if (t.job.post) {
        // The body goes out exactly as given, its size stated; the fetch copies it at once.
        attr.requestData = t.job.body.empty() ? nullptr : t.job.body.data();
        attr.requestDataSize = t.job.body.size();
    }
    attr.onsuccess = [](emscripten_fetch_t* f) {
        auto* tr = static_cast<Transfer*>(f->userData);
        if (tr->worker) tr->worker->finish(*tr, 0);
    };
    attr.onerror = [](emscripten_fetch_t* f) {
        auto* tr = static_cast<Transfer*>(f->userData);
        if (tr->worker) tr->worker->finish(*tr, 1);
    };
    attr.onprogress = [](emscripten_fetch_t* f) {
        auto* tr = static_cast<Transfer*>(f->userData);
        if (!tr->worker) return;
        const unsigned long long loaded = f->dataOffset + f->numBytes;
        const unsigned long long seen = std::max<unsigned long long>(loaded, f->totalBytes);
        if (seen > static_cast<unsigned long long>(tr->job.maxBodyBytes) * kHardLimitFactor) {
            tr->tooLarge = true;
            quillory_abort_fetch(f->id);
            tr->worker->finish(*tr, 1);
        }
    };
    t.started = emscripten_get_now();
    running(multi_).insert(transfer.get());
    Transfer* owned = transfer.release();
    owned->fetch = emscripten_fetch(&attr, owned->job.url.c_str());
    if (!owned->fetch) {
        running(multi_).erase(owned);
        const std::uint64_t id = owned->job.id;
        delete owned;
        done_(HttpReply{id, false, 0, {}, "cannot start a transfer"});
    }
}

void HttpWorker::finish(Transfer& t, int result) {
    emscripten_fetch_t* f = t.fetch;
    HttpReply reply;
    reply.id = t.job.id;
    // A status of 0 means no reply came back; (unsigned short)-1 marks a fetch closed early.
    const long status = f->status == 0xffff ? 0 : static_cast<long>(f->status);
    reply.status = status;
    const std::size_t cap = t.job.maxBodyBytes;
    if (f->data && f->numBytes > 0) {
        const std::size_t n = static_cast<std::size_t>(f->numBytes);
        if (n > cap) t.tooLarge = true;
        reply.body.assign(f->data, f->data + std::min(n, cap));
    }
    // Any status that came back is a reply (the fetch calls a status outside 2xx an error).
    reply.succeeded = status != 0 && !t.tooLarge && (result == 0 || f->readyState == 4);
    if (t.tooLarge) {
        reply.succeeded = false;
        reply.error = "reply body larger than " + std::to_string(cap) + " bytes";
    } else if (!reply.succeeded) {
        const double spent = (emscripten_get_now() - t.started) / 1000.0;
        reply.error = spent + 0.05 >= static_cast<double>(t.job.totalSeconds) ? "the transfer timed out"
                                                                             : "the page could not reach the server";
    }
    HttpWorker* worker = t.worker;
    running(multi_).erase(&t);
    t.worker = nullptr;
    // Closing a finished fetch calls nothing back; the transfer goes with it.
    emscripten_fetch_close(f);
    delete &t;
    worker->done_(std::move(reply));
}

}  // namespace eng
