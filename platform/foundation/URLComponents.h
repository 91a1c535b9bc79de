// URL references (RFC 3986): checked, split into their parts, and rebuilt with query items added.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vornik/platform/Export.h"

namespace vornik::platform {

/// One item of a URL's query: "name=value", or "name" alone (no value).
struct URLQueryItem {
  std::string name;
  std::optional<std::string> value;
  bool operator==(const URLQueryItem&) const = default;
};

/// A URL reference split into scheme, authority, path, query and fragment, each kept as written
/// (percent-encoded). Value type; any thread may read an instance, one at a time may change it.
class VORNIK_PLATFORM_EXPORT URLComponents final {
 public:
  /// Splits `text`, or answers nothing when it is not a URL reference: a character outside those
  /// RFC 3986 allows (blanks, controls, bytes above 0x7E, '"', '<', '>', '\\', '^', '`', '{', '|',
  /// '}'), a '%' not followed by two hexadecimal digits, a scheme that does not start with a
  /// letter, a second '#', a port that is not a number of at most 65535. Never raises.
  static std::optional<URLComponents> parse(std::string_view text);

  const std::optional<std::string>& scheme() const { return scheme_; }
  /// The authority without its user information and port, as written ("[::1]" keeps brackets).
  std::optional<std::string> host() const;
  std::optional<std::uint16_t> port() const;
  const std::string& percentEncodedPath() const { return path_; }
  const std::optional<std::string>& percentEncodedQuery() const { return query_; }
  const std::optional<std::string>& percentEncodedFragment() const { return fragment_; }

  /// The query split at '&' and at the first '=' of each part, names and values percent-decoded
  /// ('+' stays '+'); nothing when the URL has no query. An item whose name or value does not
  /// decode to UTF-8 text is kept with that half absent: the name then reads as empty text.
  std::optional<std::vector<URLQueryItem>> queryItems() const;

  /// Appends "name=value" after the query already there, form-encoded: ASCII letters, digits and
  /// "-._~" stay, a blank becomes '+' in the value and "%20" in the name, every other byte of
  /// the UTF-8 text becomes '%' and two upper-case hexadecimal digits.
  void appendQueryItem(std::string_view name, std::string_view value);

  /// The reference rebuilt: scheme ":", "//" and the authority when there is one, the path, "?"
  /// and the query when there is one, "#" and the fragment when there is one.
  std::string string() const;

 private:
  URLComponents() = default;

  std::optional<std::string> scheme_;
  std::optional<std::string> authority_;
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

/// Percent-decodes `text`; nothing when an escape is malformed or the bytes are not UTF-8.
VORNIK_PLATFORM_EXPORT std::optional<std::string> percentDecode(std::string_view text);

}  // namespace vornik::platform
