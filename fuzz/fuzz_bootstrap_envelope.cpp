// The bootstrap answer as the API client reads it: the {"data": ...} envelope of bootstrap settings
// under the client's JSON settings. Any text either decodes or fails with a serialization error;
// what decodes is written again and reads back to the same JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vornik/shared/common/data/BootstrapResponse.h"
#include "vornik/shared/common/serialization/Json.h"
#include "vornik/shared/common/serialization/SerializationException.h"
#include "vornik/shared/common/serialization/VornikDataResponseSerializer.h"

using namespace vornik::sdk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(bytes), size);
  const auto envelope = serialization::dataResponseSerializer(data::BootstrapResponse::serializer());
  const auto& json = serialization::Json::httpClient();
  try {
    const auto settings = json.decodeFromString(envelope, text).data();
    (void)settings.toString();
    (void)settings.hash();
    const std::string once = json.encodeToString(envelope, data::VornikDataResponse(settings));
    const std::string twice = json.encodeToString(envelope, json.decodeFromString(envelope, once));
    if (once != twice) std::abort();
  } catch (const serialization::SerializationException&) {
  }
  return 0;
}
