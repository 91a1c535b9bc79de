/*
 * Runs RBACPolicy against one JSON policy built to hit the edge cases: a wildcard role, ids that
 * differ only in case, a duplicated role id, a duplicated resource, an empty resource and an
 * unknown top-level key. The tests cover both questions, the order of rolesByID, decoding errors
 * for missing keys, encoding key order and round trip, and comparison by identity.
 */
#include "vornik/shared/common/data/RBACPolicy.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "vornik/shared/common/serialization/Json.h"
#include "vornik/shared/common/serialization/SerializationException.h"

namespace vornik::sdk::data {
namespace {

using serialization::Json;
using serialization::JsonDecodingException;
using serialization::MissingFieldException;

// Roles: "admin" may do anything on "docs"; "reader" may read "docs" and "Wiki" (another id than
// "wiki"); two roles share the id "dup". Resources: "docs" is listed twice, "empty" has no actions.
const char* const kPolicy = R"({
  "roles": [
    {"role_id": "admin", "description": "Admin", "permissions": [{"resource_id": "docs", "actions": ["*"]}]},
    {"role_id": "reader", "description": "Reader", "permissions": [
      {"resource_id": "docs", "actions": ["read"]}, {"resource_id": "Wiki", "actions": ["read"]}]},
    {"role_id": "dup", "description": "first", "permissions": [{"resource_id": "docs", "actions": ["delete"]}]},
    {"role_id": "dup", "description": "second", "permissions": [{"resource_id": "wiki", "actions": ["edit"]}]}
  ],
  "resources": [
    {"resource_id": "docs", "description": "Documents", "actions": ["read", "write"]},
    {"resource_id": "wiki", "description": "Wiki", "actions": ["read", "edit"]},
    {"resource_id": "empty", "description": "", "actions": []},
    {"resource_id": "docs", "description": "Again", "actions": ["archive", "read"]}
  ],
  "etag": "ignored"
})";

// Each call decodes anew and returns a separate object. The tests rely on this configuration
// decoding kPolicy despite its extra "etag" key.
std::shared_ptr<const RBACPolicy> policy() {
  return Json::httpClient().decodeFromString(RBACPolicy::serializer(), kPolicy);
}

using Actions = std::vector<std::pair<std::string, bool>>;
using Table = std::vector<std::pair<std::string, Actions>>;

// Copies the table into plain vectors in iteration order, so EXPECT_EQ can compare it against
// literal tables and print both sides when they differ.
Table flatten(const RBACPolicy::PermissionTable& table) {
  Table out;
  for (const auto& [resource, actions] : table) out.emplace_back(resource, actions.entries());
  return out;
}

// Each case probes one rule. For example, "dup" asked about docs/delete is false because rolesByID
// keeps only the second "dup" role, which grants nothing but wiki/edit.
TEST(RBACPolicyTest, CallerIsAuthorized) {
  const auto p = policy();
  const struct {
    const char* name;
    std::vector<std::string> memberRoles;
    const char* resource;
    const char* action;
    bool expected;
  } cases[] = {
      {"no roles", {}, "docs", "read", false},
      {"wildcard grants listed action", {"admin"}, "docs", "write", true},
      {"wildcard grants unlisted action", {"admin"}, "docs", "shred", true},
      {"wildcard asked for itself", {"admin"}, "docs", "*", true},
      {"wildcard stays on its resource", {"admin"}, "wiki", "read", false},
      {"named action", {"reader"}, "docs", "read", true},
      {"other action", {"reader"}, "docs", "write", false},
      {"star without wildcard permission", {"reader"}, "docs", "*", false},
      {"action differs in case", {"reader"}, "docs", "READ", false},
      {"resource differs in case", {"reader"}, "wiki", "read", false},
      {"unknown role ignored", {"ghost", "reader"}, "docs", "read", true},
      {"only unknown roles", {"ghost"}, "docs", "read", false},
      {"earlier duplicate role ignored", {"dup"}, "docs", "delete", false},
      {"later duplicate role counts", {"dup"}, "wiki", "edit", true},
      {"role given twice", {"reader", "reader"}, "docs", "read", true},
      {"unlisted resource", {"reader"}, "Wiki", "read", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same decoded policy answers every case, which shows that the questions leave the records
    // unchanged.
    EXPECT_EQ(p->callerIsAuthorized(c.memberRoles, c.resource, c.action), c.expected);
  }
}

// In the expected tables, docs stays first but holds the second listing's archive and read.
// Admin's wildcard makes both true while wiki stays false. "empty" is present with no actions. The
// reader's grant on "Wiki" never shows up, since no resource has that id.
TEST(RBACPolicyTest, AllPermissionsForCaller) {
  const auto p = policy();
  const struct {
    const char* name;
    std::vector<std::string> memberRoles;
    Table expected;
  } cases[] = {
      // A later "docs" replaces the earlier one's actions and keeps the first place.
      {"no roles", {},
       {{"docs", {{"archive", false}, {"read", false}}},
        {"wiki", {{"read", false}, {"edit", false}}},
        {"empty", {}}}},
      {"wildcard", {"admin"},
       {{"docs", {{"archive", true}, {"read", true}}},
        {"wiki", {{"read", false}, {"edit", false}}},
        {"empty", {}}}},
      {"named actions", {"reader", "dup"},
       {{"docs", {{"archive", false}, {"read", true}}},
        {"wiki", {{"read", false}, {"edit", true}}},
        {"empty", {}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The order inside each pair of vectors matters, so this also checks insertion order.
    EXPECT_EQ(flatten(p->allPermissionsForCaller(c.memberRoles)), c.expected);
  }
  // With no resources the table is empty even for the wildcard role, because only the resources
  // list drives it.
  const RBACPolicy noResources(p->roles(), {});
  EXPECT_TRUE(noResources.allPermissionsForCaller({"admin"}).empty());
}

TEST(RBACPolicyTest, RolesByIdKeepsFirstPlaceAndLastRole) {
  const auto p = policy();
  const auto roles = p->rolesByID();
  std::vector<std::string> ids;
  for (const auto& [id, role] : roles) ids.push_back(id);
  // Order of first appearance, with "dup" present once although two roles carry it.
  EXPECT_EQ(ids, (std::vector<std::string>{"admin", "reader", "dup"}));
  // The value is the later "dup" role, whose description is "second".
  EXPECT_EQ((*roles.find("dup"))->roleDescription(), "second");
  // Comparing shared_ptrs compares pointers, so the map holds the very role object from roles(),
  // not an equal copy.
  EXPECT_EQ(*roles.find("admin"), p->roles()[0]);
}

// A null `missing` means the case must fail with some other decoding error instead of a
// missing-field error.
TEST(RBACPolicyTest, JsonKeysAreAllRequired) {
  const struct {
    const char* name;
    const char* text;
    const char* missing;  // expected missing-field message; null: another decoding error
  } cases[] = {
      {"without resources", R"({"roles":[]})",
       "Field 'resources' is required for type with serial name 'com.vornik.sdk.data.RBACPolicy', but it was "
       "missing"},
      {"role without description", R"({"roles":[{"role_id":"a","permissions":[]}],"resources":[]})",
       "Field 'description' is required for type with serial name 'com.vornik.sdk.data.RBACPolicyRole', but it was "
       "missing"},
      {"permission without actions",
       R"({"roles":[{"role_id":"a","description":"","permissions":[{"resource_id":"r"}]}],"resources":[]})",
       "Field 'actions' is required for type with serial name 'com.vornik.sdk.data.RBACPermission', but it was "
       "missing"},
      {"resource with only its id", R"({"roles":[],"resources":[{"resource_id":"r"}]})",
       "Fields [description, actions] are required for type with serial name "
       "'com.vornik.sdk.data.RBACPolicyResource', but they were missing"},
      {"null roles", R"({"roles":null,"resources":[]})", nullptr},
      {"null action", R"({"roles":[],"resources":[{"resource_id":"r","description":"","actions":[null]}]})", nullptr},
      {"role as text", R"({"roles":["admin"],"resources":[]})", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      Json::httpClient().decodeFromString(RBACPolicy::serializer(), c.text);
      ADD_FAILURE() << "decoded";
    } catch (const MissingFieldException& error) {
      // The message must match exactly. With two keys missing, one error names both and uses the
      // plural wording.
      EXPECT_EQ(error.message(), c.missing);
    } catch (const JsonDecodingException& error) {
      // Any other decoding error passes only where `missing` is null. value_or supplies empty text
      // when the error carries no message.
      EXPECT_EQ(c.missing, nullptr) << error.message().value_or("");
    }
  }
}

// The encoder must write every key, including an empty actions list, in declaration order.
// Decoding that text and encoding it again must reproduce it exactly.
TEST(RBACPolicyTest, EncodingWritesEveryKeyInTableOrder) {
  const auto permission = std::make_shared<const RBACPermission>("docs", std::vector<std::string>{"read"});
  const RBACPolicy built({std::make_shared<const RBACPolicyRole>("r", "Role", std::vector{permission})},
                         {std::make_shared<const RBACPolicyResource>("docs", "Docs", std::vector<std::string>{})});
  const std::string expected =
      R"({"roles":[{"role_id":"r","description":"Role","permissions":[{"resource_id":"docs","actions":["read"]}]}],)"
      R"("resources":[{"resource_id":"docs","description":"Docs","actions":[]}]})";
  // The serializer works on shared_ptr to const, so the stack record is copied into one here.
  const auto shared = std::make_shared<const RBACPolicy>(built);
  EXPECT_EQ(Json::defaults().encodeToString(RBACPolicy::serializer(), shared), expected);
  const auto decoded = Json::defaults().decodeFromString(RBACPolicy::serializer(), expected);
  EXPECT_EQ(Json::defaults().encodeToString(RBACPolicy::serializer(), decoded), expected);
}

TEST(RBACPolicyTest, RecordsCompareByIdentity) {
  const auto first = policy();
  const auto second = policy();
  // Two decodes of the same text give distinct objects, and EXPECT_NE on shared_ptrs compares
  // their addresses.
  EXPECT_NE(first, second);
  // rfind at position 0 tests only the prefix, because the hex suffix depends on the object's
  // address.
  EXPECT_EQ(first->toString().rfind("com.vornik.sdk.data.RBACPolicy@", 0), 0u);
}

}  // namespace
}  // namespace vornik::sdk::data
