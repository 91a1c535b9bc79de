// Turns the header lines of an HTTP answer, as libcurl hands them over, into header fields.
#pragma once

#include <string_view>
#include <vector>

#include "vornik/platform/Export.h"
#include "vornik/platform/net/HttpHeaders.h"

namespace vornik::platform::net {

/// Collects the header fields of one exchange from its header lines, one line per call. Lines
/// come from the server: anything is accepted and nothing fails.
/// - A status line ("HTTP/...") starts a new answer: fields of an earlier informational answer
///   are dropped, so the fields of the final answer remain.
/// - "Name: value" adds a field; the value loses surrounding spaces and tabs.
/// - A line starting with a space or tab continues the previous field's value (obsolete folding).
/// - Empty lines and lines without a name before a colon are ignored.
/// Trailer fields after a chunked body arrive as lines too and are added like the others.
/// Not thread-safe.
class VORNIK_PLATFORM_EXPORT HttpHeaderCollector {
 public:
  /// `line` may end with its CR LF.
  void addLine(std::string_view line);
  /// The fields collected so far, in order.
  const std::vector<HttpHeader>& fields() const { return fields_; }
  /// Hands the fields over; the collector is empty afterwards.
  HttpHeaders take();

 private:
  std::vector<HttpHeader> fields_;
};

}  // namespace vornik::platform::net
