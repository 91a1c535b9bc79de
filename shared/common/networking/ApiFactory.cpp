/*
 * Builds the URL path of an API request from an operation's pattern. Each "{name}" placeholder is
 * replaced by its path parameter, percent-encoded, and the call fails when a placeholder has no
 * parameter or a parameter is never used. ApiFactory holds the base URL and HTTP client that the
 * ApiCall objects it creates use.
 */
#include "vornik/shared/common/networking/ApiFactory.h"

#include <cctype>
#include <set>

#include "vornik/platform/foundation/Throwable.h"

namespace vornik::sdk::networking {

std::string encodeUrlPath(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // The cast to unsigned char keeps bytes above 127 valid for std::isalnum, which is undefined
    // for negative values other than EOF.
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high nibble, then the low one. A space (0x20) becomes "%20", and byte 0xC3 becomes
      // "%C3".
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

HttpRequestData buildApiRequest(const std::string& baseUrl, const ApiOperation& operation,
                                const PathParameters& pathParameters, RequestBody body) {
  std::string path;
  std::set<std::string, std::less<>> used;
  const std::string& pattern = operation.path;
  for (std::size_t i = 0; i < pattern.size();) {
    // Text outside braces, including a lone "}", is copied unchanged.
    if (pattern[i] != '{') {
      path += pattern[i++];
      continue;
    }
    const auto close = pattern.find('}', i);
    if (close == std::string::npos) {
      throw platform::InvalidArgumentException("Unclosed placeholder in API path: " + pattern);
    }
    // The name is everything between the braces, so "{}" looks up an empty name.
    const std::string_view name(pattern.data() + i + 1, close - i - 1);
    // The std::less<> comparator lets the map be searched with a string_view without building a
    // string.
    const auto value = pathParameters.find(name);
    if (value == pathParameters.end()) {
      throw platform::InvalidArgumentException("No value for the path parameter " + std::string(name));
    }
    path += encodeUrlPath(value->second);
    used.emplace(name);
    i = close + 1;
  }
  // Every used name is in the map, so equal sizes mean every parameter was used. A name repeated
  // in the pattern counts once: "a/{id}/b/{id}" with only "id" passes.
  if (used.size() != pathParameters.size()) {
    throw platform::InvalidArgumentException("A path parameter has no placeholder in " + pattern);
  }
  return HttpRequestData(operation.method, baseUrl + path, std::move(body), operation.markers);
}

ApiFactory::ApiFactory(std::string baseUrl, std::shared_ptr<const HttpClient> client)
    : baseUrl_(std::move(baseUrl)), client_(std::move(client)) {}

}  // namespace vornik::sdk::networking
