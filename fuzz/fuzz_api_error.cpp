// The error body of a failed API answer, read as the interceptor and the host read it: under the
// API client's settings and under the default ones. What decodes is described and written back
// to a fixed point.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vornik/shared/common/data/VornikError.h"
#include "vornik/shared/common/serialization/Json.h"
#include "vornik/shared/common/serialization/SerializationException.h"
#include "vornik/shared/common/serialization/VornikAPIErrorSerializer.h"

using namespace vornik::sdk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(bytes), size);
  const auto& serializer = serialization::VornikAPIErrorSerializer::instance();
  for (const auto* json : {&serialization::Json::httpClient(), &serialization::Json::defaults()}) {
    try {
      const data::VornikAPIError error = json->decodeFromString(serializer, text);
      (void)error.richErrorDescription();
      (void)error.isUnrecoverableError();
      const std::string once = json->encodeToString(serializer, error);
      if (json->encodeToString(serializer, json->decodeFromString(serializer, once)) != once) std::abort();
    } catch (const serialization::SerializationException&) {
    }
  }
  return 0;
}
