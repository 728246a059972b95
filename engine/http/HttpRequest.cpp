// HTTP request construction.
#include "engine/http/HttpRequest.h"

namespace eng {

HttpRequest* HttpRequest::create() { return createAutoreleased<HttpRequest>(); }

void HttpRequest::setBody(const char* data, std::size_t size) {
    if (!data) size = 0;
    body_.assign(data, data + size);
}

}  // namespace eng
