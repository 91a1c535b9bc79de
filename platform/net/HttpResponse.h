// What the HTTP engine received: the final status, the header fields and the body.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "vornik/platform/Export.h"
#include "vornik/platform/net/HttpHeaders.h"

namespace vornik::platform::net {

/// The final answer to one request (informational 1xx answers are skipped). Any status, 4xx and
/// 5xx included, is an answer, not a failure.
struct VORNIK_PLATFORM_EXPORT HttpResponse {
  HttpResponse() = default;
  HttpResponse(int status, HttpHeaders headers, std::vector<std::uint8_t> body)
      : status(status), headers(std::move(headers)), body(std::move(body)) {}

  /// The body's bytes seen as text (not checked for UTF-8).
  std::string_view bodyText() const {
    return {reinterpret_cast<const char*>(body.data()), body.size()};
  }

  int status = 0;
  /// Header fields of the final answer in the order received, names as the server wrote them.
  HttpHeaders headers;
  /// The body as received (no content decoding is requested, so none is applied).
  std::vector<std::uint8_t> body;

  friend bool operator==(const HttpResponse&, const HttpResponse&) = default;
};

}  // namespace vornik::platform::net
