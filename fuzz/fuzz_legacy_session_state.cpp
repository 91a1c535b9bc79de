// The session state left by the earlier cross-platform SDK, read as the legacy token reader reads
// it (unknown keys ignored, lenient primitives): the serializer decodes it or fails with
// SerializationException, never crashes, and what decodes is written back to a fixed point. The
// reader's own path, straight into wiped storage, answers the same token or nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "vornik/shared/common/data/ReactNativeSessionState.h"
#include "vornik/shared/common/serialization/Json.h"
#include "vornik/shared/common/serialization/SerializationException.h"

using namespace vornik::sdk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static const serialization::Json reader{.ignoreUnknownKeys = true, .isLenient = true};
  const auto& serializer = data::ReactNativeSessionState::serializer();
  std::optional<data::ReactNativeSessionState> decoded;
  try {
    decoded = reader.decodeFromString(serializer, std::string_view(reinterpret_cast<const char*>(bytes), size));
    const std::string once = reader.encodeToString(serializer, *decoded);
    if (!(reader.decodeFromString(serializer, once) == *decoded)) std::abort();
  } catch (const serialization::SerializationException&) {
  }
  const auto token = data::ReactNativeSessionState::readSessionToken({bytes, size});
  if (token.has_value() != decoded.has_value()) std::abort();
  if (token && std::string_view(reinterpret_cast<const char*>(token->data()), token->size()) != decoded->sessionToken()) {
    std::abort();
  }
  return 0;
}
