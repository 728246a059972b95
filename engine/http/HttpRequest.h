// One HTTP request: what to send and whom to hand the reply.
#pragma once

#include "engine/base/Ref.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace eng {

class HttpClient;
class HttpResponse;

// A request for the HTTP client. The client copies what it needs when the request is sent, so
// changing a request afterwards does not change the transfer under way.
class HttpRequest : public Ref {
public:
    enum class Kind { Get, Post };
    // Called on the main thread with the client and the reply; the reply is null only when it
    // could not be allocated.
    using Callback = std::function<void(HttpClient*, HttpResponse*)>;

    // A new GET request with no URL, body, headers or callback, autoreleased; null when
    // allocation fails.
    static HttpRequest* create();
    bool init() { return true; }

    void setKind(Kind kind) { kind_ = kind; }
    Kind kind() const { return kind_; }
    void setUrl(std::string url) { url_ = std::move(url); }
    const std::string& url() const { return url_; }
    // Copies the bytes to send as the POST body, exactly as given (no terminating zero is added);
    // null data or size 0 means an empty body. A GET sends no body.
    void setBody(const char* data, std::size_t size);
    const std::vector<char>& body() const { return body_; }
    // Extra header lines such as "Content-Type: application/json"; a line holding a line break
    // is not sent (one warning).
    void setHeaders(std::vector<std::string> headers) { headers_ = std::move(headers); }
    const std::vector<std::string>& headers() const { return headers_; }
    void setCallback(Callback callback) { callback_ = std::move(callback); }
    const Callback& callback() const { return callback_; }
    // A free label for the caller's own use; the client does not read it.
    void setTag(std::string tag) { tag_ = std::move(tag); }
    const std::string& tag() const { return tag_; }

    HttpRequest() = default;

protected:
    ~HttpRequest() override = default;

private:
    Kind kind_ = Kind::Get;
    std::string url_;
    std::vector<char> body_;
    std::vector<std::string> headers_;
    Callback callback_;
    std::string tag_;
};

}  // namespace eng
