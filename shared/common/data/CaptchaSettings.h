// The project's CAPTCHA flag and reCAPTCHA Enterprise site key.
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

/// Plain record: held by `std::shared_ptr<const CaptchaSettings>` and compared by identity.
/// Immutable; any thread may read it. Serial name "com.vornik.sdk.data.CaptchaSettings".
class VORNIK_SDK_EXPORT CaptchaSettings final {
 public:
  explicit CaptchaSettings(bool enabled = false, std::string siteKey = {});

  bool enabled() const { return enabled_; }
  const std::string& siteKey() const { return siteKey_; }

  /// Identity hash and default object text.
  std::int32_t hash() const;
  std::string toString() const;

  /// Keys "enabled" (default false) and "siteKey" (default empty), both optional. Process-wide.
  static const serialization::Serializer<std::shared_ptr<const CaptchaSettings>>& serializer();

 private:
  bool enabled_;
  std::string siteKey_;
};

}  // namespace vornik::sdk::data
