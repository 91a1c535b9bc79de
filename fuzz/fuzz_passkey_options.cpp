// The WebAuthn options text that the host hands to the passkey provider, read as the provider
// reads it (unknown keys skipped). What decodes is written back and must read back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vornik/shared/common/passkeys/PasskeysOptions.h"
#include "vornik/shared/common/serialization/Json.h"
#include "vornik/shared/common/serialization/SerializationException.h"
#include "vornik/shared/common/serialization/Serializer.h"

using namespace vornik::sdk;

namespace {

template <class Options>
void roundTrip(const serialization::Json& json, const std::string& text) {
  const auto& serializer = Options::serializer();
  try {
    const Options options = json.decodeFromString(serializer, text);
    (void)options.toString();
    (void)options.hash();
    if (json.decodeFromString(serializer, json.encodeToString(serializer, options)) != options) std::abort();
  } catch (const serialization::SerializationException&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(bytes), size);
  const serialization::Json reader{.ignoreUnknownKeys = true};
  roundTrip<passkeys::PasskeysRegisterResponse>(reader, text);
  roundTrip<passkeys::PasskeysAuthenticateResponse>(reader, text);
  return 0;
}
