// The example host's session-refresh answer as its API client reads it: the {"data": ...}
// envelope holding a session token and an expiry in seconds since the epoch. Any text either
// decodes to an instant the clock holds or fails with a serialization error; what decodes is
// written again and reads back to the same answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "examples/SessionRefreshAnswer.h"
#include "vornik/shared/common/serialization/Json.h"
#include "vornik/shared/common/serialization/SerializationException.h"
#include "vornik/shared/common/serialization/VornikDataResponseSerializer.h"

using namespace vornik;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(bytes), size);
  const auto envelope = sdk::serialization::dataResponseSerializer(example::SessionRefreshAnswerSerializer::instance());
  const auto& json = sdk::serialization::Json::httpClient();
  try {
    const example::SessionRefreshAnswer answer = json.decodeFromString(envelope, text).data();
    if (answer.expiresAt < example::Clock::time_point()) std::abort();
    const std::string once = json.encodeToString(envelope, sdk::data::VornikDataResponse(answer));
    const example::SessionRefreshAnswer again = json.decodeFromString(envelope, once).data();
    if (again.sessionToken != answer.sessionToken || again.expiresAt != answer.expiresAt) std::abort();
  } catch (const sdk::serialization::SerializationException&) {
  }
  return 0;
}
