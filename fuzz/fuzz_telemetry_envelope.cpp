// The reference telemetry service's envelope reader on arbitrary bytes: an envelope opens only
// with a consistent layout, and the record walker accepts only records that end with the end marker.
//
// Input: one byte choosing the reader (even: the record walker, odd: the envelope reader), then the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "vornik/testing/ReferenceTelemetryService.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::vector<std::uint8_t> bytes(data + 1, data + size);
  std::string error;
  if (data[0] % 2 == 0) {
    const auto fields = vornik::testing::readTelemetryRecord(bytes, &error);
    if (!fields && error.empty()) std::abort();
    if (fields) {
      std::size_t length = 4;  // end marker
      for (const auto& field : *fields) length += 4 + field.name.size() + field.value.size();
      if (length != bytes.size()) std::abort();
    }
  } else {
    const auto envelope = vornik::testing::openTelemetryEnvelope(bytes, &error);
    if (!envelope && error.empty()) std::abort();
    if (envelope && (80 + envelope->plaintext.size() != bytes.size() || envelope->padding < 1 || envelope->padding > 16)) {
      std::abort();
    }
  }
  return 0;
}
