/*
 * Implements the value operations of PersistedLegacySessionData: a hash over both fields, a text
 * form, and a JSON serializer that is built once and shared for the life of the process.
 */
#include "vornik/shared/common/migrations/PersistedLegacySessionData.h"

#include "vornik/platform/foundation/NoDestructor.h"
#include "vornik/shared/common/data/HashCode.h"
#include "vornik/shared/common/serialization/BuiltinSerializers.h"
#include "vornik/shared/common/serialization/RecordSerializer.h"

namespace vornik::sdk::migrations {

std::int32_t PersistedLegacySessionData::hash() const {
  // An absent session string counts as 0 in the combined hash.
  return data::combineHash(data::textHash(token_), sessionDataString_ ? data::textHash(*sessionDataString_) : 0);
}

std::string PersistedLegacySessionData::toString() const {
  // An absent value is shown as the word null.
  return "PersistedLegacySessionData(token=" + token_ +
         ", sessionDataString=" + sessionDataString_.value_or("null") + ")";
}

const serialization::Serializer<PersistedLegacySessionData>& PersistedLegacySessionData::serializer() {
  using namespace serialization;
  // Both keys are required. The nullable serializer lets "sessionDataString" be null, and null
  // reads back as an absent value.
  static const platform::NoDestructor serializer(recordSerializer<PersistedLegacySessionData>(
      "com.vornik.sdk.migrations.PersistedLegacySessionData",  //
      required("token", &PersistedLegacySessionData::token, StringSerializer::instance()),
      required("sessionDataString", &PersistedLegacySessionData::sessionDataString,
               NullableSerializer<std::string>(StringSerializer::instance()))));
  return *serializer;
}

}  // namespace vornik::sdk::migrations
