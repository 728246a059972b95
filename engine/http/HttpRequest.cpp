// HTTP request construction.
#include "engine/http/HttpRequest.h"
#include "engine/http/HttpResponse.h"

namespace eng {

HttpRequest* HttpRequest::create() { return createAutoreleased<HttpRequest>(); }

HttpResponse* HttpResponse::create(HttpRequest* request, bool succeeded, long status, std::vector<char> body,
                                   std::string error) {
    return createAutoreleased<HttpResponse>(request, succeeded, status, std::move(body), std::move(error));
}

bool HttpResponse::init(HttpRequest* request, bool succeeded, long status, std::vector<char> body, std::string error) {
    // The client's pending entry is already gone by now, so a callback that retains the response
    // keeps the request alive through this reference.
    request_ = RefPtr<HttpRequest>(request);
    succeeded_ = succeeded;
    status_ = status;
    body_ = std::move(body);
    error_ = std::move(error);
    return true;
}

void HttpRequest::setBody(const char* data, std::size_t size) {
    // A null pointer with size 5 becomes an empty range, not a five-byte read from null.
    if (!data) size = 0;
    // Replaces any earlier body; `data` must not point into body_ itself.
    body_.assign(data, data + size);
}

}  // namespace eng
