// The project's role-based access policy: roles with their permissions, resources with their actions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/data/InsertionOrderedMap.h"

namespace vornik::sdk::serialization {
template <class T>
class Serializer;
}

namespace vornik::sdk::data {

// The four records are plain records: held by `std::shared_ptr<const ...>`, compared by identity,
// with an identity hash and the default object text. Immutable; any number of threads may read
// them and ask the policy at once. Constructors store their arguments unchanged; list elements
// must not be null. Every JSON key is required; each serializer is process-wide.

/// What a role grants on one resource. An action "*" grants every action on `resourceId`.
class VORNIK_SDK_EXPORT RBACPermission final {
 public:
  RBACPermission(std::string resourceId, std::vector<std::string> actions);

  const std::string& resourceId() const { return resourceId_; }
  const std::vector<std::string>& actions() const { return actions_; }

  std::int32_t hash() const;
  std::string toString() const;

  /// Keys "resource_id", "actions". Serial name "com.vornik.sdk.data.RBACPermission".
  static const serialization::Serializer<std::shared_ptr<const RBACPermission>>& serializer();

 private:
  std::string resourceId_;
  std::vector<std::string> actions_;
};

/// A role and the permissions it grants.
class VORNIK_SDK_EXPORT RBACPolicyRole final {
 public:
  RBACPolicyRole(std::string roleId, std::string roleDescription,
                 std::vector<std::shared_ptr<const RBACPermission>> permissions);

  const std::string& roleId() const { return roleId_; }
  const std::string& roleDescription() const { return roleDescription_; }
  const std::vector<std::shared_ptr<const RBACPermission>>& permissions() const { return permissions_; }

  std::int32_t hash() const;
  std::string toString() const;

  /// Keys "role_id", "description", "permissions". Serial name "com.vornik.sdk.data.RBACPolicyRole".
  static const serialization::Serializer<std::shared_ptr<const RBACPolicyRole>>& serializer();

 private:
  std::string roleId_;
  std::string roleDescription_;
  std::vector<std::shared_ptr<const RBACPermission>> permissions_;
};

/// A resource and the actions that exist on it.
class VORNIK_SDK_EXPORT RBACPolicyResource final {
 public:
  RBACPolicyResource(std::string resourceId, std::string resourceDescription, std::vector<std::string> actions);

  const std::string& resourceId() const { return resourceId_; }
  const std::string& resourceDescription() const { return resourceDescription_; }
  const std::vector<std::string>& actions() const { return actions_; }

  std::int32_t hash() const;
  std::string toString() const;

  /// Keys "resource_id", "description", "actions". Serial name "com.vornik.sdk.data.RBACPolicyResource".
  static const serialization::Serializer<std::shared_ptr<const RBACPolicyResource>>& serializer();

 private:
  std::string resourceId_;
  std::string resourceDescription_;
  std::vector<std::string> actions_;
};

/// The policy. Ids and actions match as exact, case-sensitive texts; nothing checks the policy
/// for consistency. The questions never fail and never change the records.
class VORNIK_SDK_EXPORT RBACPolicy final {
 public:
  using RoleMap = InsertionOrderedMap<std::string, std::shared_ptr<const RBACPolicyRole>>;
  using ActionMap = InsertionOrderedMap<std::string, bool>;
  using PermissionTable = InsertionOrderedMap<std::string, ActionMap>;

  RBACPolicy(std::vector<std::shared_ptr<const RBACPolicyRole>> roles,
             std::vector<std::shared_ptr<const RBACPolicyResource>> resources);

  const std::vector<std::shared_ptr<const RBACPolicyRole>>& roles() const { return roles_; }
  const std::vector<std::shared_ptr<const RBACPolicyResource>>& resources() const { return resources_; }

  /// Role id to role, in order of first appearance; of two roles with one id the later wins.
  /// Built anew on every call.
  RoleMap rolesByID() const;

  /// True when a role of `memberRoles` (unknown ids skipped) holds a permission on `resourceId`
  /// whose actions list `action` or "*". The resources list plays no part.
  bool callerIsAuthorized(const std::vector<std::string>& memberRoles, std::string_view resourceId,
                          std::string_view action) const;

  /// For every listed resource (a later one with the same id replaces the earlier one's actions
  /// and keeps its place), every listed action with the answer of `callerIsAuthorized`.
  PermissionTable allPermissionsForCaller(const std::vector<std::string>& memberRoles) const;

  std::int32_t hash() const;
  std::string toString() const;

  /// Keys "roles", "resources". Serial name "com.vornik.sdk.data.RBACPolicy".
  static const serialization::Serializer<std::shared_ptr<const RBACPolicy>>& serializer();

 private:
  bool authorized(const RoleMap& roles, const std::vector<std::string>& memberRoles, std::string_view resourceId,
                  std::string_view action) const;

  std::vector<std::shared_ptr<const RBACPolicyRole>> roles_;
  std::vector<std::shared_ptr<const RBACPolicyResource>> resources_;
};

}  // namespace vornik::sdk::data
