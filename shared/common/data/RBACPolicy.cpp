/*
 * Implements the access-policy records and the two questions asked of RBACPolicy. Each record
 * takes its hash and text from its address and its serializer from the matching process-wide
 * instance. Both questions go through authorized with a RoleMap from rolesByID. callerIsAuthorized
 * builds one map per call, while allPermissionsForCaller builds one and reuses it for every
 * resource and action. authorized walks the member roles in order and returns on the first
 * permission that matches.
 */
#include "vornik/shared/common/data/RBACPolicy.h"

#include <algorithm>
#include <utility>

#include "vornik/shared/common/data/HashCode.h"
#include "vornik/shared/common/serialization/RBACPolicySerializer.h"

namespace vornik::sdk::data {
namespace {

// Exact, case-sensitive linear search. An empty list never matches.
bool lists(const std::vector<std::string>& actions, std::string_view action) {
  return std::find(actions.begin(), actions.end(), action) != actions.end();
}

}  // namespace

RBACPermission::RBACPermission(std::string resourceId, std::vector<std::string> actions)
    : resourceId_(std::move(resourceId)), actions_(std::move(actions)) {}

std::int32_t RBACPermission::hash() const { return identityHash(this); }

std::string RBACPermission::toString() const { return objectText("com.vornik.sdk.data.RBACPermission", this); }

const serialization::Serializer<std::shared_ptr<const RBACPermission>>& RBACPermission::serializer() {
  return serialization::RBACPermissionSerializer::instance();
}

RBACPolicyRole::RBACPolicyRole(std::string roleId, std::string roleDescription,
                               std::vector<std::shared_ptr<const RBACPermission>> permissions)
    : roleId_(std::move(roleId)), roleDescription_(std::move(roleDescription)), permissions_(std::move(permissions)) {}

std::int32_t RBACPolicyRole::hash() const { return identityHash(this); }

std::string RBACPolicyRole::toString() const { return objectText("com.vornik.sdk.data.RBACPolicyRole", this); }

const serialization::Serializer<std::shared_ptr<const RBACPolicyRole>>& RBACPolicyRole::serializer() {
  return serialization::RBACPolicyRoleSerializer::instance();
}

RBACPolicyResource::RBACPolicyResource(std::string resourceId, std::string resourceDescription,
                                       std::vector<std::string> actions)
    : resourceId_(std::move(resourceId)),
      resourceDescription_(std::move(resourceDescription)),
      actions_(std::move(actions)) {}

std::int32_t RBACPolicyResource::hash() const { return identityHash(this); }

std::string RBACPolicyResource::toString() const {
  return objectText("com.vornik.sdk.data.RBACPolicyResource", this);
}

const serialization::Serializer<std::shared_ptr<const RBACPolicyResource>>& RBACPolicyResource::serializer() {
  return serialization::RBACPolicyResourceSerializer::instance();
}

RBACPolicy::RBACPolicy(std::vector<std::shared_ptr<const RBACPolicyRole>> roles,
                       std::vector<std::shared_ptr<const RBACPolicyResource>> resources)
    : roles_(std::move(roles)), resources_(std::move(resources)) {}

RBACPolicy::RoleMap RBACPolicy::rolesByID() const {
  RoleMap map;
  // put keeps a key's first place but replaces its value. Of two roles named "dup", the map
  // therefore holds the later one, at the position of the earlier one.
  for (const auto& role : roles_) map.put(role->roleId(), role);
  return map;
}

bool RBACPolicy::callerIsAuthorized(const std::vector<std::string>& memberRoles, std::string_view resourceId,
                                    std::string_view action) const {
  // A new map is built on every call, so repeated questions pay for it each time.
  return authorized(rolesByID(), memberRoles, resourceId, action);
}

// The role map is built once per question rather than once per member role id: the answers are
// the same because nothing changes in between.
bool RBACPolicy::authorized(const RoleMap& roles, const std::vector<std::string>& memberRoles,
                            std::string_view resourceId, std::string_view action) const {
  for (const auto& roleId : memberRoles) {
    const auto* role = roles.find(roleId);
    // Ids with no role are skipped rather than treated as an error. An id given twice is simply
    // checked twice.
    if (role == nullptr) continue;
    for (const auto& permission : (*role)->permissions()) {
      // A role may hold several permissions on one resource, so a mismatch moves to the next
      // permission instead of ending the search.
      if (permission->resourceId() != resourceId) continue;
      // A "*" entry grants any action, even "*" itself. Asking for "*" without such an entry is an
      // ordinary exact match and fails.
      if (lists(permission->actions(), action) || lists(permission->actions(), "*")) return true;
    }
  }
  // Reached when memberRoles is empty or no permission matched.
  return false;
}

RBACPolicy::PermissionTable RBACPolicy::allPermissionsForCaller(const std::vector<std::string>& memberRoles) const {
  // One map serves every resource and action below, so the cost does not grow with the number of
  // entries.
  const RoleMap roles = rolesByID();
  PermissionTable table;
  for (const auto& resource : resources_) {
    // A fresh ActionMap for each listing. A repeated action within one listing collapses to one
    // entry in its first place.
    ActionMap actions;
    for (const auto& action : resource->actions()) {
      // Only the actions listed on the resource are asked about. An action granted by a permission
      // but not listed here never appears.
      actions.put(action, authorized(roles, memberRoles, resource->resourceId(), action));
    }
    // A later resource with the same id replaces the earlier one's actions and keeps the earlier
    // place. In the tests, docs ends up with archive and read, and write is gone.
    table.put(resource->resourceId(), std::move(actions));
  }
  return table;
}

std::int32_t RBACPolicy::hash() const { return identityHash(this); }

std::string RBACPolicy::toString() const { return objectText("com.vornik.sdk.data.RBACPolicy", this); }

const serialization::Serializer<std::shared_ptr<const RBACPolicy>>& RBACPolicy::serializer() {
  return serialization::RBACPolicySerializer::instance();
}

}  // namespace vornik::sdk::data
