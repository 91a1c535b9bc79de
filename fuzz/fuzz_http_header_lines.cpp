// Header lines of an HTTP answer, as a server may send them (one line per '\n' of the input):
// never a crash, and every field has a name without colon or leading blank and a trimmed value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vornik/platform/net/HttpHeaderCollector.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  vornik::platform::net::HttpHeaderCollector collector;
  while (!input.empty()) {
    const auto end = input.find('\n');
    const std::size_t length = end == std::string_view::npos ? input.size() : end + 1;
    collector.addLine(input.substr(0, length));
    input.remove_prefix(length);
  }
  for (const auto& field : collector.fields()) {
    const std::string_view name = field.name;
    const std::string_view value = field.value;
    if (name.empty() || name.find(':') != std::string_view::npos || name.front() == ' ' || name.front() == '\t') {
      std::abort();
    }
    if (!value.empty() && (value.front() == ' ' || value.front() == '\t' || value.back() == ' ' || value.back() == '\t')) {
      std::abort();
    }
  }
  const auto headers = collector.take();
  (void)headers.get("Content-Type");
  (void)headers.getAll("Set-Cookie");
  return 0;
}
