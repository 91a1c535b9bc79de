/*
 * Holds the request's constructor and its body text helpers. setBodyText copies the text's bytes
 * into the body, and bodyText views the stored bytes without copying, so the view stays valid only
 * until the body changes.
 */
#include "vornik/platform/net/HttpRequest.h"

#include <utility>

namespace vornik::platform::net {

HttpRequest::HttpRequest(std::string method, std::string url, HttpHeaders headers, std::vector<std::uint8_t> body)
    : method(std::move(method)), url(std::move(url)), headers(std::move(headers)), body(std::move(body)) {}

void HttpRequest::setBodyText(std::string_view text) { body.assign(text.begin(), text.end()); }

std::string_view HttpRequest::bodyText() const { return {reinterpret_cast<const char*>(body.data()), body.size()}; }

}  // namespace vornik::platform::net
