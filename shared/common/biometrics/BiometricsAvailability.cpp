/*
 * Gives the biometrics availability family its hashes, text forms and serializers. The four
 * field-less cases share one macro: it hashes their serial name and serves a record serializer
 * with no fields. Unavailable hashes and prints its two optional fields. The family serializer is
 * built once from the five case serializers, which are process-wide statics themselves. toString
 * and hash pass the variant to whichever case it holds.
 */
#include "vornik/shared/common/biometrics/BiometricsAvailability.h"

#include <array>
#include <string_view>
#include <utility>

#include "vornik/shared/common/data/HashCode.h"
#include "vornik/shared/common/serialization/BuiltinSerializers.h"
#include "vornik/shared/common/serialization/ClosedFamilySerializer.h"
#include "vornik/shared/common/serialization/RecordSerializer.h"
#include "vornik/platform/foundation/NoDestructor.h"

namespace vornik::sdk::biometrics {
namespace {

template <class Case>
const serialization::Serializer<Case>& singleObjectSerializer() {
  // A case without fields: the empty object.
  static const platform::NoDestructor serializer(serialization::recordSerializer<Case>(Case::kSerialName));
  return *serializer;
}

}  // namespace

// Defines hash and serializer for one field-less case. Each expansion gets its own static
// serializer because singleObjectSerializer is instantiated once per Case.
#define VORNIK_BIOMETRICS_SINGLE_OBJECT_MEMBERS(Name)                                                    \
  std::int32_t Name::hash() const { return data::textHash(kSerialName); }                                \
  const serialization::Serializer<Name>& Name::serializer() { return singleObjectSerializer<Name>(); }
VORNIK_BIOMETRICS_SINGLE_OBJECT_MEMBERS(Available)
VORNIK_BIOMETRICS_SINGLE_OBJECT_MEMBERS(AlreadyRegistered)
VORNIK_BIOMETRICS_SINGLE_OBJECT_MEMBERS(RegistrationRevoked)
VORNIK_BIOMETRICS_SINGLE_OBJECT_MEMBERS(UserAuthenticationRequired)
#undef VORNIK_BIOMETRICS_SINGLE_OBJECT_MEMBERS

Unavailable::Unavailable(std::optional<std::string> reason, std::optional<std::int32_t> code)
    : reason_(std::move(reason)), code_(code) {}

Unavailable Unavailable::copy(std::optional<std::string> reason, std::optional<std::int32_t> code) const {
  return Unavailable(std::move(reason), code);
}

std::int32_t Unavailable::hash() const {
  // An absent field counts as 0, so Unavailable() hashes to 0. For ("r", -7) the test expects 31 *
  // 114 - 7.
  return data::combineHash(reason_ ? data::textHash(*reason_) : 0, code_.value_or(0));
}

std::string Unavailable::toString() const {
  // Absent fields print as "null", so Unavailable() gives "Unavailable(reason=null, code=null)".
  return "Unavailable(reason=" + reason_.value_or("null") + ", code=" + (code_ ? std::to_string(*code_) : "null") +
         ")";
}

const serialization::Serializer<Unavailable>& Unavailable::serializer() {
  using namespace serialization;
  // "reason" is required but may be null; "code" may be left out.
  static const platform::NoDestructor serializer(recordSerializer<Unavailable>(
      Unavailable::kSerialName,
      required("reason", &Unavailable::reason, NullableSerializer<std::string>(StringSerializer::instance())),
      nullable("code", &Unavailable::code, Int32Serializer::instance())));
  return *serializer;
}

const serialization::Serializer<BiometricsAvailability>& biometricsAvailabilitySerializer() {
  // Allocated and never freed, so the reference stays valid through static destruction. The case
  // serializers passed in are built on their first call, before this constructor runs.
  static const auto* const serializer =
      new serialization::ClosedFamilySerializer<Available, AlreadyRegistered, RegistrationRevoked,
                                                UserAuthenticationRequired, Unavailable>(
          "com.vornik.sdk.biometrics.BiometricsAvailability", Available::serializer(), AlreadyRegistered::serializer(),
          RegistrationRevoked::serializer(), UserAuthenticationRequired::serializer(), Unavailable::serializer());
  return *serializer;
}

std::string toString(const BiometricsAvailability& value) {
  return std::visit([](const auto& member) { return member.toString(); }, value);
}

std::int32_t hash(const BiometricsAvailability& value) {
  return std::visit([](const auto& member) { return member.hash(); }, value);
}

}  // namespace vornik::sdk::biometrics
