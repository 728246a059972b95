// The reply to one HTTP request, as handed to the request's callback.
#pragma once

#include "engine/base/Ref.h"
#include "engine/http/HttpRequest.h"

#include <string>
#include <vector>

namespace eng {

// What came back for a request. Made on the main thread only, just before the callback runs;
// the callback may retain it to keep it.
class HttpResponse : public Ref {
public:
    // True when an HTTP reply came back in full, whatever its status (404 and 600 included);
    // false when the connection failed, timed out or was cut, or the body was too large.
    bool succeeded() const { return succeeded_; }
    // The reply's status code, or 0 when no status line came back.
    long statusCode() const { return status_; }
    // The body bytes as received (no terminating zero); for a body that was too large, its
    // first HttpClient::kMaxBodyBytes bytes.
    const std::vector<char>& body() const { return body_; }
    // Why the transfer failed, or "" when it succeeded.
    const std::string& error() const { return error_; }
    // The request this reply answers; the response keeps it alive.
    HttpRequest* request() const { return request_.get(); }

    // The reply, autoreleased; null when allocation fails.
    static HttpResponse* create(HttpRequest* request, bool succeeded, long status, std::vector<char> body,
                                std::string error);

protected:
    friend struct Creation;
    HttpResponse() = default;
    ~HttpResponse() override = default;
    bool init(HttpRequest* request, bool succeeded, long status, std::vector<char> body, std::string error);

private:
    RefPtr<HttpRequest> request_;
    bool succeeded_ = false;
    long status_ = 0;
    std::vector<char> body_;
    std::string error_;
};

}  // namespace eng
