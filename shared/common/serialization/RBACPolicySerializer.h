// Serializers of the access-policy records. Every key is required and always written, in table
// order; an explicit null fails decoding like a missing key's type would.
#pragma once

#include <memory>
#include <string_view>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/data/RBACPolicy.h"
#include "vornik/shared/common/serialization/Serializer.h"

namespace vornik::sdk::serialization {

/// "roles", "resources".
class VORNIK_SDK_EXPORT RBACPolicySerializer final : public Serializer<std::shared_ptr<const data::RBACPolicy>> {
 public:
  // Returns a shared instance by reference; its serial name matches the field table built by
  // RBACPolicy::serializer.
  static const RBACPolicySerializer& instance();
  // Must equal the serial name in RBACPolicy's field table, so decoding errors name the same type
  // whichever serializer reads the record.
  std::string_view serialName() const override { return "com.vornik.sdk.data.RBACPolicy"; }
  // Writes "roles" and then "resources", always both, whatever the Json settings say about
  // encoding defaults.
  JsonElement encode(const std::shared_ptr<const data::RBACPolicy>& value, const Json& json) const override;
  // Raises MissingFieldException for an absent key and JsonDecodingException for a bad value,
  // including an explicit null.
  std::shared_ptr<const data::RBACPolicy> decode(const JsonElement& element, const Json& json) const override;
};

/// "role_id", "description", "permissions".
class VORNIK_SDK_EXPORT RBACPolicyRoleSerializer final
    : public Serializer<std::shared_ptr<const data::RBACPolicyRole>> {
 public:
  // Shared instance for role records; the "permissions" key nests permission records.
  static const RBACPolicyRoleSerializer& instance();
  std::string_view serialName() const override { return "com.vornik.sdk.data.RBACPolicyRole"; }
  // Writes "role_id", "description" and "permissions" in that order.
  JsonElement encode(const std::shared_ptr<const data::RBACPolicyRole>& value, const Json& json) const override;
  std::shared_ptr<const data::RBACPolicyRole> decode(const JsonElement& element, const Json& json) const override;
};

/// "resource_id", "actions".
class VORNIK_SDK_EXPORT RBACPermissionSerializer final
    : public Serializer<std::shared_ptr<const data::RBACPermission>> {
 public:
  // Shared instance for the permission records nested under a role's "permissions".
  static const RBACPermissionSerializer& instance();
  std::string_view serialName() const override { return "com.vornik.sdk.data.RBACPermission"; }
  JsonElement encode(const std::shared_ptr<const data::RBACPermission>& value, const Json& json) const override;
  // Both keys are required; decoding fails the same way as for the policy.
  std::shared_ptr<const data::RBACPermission> decode(const JsonElement& element, const Json& json) const override;
};

/// "resource_id", "description", "actions".
class VORNIK_SDK_EXPORT RBACPolicyResourceSerializer final
    : public Serializer<std::shared_ptr<const data::RBACPolicyResource>> {
 public:
  // Shared instance for resource records, the elements of a policy's "resources".
  static const RBACPolicyResourceSerializer& instance();
  std::string_view serialName() const override { return "com.vornik.sdk.data.RBACPolicyResource"; }
  JsonElement encode(const std::shared_ptr<const data::RBACPolicyResource>& value, const Json& json) const override;
  // An explicit null under any of the three keys fails decoding, just as a value of the wrong type
  // would.
  std::shared_ptr<const data::RBACPolicyResource> decode(const JsonElement& element, const Json& json) const override;
};

}  // namespace vornik::sdk::serialization
