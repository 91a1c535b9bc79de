// The JSON body editor of protected requests on arbitrary text: it rewrites an object or rejects
// the text with one of its two errors; its output is itself accepted and is a fixed point.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vornik/shared/common/dfp/JsonObjectEditor.h"

using vornik::sdk::dfp::detail::addJsonProperties;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const std::string once = addJsonProperties(text, {{"dfp_telemetry_id", "id"}, {"captcha_token", std::nullopt}});
    if (addJsonProperties(once, {}) != once) std::abort();
  } catch (const vornik::sdk::dfp::detail::JsonSyntaxError&) {
  } catch (const vornik::sdk::dfp::detail::JsonNotAnObject&) {
  }
  return 0;
}
