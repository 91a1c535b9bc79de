/*
 * Implements the bootstrap settings record. The constructor and copy only move their arguments
 * into the fields. Equality, hash and the text form each walk all seventeen fields in declaration
 * order. Optional strings and nested records go through small local helpers that turn absence into
 * "null" in the text and 0 in the hash, and nested records are hashed by pointer identity to match
 * equality. Decoding and encoding go through the serializer instance that serializer() returns.
 */
#include "vornik/shared/common/data/BootstrapResponse.h"

#include <utility>

#include "vornik/shared/common/data/HashCode.h"
#include "vornik/shared/common/serialization/BootstrapResponseSerializer.h"
#include "vornik/DeploymentSettings.h"

namespace vornik::sdk::data {
namespace {

// An absent value prints as the word null, so it reads the same as a present string whose text is
// "null".
std::string text(const std::optional<std::string>& value) { return value ? *value : "null"; }

// Booleans print as lower-case true or false.
std::string text(bool value) { return value ? "true" : "false"; }

template <class Record>
std::string text(const std::shared_ptr<const Record>& record) {
  // A nested record prints through its own toString, and an empty pointer prints as null.
  return record ? record->toString() : "null";
}

// An absent string contributes 0, and a present one goes through textHash.
std::int32_t hashOf(const std::optional<std::string>& value) { return value ? textHash(*value) : 0; }

// Only the pointer is hashed, never the contents, which keeps the hash consistent with the
// identity comparison in operator==.
template <class Record>
std::int32_t hashOf(const std::shared_ptr<const Record>& record) {
  return identityHash(record.get());
}

}  // namespace

// Each argument is stored unchanged and nothing is validated, so a null captchaSettings or an
// empty requestId is kept as given.
BootstrapResponse::BootstrapResponse(std::int32_t statusCode, std::string requestId, bool disableSDKWatermark,
                                     std::optional<std::string> cnameDomain, std::vector<std::string> emailDomains,
                                     std::shared_ptr<const CaptchaSettings> captchaSettings,
                                     bool pkceRequiredForEmailMagicLinks, bool pkceRequiredForPasswordResets,
                                     bool pkceRequiredForOAuth, bool pkceRequiredForSso,
                                     std::optional<std::string> slugPattern, bool createOrganizationEnabled,
                                     bool dfpProtectedAuthEnabled,
                                     std::optional<DFPProtectedAuthMode> dfpProtectedAuthMode,
                                     std::shared_ptr<const PasswordConfig> passwordConfig,
                                     std::shared_ptr<const RBACPolicy> rbacPolicy, Vertical vertical)
    : statusCode_(statusCode),
      requestId_(std::move(requestId)),
      disableSDKWatermark_(disableSDKWatermark),
      cnameDomain_(std::move(cnameDomain)),
      emailDomains_(std::move(emailDomains)),
      captchaSettings_(std::move(captchaSettings)),
      pkceRequiredForEmailMagicLinks_(pkceRequiredForEmailMagicLinks),
      pkceRequiredForPasswordResets_(pkceRequiredForPasswordResets),
      pkceRequiredForOAuth_(pkceRequiredForOAuth),
      pkceRequiredForSso_(pkceRequiredForSso),
      slugPattern_(std::move(slugPattern)),
      createOrganizationEnabled_(createOrganizationEnabled),
      dfpProtectedAuthEnabled_(dfpProtectedAuthEnabled),
      dfpProtectedAuthMode_(dfpProtectedAuthMode),
      passwordConfig_(std::move(passwordConfig)),
      rbacPolicy_(std::move(rbacPolicy)),
      vertical_(vertical) {}

// Builds a fresh one-element vector on each call, so each record owns its own list.
std::vector<std::string> BootstrapResponse::defaultEmailDomains() { return {deployment::kEmailDomain}; }

// The current fields are not read at all: every value comes from the arguments, so a caller must
// pass each field it wants to keep.
BootstrapResponse BootstrapResponse::copy(
    std::int32_t statusCode, std::string requestId, bool disableSDKWatermark, std::optional<std::string> cnameDomain,
    std::vector<std::string> emailDomains, std::shared_ptr<const CaptchaSettings> captchaSettings,
    bool pkceRequiredForEmailMagicLinks, bool pkceRequiredForPasswordResets, bool pkceRequiredForOAuth,
    bool pkceRequiredForSso, std::optional<std::string> slugPattern, bool createOrganizationEnabled,
    bool dfpProtectedAuthEnabled, std::optional<DFPProtectedAuthMode> dfpProtectedAuthMode,
    std::shared_ptr<const PasswordConfig> passwordConfig, std::shared_ptr<const RBACPolicy> rbacPolicy,
    Vertical vertical) const {
  // Strings and vectors are moved, while the shared pointers keep pointing at the same nested
  // objects the caller passed.
  return BootstrapResponse(statusCode, std::move(requestId), disableSDKWatermark, std::move(cnameDomain),
                           std::move(emailDomains), std::move(captchaSettings), pkceRequiredForEmailMagicLinks,
                           pkceRequiredForPasswordResets, pkceRequiredForOAuth, pkceRequiredForSso,
                           std::move(slugPattern), createOrganizationEnabled, dfpProtectedAuthEnabled,
                           dfpProtectedAuthMode, std::move(passwordConfig), std::move(rbacPolicy), vertical);
}

// An absent mode compares unequal to OBSERVATION, even though consumers treat the two alike.
bool BootstrapResponse::operator==(const BootstrapResponse& other) const {
  // shared_ptr equality is pointer identity, as the nested plain records require.
  return statusCode_ == other.statusCode_ && requestId_ == other.requestId_ &&
         disableSDKWatermark_ == other.disableSDKWatermark_ && cnameDomain_ == other.cnameDomain_ &&
         emailDomains_ == other.emailDomains_ && captchaSettings_ == other.captchaSettings_ &&
         pkceRequiredForEmailMagicLinks_ == other.pkceRequiredForEmailMagicLinks_ &&
         pkceRequiredForPasswordResets_ == other.pkceRequiredForPasswordResets_ &&
         pkceRequiredForOAuth_ == other.pkceRequiredForOAuth_ && pkceRequiredForSso_ == other.pkceRequiredForSso_ &&
         slugPattern_ == other.slugPattern_ && createOrganizationEnabled_ == other.createOrganizationEnabled_ &&
         dfpProtectedAuthEnabled_ == other.dfpProtectedAuthEnabled_ &&
         dfpProtectedAuthMode_ == other.dfpProtectedAuthMode_ && passwordConfig_ == other.passwordConfig_ &&
         rbacPolicy_ == other.rbacPolicy_ && vertical_ == other.vertical_;
}

// The running value starts from statusCode itself, and each later field folds in through
// combineHash.
std::int32_t BootstrapResponse::hash() const {
  std::int32_t hash = statusCode_;
  hash = combineHash(hash, textHash(requestId_));
  hash = combineHash(hash, booleanHash(disableSDKWatermark_));
  hash = combineHash(hash, hashOf(cnameDomain_));
  // Each domain is hashed with textHash, and listHash combines the results.
  hash = combineHash(hash, listHash(emailDomains_, textHash));
  hash = combineHash(hash, hashOf(captchaSettings_));
  hash = combineHash(hash, booleanHash(pkceRequiredForEmailMagicLinks_));
  hash = combineHash(hash, booleanHash(pkceRequiredForPasswordResets_));
  hash = combineHash(hash, booleanHash(pkceRequiredForOAuth_));
  hash = combineHash(hash, booleanHash(pkceRequiredForSso_));
  hash = combineHash(hash, hashOf(slugPattern_));
  hash = combineHash(hash, booleanHash(createOrganizationEnabled_));
  hash = combineHash(hash, booleanHash(dfpProtectedAuthEnabled_));
  // An absent mode contributes 0 here instead of OBSERVATION's enum hash.
  hash = combineHash(hash, dfpProtectedAuthMode_ ? enumHash(*dfpProtectedAuthMode_) : 0);
  hash = combineHash(hash, hashOf(passwordConfig_));
  hash = combineHash(hash, hashOf(rbacPolicy_));
  hash = combineHash(hash, enumHash(vertical_));
  return hash;
}

std::string BootstrapResponse::toString() const {
  // The domains are joined with ", " inside brackets and without quotes. For example, {"a","b"}
  // gives [a, b] and an empty list gives [].
  std::string domains = "[";
  for (std::size_t i = 0; i < emailDomains_.size(); ++i) {
    if (i > 0) domains += ", ";
    domains += emailDomains_[i];
  }
  domains += "]";
  // Values are appended as they are, with no quoting or escaping; an absent optional prints as
  // null.
  return "BootstrapResponse(statusCode=" + std::to_string(statusCode_) + ", requestId=" + requestId_ +
         ", disableSDKWatermark=" + text(disableSDKWatermark_) + ", cnameDomain=" + text(cnameDomain_) +
         ", emailDomains=" + domains + ", captchaSettings=" + text(captchaSettings_) +
         ", pkceRequiredForEmailMagicLinks=" + text(pkceRequiredForEmailMagicLinks_) +
         ", pkceRequiredForPasswordResets=" + text(pkceRequiredForPasswordResets_) +
         ", pkceRequiredForOAuth=" + text(pkceRequiredForOAuth_) + ", pkceRequiredForSso=" +
         text(pkceRequiredForSso_) + ", slugPattern=" + text(slugPattern_) +
         ", createOrganizationEnabled=" + text(createOrganizationEnabled_) +
         ", dfpProtectedAuthEnabled=" + text(dfpProtectedAuthEnabled_) + ", dfpProtectedAuthMode=" +
         (dfpProtectedAuthMode_ ? std::string(name(*dfpProtectedAuthMode_)) : std::string("null")) +
         ", passwordConfig=" + text(passwordConfig_) + ", rbacPolicy=" + text(rbacPolicy_) +
         ", vertical=" + std::string(name(vertical_)) + ")";
}

// Returns the serializer's single instance, so the record itself carries no serializer state.
const serialization::Serializer<BootstrapResponse>& BootstrapResponse::serializer() {
  return serialization::BootstrapResponseSerializer::instance();
}

}  // namespace vornik::sdk::data
