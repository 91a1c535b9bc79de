// Content-Type values as servers send them: the check never crashes, ignores parameters and case.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vornik/shared/common/networking/HttpClient.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vornik::sdk::networking::contentTypeMatches;
  const std::string value(reinterpret_cast<const char*>(data), size);
  const bool json = contentTypeMatches(value, "application/json");

  // Parameters do not count: the type before the first ';' decides.
  const std::string type = value.substr(0, value.find(';'));
  if (contentTypeMatches(type + "; charset=UTF-8", "application/json") != json) std::abort();

  // Neither does the case of ASCII letters.
  std::string upper = value;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (contentTypeMatches(upper, "application/json") != json) std::abort();
  return 0;
}
