/*
 * Parses and rebuilds URL references, checking them against RFC 3986 character rules. parse takes
 * off the fragment at the first '#', then the query at the first '?', then a scheme, then an
 * authority after "//", and checks what is left as the path. Each part is stored still
 * percent-encoded. host() and port() split the stored authority again on each call. Query items
 * are decoded on demand through percentDecode, appendQueryItem form-encodes new items onto the
 * stored query, and string() joins the parts back in order.
 */
#include "vornik/platform/foundation/URLComponents.h"

#include <cctype>
#include <charconv>

#include "vornik/platform/foundation/PropertyListTree.h"

namespace vornik::platform {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }

int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  // Setting bit 0x20 folds 'A'-'F' to lower case, so 'F' gives 'f' - 'a' + 10 = 15; callers pass
  // only characters that isHex accepted.
  return (c | 0x20) - 'a' + 10;
}

// Whether every character of `part` is one RFC 3986 allows there: unreserved, a sub-delimiter,
// a well-formed escape, or one of `extra`.
bool isValidPart(std::string_view part, std::string_view extra) {
  for (std::size_t i = 0; i < part.size(); ++i) {
    const char c = part[i];
    if (c == '%') {
      // An escape needs two more characters. "%4" at the end of a part fails, while "%41" is
      // skipped whole so its digits are not checked again as plain characters.
      if (i + 2 >= part.size() || !isHex(part[i + 1]) || !isHex(part[i + 2])) return false;
      i += 2;
      continue;
    }
    if (isUnreserved(c) || isSubDelim(c) || extra.find(c) != std::string_view::npos) continue;
    return false;
  }
  return true;
}

bool isValidScheme(std::string_view scheme) {
  if (scheme.empty() || !isAlpha(scheme.front())) return false;
  for (const char c : scheme) {
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// Splits "userinfo@host:port" into host and port text; the port text may be empty.
struct AuthorityParts {
  std::string_view host;
  std::optional<std::string_view> port;
};

std::optional<AuthorityParts> splitAuthority(std::string_view authority) {
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    if (!isValidPart(authority.substr(0, at), ":")) return std::nullopt;
    authority.remove_prefix(at + 1);
  }
  AuthorityParts parts;
  std::string_view rest;
  // A bracketed host such as "[::1]" keeps its brackets and may hold colons; after ']' only
  // nothing or ":port" may follow.
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    parts.host = authority.substr(0, close + 1);
    if (!isValidPart(parts.host.substr(1, parts.host.size() - 2), ":")) return std::nullopt;
    rest = authority.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return std::nullopt;
  } else {
    // An unbracketed host ends at the first colon, so no colon can appear inside it.
    const auto colon = authority.find(':');
    parts.host = authority.substr(0, colon);
    if (!isValidPart(parts.host, "")) return std::nullopt;
    if (colon != std::string_view::npos) rest = authority.substr(colon);
  }
  if (!rest.empty()) {
    // The port text drops the leading ':'. "host:" leaves it empty, which is accepted here and
    // later read as no port.
    parts.port = rest.substr(1);
    for (const char c : *parts.port) {
      if (!isDigit(c)) return std::nullopt;
    }
    // More than five digits is refused before conversion, so the unsigned value cannot overflow;
    // "99999" converts and then fails the 65535 test.
    if (parts.port->size() > 5) return std::nullopt;
    unsigned value = 0;
    std::from_chars(parts.port->data(), parts.port->data() + parts.port->size(), value);
    if (value > 65535) return std::nullopt;
  }
  return parts;
}

// Form-encodes `text`: unreserved characters stay, a blank becomes '+' only when blankAsPlus is
// set, and every other byte becomes '%' and two upper-case hex digits, so 'é' (bytes C3 A9)
// becomes "%C3%A9".
void appendEncoded(std::string& out, std::string_view text, bool blankAsPlus) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : text) {
    if (isUnreserved(c)) {
      out += c;
    } else if (c == ' ' && blankAsPlus) {
      out += '+';
    } else {
      // The unsigned cast keeps bytes above 0x7F from being shifted as negative values.
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
}

}  // namespace

std::optional<std::string> percentDecode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded += text[i];
      continue;
    }
    if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return std::nullopt;
    // "%41" gives 4 * 16 + 1 = 65. Bytes are appended raw and checked as UTF-8 only once all are
    // joined, since one character may span several escapes.
    decoded += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
    i += 2;
  }
  if (!detail::isValidUtf8(decoded)) return std::nullopt;
  return decoded;
}

std::optional<URLComponents> URLComponents::parse(std::string_view text) {
  URLComponents url;
  std::string_view rest = text;
  // The fragment is cut off first, at the first '#', so any later '#' lands inside the fragment
  // and fails its check.
  if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
    const auto fragment = rest.substr(hash + 1);
    if (!isValidPart(fragment, ":@/?")) return std::nullopt;
    url.fragment_ = std::string(fragment);
    rest = rest.substr(0, hash);
  }
  // The query is split only after the fragment is gone, so a '?' inside the fragment stays part of
  // it.
  if (const auto question = rest.find('?'); question != std::string_view::npos) {
    const auto query = rest.substr(question + 1);
    if (!isValidPart(query, ":@/?")) return std::nullopt;
    url.query_ = std::string(query);
    rest = rest.substr(0, question);
  }
  // A colon before the first slash ends the scheme; a relative reference has none there.
  if (const auto colon = rest.find(':'); colon != std::string_view::npos && colon < rest.find('/')) {
    const auto scheme = rest.substr(0, colon);
    if (!isValidScheme(scheme)) return std::nullopt;
    url.scheme_ = std::string(scheme);
    rest.remove_prefix(colon + 1);
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    const auto authority = rest.substr(0, slash);
    // The authority is checked here and stored as written, so host() and port() can split it again
    // later without a failure case.
    if (!splitAuthority(authority)) return std::nullopt;
    url.authority_ = std::string(authority);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  if (!isValidPart(rest, ":@/")) return std::nullopt;
  url.path_ = std::string(rest);
  return url;
}

std::optional<std::string> URLComponents::host() const {
  if (!authority_) return std::nullopt;
  // The dereference relies on authority_ holding only text that splitAuthority accepted during
  // parse.
  return std::string(splitAuthority(*authority_)->host);
}

std::optional<std::uint16_t> URLComponents::port() const {
  if (!authority_) return std::nullopt;
  const auto port = splitAuthority(*authority_)->port;
  // An empty port text, as in "host:", reads as no port.
  if (!port || port->empty()) return std::nullopt;
  unsigned value = 0;
  std::from_chars(port->data(), port->data() + port->size(), value);
  return static_cast<std::uint16_t>(value);
}

std::optional<std::vector<URLQueryItem>> URLComponents::queryItems() const {
  if (!query_) return std::nullopt;
  std::vector<URLQueryItem> items;
  if (query_->empty()) return items;
  std::string_view rest = *query_;
  while (true) {
    const auto amp = rest.find('&');
    const auto part = rest.substr(0, amp);
    URLQueryItem item;
    const auto equals = part.find('=');
    // A name that fails to decode becomes empty text, while a value that fails stays absent; a
    // part without '=' has no value at all.
    item.name = percentDecode(part.substr(0, equals)).value_or("");
    if (equals != std::string_view::npos) item.value = percentDecode(part.substr(equals + 1));
    items.push_back(std::move(item));
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return items;
}

void URLComponents::appendQueryItem(std::string_view name, std::string_view value) {
  // value_or copies the current query, or "" when there is none, before emplace replaces it. An
  // existing query therefore survives, and an absent one becomes present.
  std::string& query = query_.emplace(query_.value_or(""));
  if (!query.empty()) query += '&';
  appendEncoded(query, name, false);
  query += '=';
  // Only the value turns blanks into '+'; in the name a blank becomes "%20".
  appendEncoded(query, value, true);
}

std::string URLComponents::string() const {
  std::string text;
  // The parts are joined with the delimiters parse removed, so text that parse accepted rebuilds
  // unchanged.
  if (scheme_) text += *scheme_ + ":";
  if (authority_) text += "//" + *authority_;
  text += path_;
  if (query_) text += "?" + *query_;
  if (fragment_) text += "#" + *fragment_;
  return text;
}

}  // namespace vornik::platform
