// The session state left by the earlier cross-platform SDK, read as the legacy token reader reads
// it (unknown keys ignored, lenient primitives): it decodes or fails with SerializationException,
// never crashes, and what decodes is written back to a fixed point.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vornik/shared/common/data/ReactNativeSessionState.h"
#include "vornik/shared/common/serialization/Json.h"
#include "vornik/shared/common/serialization/SerializationException.h"

using namespace vornik::sdk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static const serialization::Json reader{.ignoreUnknownKeys = true, .isLenient = true};
  const auto& serializer = data::ReactNativeSessionState::serializer();
  try {
    const auto state = reader.decodeFromString(serializer, std::string_view(reinterpret_cast<const char*>(bytes), size));
    const std::string once = reader.encodeToString(serializer, state);
    if (!(reader.decodeFromString(serializer, once) == state)) std::abort();
  } catch (const serialization::SerializationException&) {
  }
  return 0;
}
