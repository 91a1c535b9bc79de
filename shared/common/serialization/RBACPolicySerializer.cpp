// Field tables of the access-policy records. Every key is required and always written, in table
// order; an explicit null fails decoding like a missing key's type would.
#include <memory>

#include "vornik/shared/common/data/RBACPolicy.h"
#include "vornik/shared/common/serialization/BuiltinSerializers.h"
#include "vornik/shared/common/serialization/RecordSerializer.h"
#include "vornik/platform/foundation/NoDestructor.h"

namespace vornik::sdk::data {

// Builds, on the first call only, the serializer of a permission from a two-key table:
// "resource_id", then "actions". Decoding hands the two values to the record's constructor in that
// order, so the table order has to match the constructor's parameter order.
const serialization::Serializer<std::shared_ptr<const RBACPermission>>& RBACPermission::serializer() {
  using namespace serialization;
  // NoDestructor keeps the serializer alive through process exit. Callers may therefore hold the
  // returned reference for as long as they like, and other tables may hold it too.
  static const platform::NoDestructor serializer(recordSerializer<std::shared_ptr<const RBACPermission>>(
      "com.vornik.sdk.data.RBACPermission",
      required("resource_id", &RBACPermission::resourceId, StringSerializer::instance()),
      required("actions", &RBACPermission::actions, listOf(StringSerializer::instance()))));
  return *serializer;
}

// The "permissions" list reuses the permission serializer by reference. A referenced serializer
// must outlive this one, which holds because both are statics that are never destroyed.
const serialization::Serializer<std::shared_ptr<const RBACPolicyRole>>& RBACPolicyRole::serializer() {
  using namespace serialization;
  // The JSON key "description" reads and writes the member roleDescription, so renaming the member
  // does not change the key.
  static const platform::NoDestructor serializer(recordSerializer<std::shared_ptr<const RBACPolicyRole>>(
      "com.vornik.sdk.data.RBACPolicyRole",
      required("role_id", &RBACPolicyRole::roleId, StringSerializer::instance()),
      required("description", &RBACPolicyRole::roleDescription, StringSerializer::instance()),
      required("permissions", &RBACPolicyRole::permissions, listOf(RBACPermission::serializer()))));
  return *serializer;
}

// Same keys as a permission plus "description". For example, {"resource_id": "r", "actions": []}
// fails with MissingFieldException naming "description".
const serialization::Serializer<std::shared_ptr<const RBACPolicyResource>>& RBACPolicyResource::serializer() {
  using namespace serialization;
  static const platform::NoDestructor serializer(recordSerializer<std::shared_ptr<const RBACPolicyResource>>(
      "com.vornik.sdk.data.RBACPolicyResource",
      required("resource_id", &RBACPolicyResource::resourceId, StringSerializer::instance()),
      required("description", &RBACPolicyResource::resourceDescription, StringSerializer::instance()),
      required("actions", &RBACPolicyResource::actions, listOf(StringSerializer::instance()))));
  return *serializer;
}

// A bad value deep inside is reported with every enclosing key in its path, outermost first. For
// example, a role's bad "role_id" gives a path that starts "$.roles" and ends ".role_id".
const serialization::Serializer<std::shared_ptr<const RBACPolicy>>& RBACPolicy::serializer() {
  using namespace serialization;
  // Both keys are required, so {"roles": []} fails with MissingFieldException naming "resources".
  static const platform::NoDestructor serializer(recordSerializer<std::shared_ptr<const RBACPolicy>>(
      "com.vornik.sdk.data.RBACPolicy",
      required("roles", &RBACPolicy::roles, listOf(RBACPolicyRole::serializer())),
      required("resources", &RBACPolicy::resources, listOf(RBACPolicyResource::serializer()))));
  return *serializer;
}

}  // namespace vornik::sdk::data
