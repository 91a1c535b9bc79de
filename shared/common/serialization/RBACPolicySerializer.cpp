#include "vornik/shared/common/serialization/RBACPolicySerializer.h"

#include <array>
#include <utility>

#include "vornik/shared/common/serialization/BuiltinSerializers.h"
#include "vornik/shared/common/serialization/ObjectCodec.h"

namespace vornik::sdk::serialization {
namespace {

using data::RBACPermission;
using data::RBACPolicy;
using data::RBACPolicyResource;
using data::RBACPolicyRole;

constexpr std::string_view kRoles = "roles";
constexpr std::string_view kResources = "resources";
constexpr std::string_view kRoleId = "role_id";
constexpr std::string_view kDescription = "description";
constexpr std::string_view kPermissions = "permissions";
constexpr std::string_view kResourceId = "resource_id";
constexpr std::string_view kActions = "actions";

constexpr std::array<std::string_view, 2> kPolicyKeys = {kRoles, kResources};
constexpr std::array<std::string_view, 3> kRoleKeys = {kRoleId, kDescription, kPermissions};
constexpr std::array<std::string_view, 2> kPermissionKeys = {kResourceId, kActions};
constexpr std::array<std::string_view, 3> kResourceKeys = {kResourceId, kDescription, kActions};

template <class T>
const ListSerializer<T>& listOf(const Serializer<T>& element) {
  // One list serializer per element type: each element type here has exactly one serializer.
  static const auto* const serializer = new ListSerializer<T>(element);
  return *serializer;
}

const ListSerializer<std::string>& actionList() { return listOf(StringSerializer::instance()); }

}  // namespace

const RBACPolicySerializer& RBACPolicySerializer::instance() {
  static const auto* const serializer = new RBACPolicySerializer();
  return *serializer;
}

JsonElement RBACPolicySerializer::encode(const std::shared_ptr<const RBACPolicy>& value, const Json& json) const {
  if (!value) return nullptr;
  ObjectWriter out(json);
  out.required(kRoles, listOf(RBACPolicyRoleSerializer::instance()), value->roles());
  out.required(kResources, listOf(RBACPolicyResourceSerializer::instance()), value->resources());
  return std::move(out).finish();
}

std::shared_ptr<const RBACPolicy> RBACPolicySerializer::decode(const JsonElement& element, const Json& json) const {
  ObjectReader in(element, json, serialName(), kPolicyKeys);
  auto roles = in.required(kRoles, listOf(RBACPolicyRoleSerializer::instance()));
  auto resources = in.required(kResources, listOf(RBACPolicyResourceSerializer::instance()));
  in.finish();
  return std::make_shared<const RBACPolicy>(std::move(*roles), std::move(*resources));
}

const RBACPolicyRoleSerializer& RBACPolicyRoleSerializer::instance() {
  static const auto* const serializer = new RBACPolicyRoleSerializer();
  return *serializer;
}

JsonElement RBACPolicyRoleSerializer::encode(const std::shared_ptr<const RBACPolicyRole>& value,
                                             const Json& json) const {
  if (!value) return nullptr;
  ObjectWriter out(json);
  out.required(kRoleId, StringSerializer::instance(), value->roleId());
  out.required(kDescription, StringSerializer::instance(), value->roleDescription());
  out.required(kPermissions, listOf(RBACPermissionSerializer::instance()), value->permissions());
  return std::move(out).finish();
}

std::shared_ptr<const RBACPolicyRole> RBACPolicyRoleSerializer::decode(const JsonElement& element,
                                                                       const Json& json) const {
  ObjectReader in(element, json, serialName(), kRoleKeys);
  auto roleId = in.required(kRoleId, StringSerializer::instance());
  auto description = in.required(kDescription, StringSerializer::instance());
  auto permissions = in.required(kPermissions, listOf(RBACPermissionSerializer::instance()));
  in.finish();
  return std::make_shared<const RBACPolicyRole>(std::move(*roleId), std::move(*description), std::move(*permissions));
}

const RBACPermissionSerializer& RBACPermissionSerializer::instance() {
  static const auto* const serializer = new RBACPermissionSerializer();
  return *serializer;
}

JsonElement RBACPermissionSerializer::encode(const std::shared_ptr<const RBACPermission>& value,
                                             const Json& json) const {
  if (!value) return nullptr;
  ObjectWriter out(json);
  out.required(kResourceId, StringSerializer::instance(), value->resourceId());
  out.required(kActions, actionList(), value->actions());
  return std::move(out).finish();
}

std::shared_ptr<const RBACPermission> RBACPermissionSerializer::decode(const JsonElement& element,
                                                                       const Json& json) const {
  ObjectReader in(element, json, serialName(), kPermissionKeys);
  auto resourceId = in.required(kResourceId, StringSerializer::instance());
  auto actions = in.required(kActions, actionList());
  in.finish();
  return std::make_shared<const RBACPermission>(std::move(*resourceId), std::move(*actions));
}

const RBACPolicyResourceSerializer& RBACPolicyResourceSerializer::instance() {
  static const auto* const serializer = new RBACPolicyResourceSerializer();
  return *serializer;
}

JsonElement RBACPolicyResourceSerializer::encode(const std::shared_ptr<const RBACPolicyResource>& value,
                                                 const Json& json) const {
  if (!value) return nullptr;
  ObjectWriter out(json);
  out.required(kResourceId, StringSerializer::instance(), value->resourceId());
  out.required(kDescription, StringSerializer::instance(), value->resourceDescription());
  out.required(kActions, actionList(), value->actions());
  return std::move(out).finish();
}

std::shared_ptr<const RBACPolicyResource> RBACPolicyResourceSerializer::decode(const JsonElement& element,
                                                                               const Json& json) const {
  ObjectReader in(element, json, serialName(), kResourceKeys);
  auto resourceId = in.required(kResourceId, StringSerializer::instance());
  auto description = in.required(kDescription, StringSerializer::instance());
  auto actions = in.required(kActions, actionList());
  in.finish();
  return std::make_shared<const RBACPolicyResource>(std::move(*resourceId), std::move(*description),
                                                    std::move(*actions));
}

}  // namespace vornik::sdk::serialization
