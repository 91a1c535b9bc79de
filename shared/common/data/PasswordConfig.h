// The project's two password-policy numbers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vornik/shared/Export.h"

namespace vornik::sdk::serialization {
template <class T>
class Serializer;
}

namespace vornik::sdk::data {

/// Plain record: held by `std::shared_ptr<const PasswordConfig>` and compared by identity.
/// Immutable; any thread may read it. Serial name "com.vornik.sdk.data.PasswordConfig".
class VORNIK_SDK_EXPORT PasswordConfig final {
 public:
  PasswordConfig(std::int32_t ludsComplexity, std::int32_t ludsMinimumCount);

  std::int32_t ludsComplexity() const { return ludsComplexity_; }
  std::int32_t ludsMinimumCount() const { return ludsMinimumCount_; }

  /// Identity hash and default object text.
  std::int32_t hash() const;
  std::string toString() const;

  /// Keys "luds_complexity" and "luds_minimum_count", both required. Process-wide.
  static const serialization::Serializer<std::shared_ptr<const PasswordConfig>>& serializer();

 private:
  std::int32_t ludsComplexity_;
  std::int32_t ludsMinimumCount_;
};

}  // namespace vornik::sdk::data
