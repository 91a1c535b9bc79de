// The stored list of migration records, read as the migration store reads it: the store's answer
// is the ids of a list that decodes, or nothing; it never crashes, and a decoded list is written
// back to a fixed point.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "vornik/shared/common/migrations/MigrationRecord.h"
#include "vornik/shared/common/serialization/BuiltinSerializers.h"
#include "vornik/shared/common/serialization/Json.h"
#include "vornik/shared/common/serialization/SerializationException.h"

using namespace vornik::sdk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static const auto serializer = serialization::listOf(migrations::MigrationRecord::serializer());
  const auto& json = serialization::Json::defaults();
  try {
    const auto records = json.decodeFromString(serializer, std::string_view(reinterpret_cast<const char*>(bytes), size));
    const std::string once = json.encodeToString(serializer, records);
    if (json.decodeFromString(serializer, once) != records) std::abort();
    if (json.encodeToString(serializer, json.decodeFromString(serializer, once)) != once) std::abort();
  } catch (const serialization::SerializationException&) {
  }
  return 0;
}
