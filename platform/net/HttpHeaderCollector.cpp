/*
 * Parses header lines one at a time into an ordered field list, which take() moves into an
 * HttpHeaders. Each line, once its CR and LF are stripped, does one of three things: a status line
 * resets the list, a line with a leading blank extends the last value, and any other line adds a
 * field split at its first colon. Lines that fit none of these are dropped.
 */
#include "vornik/platform/net/HttpHeaderCollector.h"

#include <string>
#include <utility>

namespace vornik::platform::net {

namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

void HttpHeaderCollector::addLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.empty()) return;
  if (line.starts_with("HTTP/")) {
    fields_.clear();
  } else if (line.front() == ' ' || line.front() == '\t') {
    if (!fields_.empty()) {
      const std::string_view more = trimmed(line);
      std::string& value = fields_.back().value;
      if (!more.empty()) {
        if (!value.empty()) value += ' ';
        value += more;
      }
    }
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
    fields_.emplace_back(std::string(line.substr(0, colon)), std::string(trimmed(line.substr(colon + 1))));
  }
}

HttpHeaders HttpHeaderCollector::take() {
  HttpHeaders headers(std::move(fields_));
  // A moved-from vector is valid but unspecified; clearing it guarantees that the collector is
  // empty and can be reused.
  fields_.clear();
  return headers;
}

}  // namespace vornik::platform::net
