// HTTP client: hands requests to the transfer thread and turns its replies into responses.
#include "engine/http/HttpClient.h"

#include "engine/base/Files.h"
#include "engine/base/MainQueue.h"
#include "engine/http/HttpWorker.h"

#include <algorithm>
#include <new>

namespace eng {

HttpClient& HttpClient::instance() {
    static HttpClient client;
    return client;
}

HttpClient::HttpClient() {
    // The worker posts into the queue until it is joined here, so the queue must outlive us.
    MainQueue::instance();
}

HttpClient::~HttpClient() { shutdown(); }

void HttpClient::setTimeouts(long connectSeconds, long totalSeconds) {
    connectSeconds_ = std::max(1L, connectSeconds);
    totalSeconds_ = std::max(1L, totalSeconds);
}

void HttpClient::send(HttpRequest* request) {
    if (!request) {
        warnOnce("http: a null request was sent");
        return;
    }
    HttpJob job;
    job.id = ++lastId_;
    job.post = request->kind() == HttpRequest::Kind::Post;
    job.url = request->url();
    if (job.post) job.body = request->body();
    for (const std::string& line : request->headers()) {
        if (line.find_first_of("\r\n") != std::string::npos) {
            warnOnce("http: a header line holding a line break was not sent");
            continue;
        }
        job.headers.push_back(line);
    }
    job.connectSeconds = connectSeconds_;
    job.totalSeconds = totalSeconds_;
    job.maxBodyBytes = kMaxBodyBytes;
    pending_.emplace(job.id, RefPtr<HttpRequest>(request));

    if (!worker_) {
        // Replies are plain data until they reach the main thread: reference counts are not
        // thread-safe, so the worker never touches a request or a response.
        worker_ = HttpWorker::start(
            [this](HttpReply&& reply) {
                MainQueue::instance().post(
                    [this, reply = std::move(reply)]() mutable { deliver(std::move(reply)); });
            },
            libraryName_);
    }
    if (!worker_) {
        MainQueue::instance().post([this, id = job.id]() {
            deliver(HttpReply{id, false, 0, {}, "cannot start the HTTP transfer thread"});
        });
        return;
    }
    worker_->add(std::move(job));
}

void HttpClient::deliver(HttpReply&& reply) {
    auto it = pending_.find(reply.id);
    // A reply to a request cancelled by shutdown().
    if (it == pending_.end()) return;
    RefPtr<HttpRequest> request = std::move(it->second);
    pending_.erase(it);
    // Held here through the callback, which may retain it to keep it.
    RefPtr<HttpResponse> response(
        HttpResponse::create(request.get(), reply.succeeded, reply.status, std::move(reply.body), std::move(reply.error)));
    // A copy, so that a callback that replaces the request's callback does not destroy itself.
    const HttpRequest::Callback callback = request->callback();
    if (callback) callback(this, response.get());
}

void HttpClient::shutdown() {
    worker_.reset();
    // Moved out first: releasing a request may run destructors that send again.
    auto cancelled = std::move(pending_);
    pending_.clear();
    cancelled.clear();
}

}  // namespace eng
