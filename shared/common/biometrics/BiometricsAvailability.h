// Whether biometrics can be used, as a closed family of answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "vornik/shared/Export.h"

namespace vornik::sdk::serialization {
template <class T>
class Serializer;
}

namespace vornik::sdk::biometrics {

// The four single objects: each equal only to itself, text form its case name, hash the text hash
// of its serial name; written alone as the empty JSON object.
#define VORNIK_BIOMETRICS_SINGLE_OBJECT(Name)                                             \
  struct VORNIK_SDK_EXPORT Name final {                                                   \
    static constexpr const char kSerialName[] = "com.vornik.sdk.biometrics.BiometricsAvailability." #Name; \
    bool operator==(const Name&) const { return true; }                                   \
    std::int32_t hash() const;                                                            \
    std::string toString() const { return #Name; }                                       \
    static const serialization::Serializer<Name>& serializer();                           \
  };

/// Biometrics can be used and no registration is stored.
VORNIK_BIOMETRICS_SINGLE_OBJECT(Available)
/// Biometrics can be used and a registration id is stored.
VORNIK_BIOMETRICS_SINGLE_OBJECT(AlreadyRegistered)
/// Offered to the host; the core never answers it.
VORNIK_BIOMETRICS_SINGLE_OBJECT(RegistrationRevoked)
/// Offered to the host; the core never answers it.
VORNIK_BIOMETRICS_SINGLE_OBJECT(UserAuthenticationRequired)
#undef VORNIK_BIOMETRICS_SINGLE_OBJECT

/// Biometrics cannot be used. Value record; immutable.
class VORNIK_SDK_EXPORT Unavailable final {
 public:
  static constexpr const char kSerialName[] = "com.vornik.sdk.biometrics.BiometricsAvailability.Unavailable";

  explicit Unavailable(std::optional<std::string> reason = std::nullopt, std::optional<std::int32_t> code = std::nullopt);

  const std::optional<std::string>& reason() const { return reason_; }
  const std::optional<std::int32_t>& code() const { return code_; }

  Unavailable copy(std::optional<std::string> reason, std::optional<std::int32_t> code) const;
  bool operator==(const Unavailable& other) const = default;
  /// 31 * textHash(reason) (0 when absent) + code (0 when absent), wrapping in 32 bits.
  std::int32_t hash() const;
  /// "Unavailable(reason=<reason>, code=<code>)", each absent field shown as "null".
  std::string toString() const;

  /// "reason" required (null reads as absent; always written, null when absent), "code" optional
  /// (written only when present or when defaults are written). Process-wide; never destroyed.
  static const serialization::Serializer<Unavailable>& serializer();

 private:
  std::optional<std::string> reason_;
  std::optional<std::int32_t> code_;
};

/// The family. Serial name "com.vornik.sdk.biometrics.BiometricsAvailability".
using BiometricsAvailability =
    std::variant<Available, AlreadyRegistered, RegistrationRevoked, UserAuthenticationRequired, Unavailable>;

/// The family's serializer: each value as one JSON object that starts with "type" holding the
/// case's serial name, followed by the case's own fields. Process-wide; never destroyed.
VORNIK_SDK_EXPORT const serialization::Serializer<BiometricsAvailability>& biometricsAvailabilitySerializer();

/// The text form and hash of any member of the family.
VORNIK_SDK_EXPORT std::string toString(const BiometricsAvailability& value);
VORNIK_SDK_EXPORT std::int32_t hash(const BiometricsAvailability& value);

}  // namespace vornik::sdk::biometrics
