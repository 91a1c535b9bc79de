// The serializer interface: one object per serialisable type, named by the type's serial name.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "vornik/shared/Export.h"

namespace vornik::sdk::serialization {

using JsonElement = nlohmann::ordered_json;

struct Json;

/// Reads and writes values of `T` as JSON elements under the settings of a `Json`. Serializers are
/// immutable, hold no per-call state and may be used from any thread at once; the process-wide
/// ones are created on first use and never destroyed, so references to them stay valid.
///
/// To declare the serializer of a record: derive from `Serializer<Record>`, write the fields
/// with `ObjectWriter` and read them with `ObjectReader` (ObjectCodec.h), which apply the settings
/// (unknown keys, coercion, defaults, explicit nulls) and raise the missing-field error.
template <class T>
class VORNIK_SDK_EXPORT Serializer {
 public:
  using Value = T;
  virtual ~Serializer() = default;

  /// The type's serial name, as decoding errors report it ("com.vornik.sdk.data.BootstrapResponse").
  virtual std::string_view serialName() const = 0;

  /// Writes `value`. Raises SerializationException only for values that cannot be written.
  virtual JsonElement encode(const T& value, const Json& json) const = 0;

  /// Reads a value. Raises MissingFieldException or JsonDecodingException on bad input; never
  /// anything else for any input.
  virtual T decode(const JsonElement& element, const Json& json) const = 0;

  /// True when `element` is an input that the coercion of input values replaces by a property's
  /// default, beyond null: for enums, a name that matches no entry. False elsewhere.
  virtual bool coercesToDefault(const JsonElement& /*element*/, const Json& /*json*/) const { return false; }
};

}  // namespace vornik::sdk::serialization
