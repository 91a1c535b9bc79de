#include "vornik/shared/common/biometrics/BiometricsAvailability.h"

#include <array>
#include <string_view>
#include <utility>

#include "vornik/shared/common/data/HashCode.h"
#include "vornik/shared/common/serialization/BuiltinSerializers.h"
#include "vornik/shared/common/serialization/ClosedFamilySerializer.h"
#include "vornik/shared/common/serialization/ObjectCodec.h"

namespace vornik::sdk::biometrics {
namespace {

using serialization::Json;
using serialization::JsonElement;
using serialization::ObjectReader;
using serialization::ObjectWriter;

// A case without fields: the empty object.
template <class Case>
class SingleObjectSerializer final : public serialization::Serializer<Case> {
 public:
  std::string_view serialName() const override { return Case::kSerialName; }
  JsonElement encode(const Case&, const Json& json) const override { return ObjectWriter(json).finish(); }
  Case decode(const JsonElement& element, const Json& json) const override {
    ObjectReader(element, json, serialName(), {}).finish();
    return Case{};
  }
};

class UnavailableSerializer final : public serialization::Serializer<Unavailable> {
 public:
  std::string_view serialName() const override { return Unavailable::kSerialName; }
  JsonElement encode(const Unavailable& value, const Json& json) const override {
    const serialization::NullableSerializer<std::string> reason(serialization::StringSerializer::instance());
    ObjectWriter out(json);
    out.required("reason", reason, value.reason());
    out.nullable("code", serialization::Int32Serializer::instance(), value.code(), !value.code());
    return std::move(out).finish();
  }
  Unavailable decode(const JsonElement& element, const Json& json) const override {
    static constexpr std::array<std::string_view, 2> kKeys = {"reason", "code"};
    const serialization::NullableSerializer<std::string> reasonSerializer(serialization::StringSerializer::instance());
    ObjectReader in(element, json, serialName(), kKeys);
    auto reason = in.required("reason", reasonSerializer);
    auto code = in.nullable<std::int32_t>("code", serialization::Int32Serializer::instance(), std::nullopt);
    in.finish();
    return Unavailable(reason ? std::move(*reason) : std::nullopt, code);
  }
};

template <class Case>
const serialization::Serializer<Case>& singleObjectSerializer() {
  static const auto* const serializer = new SingleObjectSerializer<Case>();
  return *serializer;
}

}  // namespace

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
  return data::combineHash(reason_ ? data::textHash(*reason_) : 0, code_.value_or(0));
}

std::string Unavailable::toString() const {
  return "Unavailable(reason=" + reason_.value_or("null") + ", code=" + (code_ ? std::to_string(*code_) : "null") +
         ")";
}

const serialization::Serializer<Unavailable>& Unavailable::serializer() {
  static const auto* const serializer = new UnavailableSerializer();
  return *serializer;
}

const serialization::Serializer<BiometricsAvailability>& biometricsAvailabilitySerializer() {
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
