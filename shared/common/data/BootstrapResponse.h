// The project-wide settings that the authentication API returns for a public token.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/data/CaptchaSettings.h"
#include "vornik/shared/common/data/DFPProtectedAuthMode.h"
#include "vornik/shared/common/data/MarkerInterfaces.h"
#include "vornik/shared/common/data/PasswordConfig.h"
#include "vornik/shared/common/data/RBACPolicy.h"
#include "vornik/shared/common/data/Vertical.h"

namespace vornik::sdk::serialization {
template <class T>
class Serializer;
}

namespace vornik::sdk::data {

/// Value record of seventeen fields. Equality compares every field in declaration order; the
/// nested `captchaSettings`, `passwordConfig` and `rbacPolicy` compare by identity (pointer), so
/// two records decoded separately from one JSON text are not equal. Immutable; any thread may read
/// it. Constructors store their arguments unchanged; `captchaSettings` should not be null.
class VORNIK_SDK_EXPORT BootstrapResponse final : public BasicResponse {
 public:
  /// The default arguments are the values that decoding uses for absent keys; the default
  /// `emailDomains` and `captchaSettings` are made new for every call.
  BootstrapResponse(std::int32_t statusCode, std::string requestId, bool disableSDKWatermark = true,
                    std::optional<std::string> cnameDomain = std::nullopt,
                    std::vector<std::string> emailDomains = defaultEmailDomains(),
                    std::shared_ptr<const CaptchaSettings> captchaSettings = std::make_shared<const CaptchaSettings>(),
                    bool pkceRequiredForEmailMagicLinks = false, bool pkceRequiredForPasswordResets = false,
                    bool pkceRequiredForOAuth = false, bool pkceRequiredForSso = false,
                    std::optional<std::string> slugPattern = std::nullopt, bool createOrganizationEnabled = false,
                    bool dfpProtectedAuthEnabled = false,
                    std::optional<DFPProtectedAuthMode> dfpProtectedAuthMode = DFPProtectedAuthMode::OBSERVATION,
                    std::shared_ptr<const PasswordConfig> passwordConfig = nullptr,
                    std::shared_ptr<const RBACPolicy> rbacPolicy = nullptr, Vertical vertical = Vertical::CONSUMER);

  /// The default of `emailDomains`: one element, the deployment's e-mail domain.
  static std::vector<std::string> defaultEmailDomains();

  std::int32_t statusCode() const override { return statusCode_; }
  const std::string& requestId() const override { return requestId_; }
  bool disableSDKWatermark() const { return disableSDKWatermark_; }
  const std::optional<std::string>& cnameDomain() const { return cnameDomain_; }
  const std::vector<std::string>& emailDomains() const { return emailDomains_; }
  const std::shared_ptr<const CaptchaSettings>& captchaSettings() const { return captchaSettings_; }
  bool pkceRequiredForEmailMagicLinks() const { return pkceRequiredForEmailMagicLinks_; }
  bool pkceRequiredForPasswordResets() const { return pkceRequiredForPasswordResets_; }
  bool pkceRequiredForOAuth() const { return pkceRequiredForOAuth_; }
  bool pkceRequiredForSso() const { return pkceRequiredForSso_; }
  const std::optional<std::string>& slugPattern() const { return slugPattern_; }
  bool createOrganizationEnabled() const { return createOrganizationEnabled_; }
  bool dfpProtectedAuthEnabled() const { return dfpProtectedAuthEnabled_; }
  /// Absent when the JSON held an explicit null; consumers treat absent as OBSERVATION.
  const std::optional<DFPProtectedAuthMode>& dfpProtectedAuthMode() const { return dfpProtectedAuthMode_; }
  const std::shared_ptr<const PasswordConfig>& passwordConfig() const { return passwordConfig_; }
  const std::shared_ptr<const RBACPolicy>& rbacPolicy() const { return rbacPolicy_; }
  Vertical vertical() const { return vertical_; }

  /// A new record from all seventeen values; nested objects are shared, not copied.
  BootstrapResponse copy(std::int32_t statusCode, std::string requestId, bool disableSDKWatermark,
                         std::optional<std::string> cnameDomain, std::vector<std::string> emailDomains,
                         std::shared_ptr<const CaptchaSettings> captchaSettings, bool pkceRequiredForEmailMagicLinks,
                         bool pkceRequiredForPasswordResets, bool pkceRequiredForOAuth, bool pkceRequiredForSso,
                         std::optional<std::string> slugPattern, bool createOrganizationEnabled,
                         bool dfpProtectedAuthEnabled, std::optional<DFPProtectedAuthMode> dfpProtectedAuthMode,
                         std::shared_ptr<const PasswordConfig> passwordConfig,
                         std::shared_ptr<const RBACPolicy> rbacPolicy, Vertical vertical) const;

  bool operator==(const BootstrapResponse& other) const;
  /// Field hashes combined in declaration order (running * 31 + next); identity hashes for the
  /// nested records, 0 for absent values.
  std::int32_t hash() const;
  /// "BootstrapResponse(statusCode=..., requestId=..., ..., vertical=...)": every field by name.
  std::string toString() const;

  /// Serial name "com.vornik.sdk.data.BootstrapResponse". Process-wide; never destroyed.
  static const serialization::Serializer<BootstrapResponse>& serializer();

 private:
  std::int32_t statusCode_;
  std::string requestId_;
  bool disableSDKWatermark_;
  std::optional<std::string> cnameDomain_;
  std::vector<std::string> emailDomains_;
  std::shared_ptr<const CaptchaSettings> captchaSettings_;
  bool pkceRequiredForEmailMagicLinks_;
  bool pkceRequiredForPasswordResets_;
  bool pkceRequiredForOAuth_;
  bool pkceRequiredForSso_;
  std::optional<std::string> slugPattern_;
  bool createOrganizationEnabled_;
  bool dfpProtectedAuthEnabled_;
  std::optional<DFPProtectedAuthMode> dfpProtectedAuthMode_;
  std::shared_ptr<const PasswordConfig> passwordConfig_;
  std::shared_ptr<const RBACPolicy> rbacPolicy_;
  Vertical vertical_;
};

}  // namespace vornik::sdk::data
