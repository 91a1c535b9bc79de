// The access policy as it arrives inside the bootstrap settings, under the API client's JSON
// settings; what decodes answers every question for every role id and writes back to a fixed point.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "vornik/shared/common/data/RBACPolicy.h"
#include "vornik/shared/common/serialization/Json.h"
#include "vornik/shared/common/serialization/SerializationException.h"

using namespace vornik::sdk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(bytes), size);
  const auto& json = serialization::Json::httpClient();
  try {
    const auto policy = json.decodeFromString(data::RBACPolicy::serializer(), text);
    std::vector<std::string> roleIds;
    for (const auto& role : policy->roles()) roleIds.push_back(role->roleId());
    const auto table = policy->allPermissionsForCaller(roleIds);
    for (const auto& [resource, actions] : table) {
      for (const auto& [action, allowed] : actions) {
        if (policy->callerIsAuthorized(roleIds, resource, action) != allowed) std::abort();
      }
    }
    const std::string once = json.encodeToString(data::RBACPolicy::serializer(), policy);
    const auto again = json.decodeFromString(data::RBACPolicy::serializer(), once);
    if (json.encodeToString(data::RBACPolicy::serializer(), again) != once) std::abort();
  } catch (const serialization::SerializationException&) {
  }
  return 0;
}
