/*
 * Tests OAuthResult value semantics, text forms, and JSON round trips through the family
 * serializer. Malformed inputs must raise SerializationException. Also checks OAuthProviderType's
 * entry count, ordinals, names, host names and enum serializer against one another.
 */
#include "vornik/shared/common/oauth/OAuthResult.h"

#include <gtest/gtest.h>

#include "vornik/shared/common/data/HashCode.h"
#include "vornik/shared/common/oauth/OAuthProviderType.h"
#include "vornik/shared/common/serialization/BuiltinSerializers.h"
#include "vornik/shared/common/serialization/Json.h"
#include "vornik/shared/common/serialization/SerializationException.h"

namespace vornik::sdk::oauth {
namespace {

TEST(OAuthResultTest, ValueEqualityCopyAndTextForms) {
  EXPECT_EQ(OAuthResult(ClassicToken("t")), OAuthResult(ClassicToken("t")));
  EXPECT_NE(OAuthResult(ClassicToken("t")), OAuthResult(Error("t")));
  // An absent name and an empty name are different values.
  EXPECT_NE(IDToken("t", "n"), IDToken("t", "n", ""));
  // copy replaces every field, so passing nullopt clears a name that was set.
  EXPECT_EQ(IDToken("t", "n", "a").copy("u", "n", std::nullopt), IDToken("u", "n"));
  EXPECT_EQ(hash(IDToken("t", "n", "a")), hash(IDToken("t", "n", "a")));
  EXPECT_EQ(hash(ClassicToken("t")), data::textHash("t"));

  EXPECT_EQ(toString(ClassicToken("t")), "ClassicToken(token=t)");
  EXPECT_EQ(toString(IDToken("t", "n")), "IDToken(token=t, nonce=n, name=null)");
  EXPECT_EQ(toString(IDToken("t", "n", "A B")), "IDToken(token=t, nonce=n, name=A B)");
  EXPECT_EQ(toString(Error("m")), "Error(message=m)");
}

TEST(OAuthResultTest, ReadsBackTaggedCasesOnlyWithTheirRequiredKeys) {
  const auto& json = serialization::Json::defaults();
  // Covers IDToken both with and without a name, so the nullable key is checked in both states.
  for (const OAuthResult& value : {OAuthResult(ClassicToken("t")), OAuthResult(IDToken("t", "n", "a")),
                                   OAuthResult(IDToken("t", "n")), OAuthResult(Error("m"))}) {
    EXPECT_EQ(json.decodeFromString(oauthResultSerializer(), json.encodeToString(oauthResultSerializer(), value)),
              value);
  }
  // Each input breaks a different rule: a missing required key, an unknown tag, no tag, and a JSON
  // string instead of an object.
  const char* bad[] = {
      R"({"type":"com.vornik.sdk.oauth.OAuthResult.IDToken","token":"t"})",  // nonce missing
      R"({"type":"com.vornik.sdk.oauth.OAuthResult.Other","token":"t"})",    // no such case
      R"({"token":"t"})",                                                     // no tag
      R"("com.vornik.sdk.oauth.OAuthResult.Error")",                          // not an object
  };
  for (const char* text : bad) {
    // Streaming `text` names the input that failed to throw.
    EXPECT_THROW(json.decodeFromString(oauthResultSerializer(), text), serialization::SerializationException) << text;
  }
}

TEST(OAuthProviderTypeTest, EntriesNamesAndHostNames) {
  EXPECT_EQ(data::entries<OAuthProviderType>().size(), 19u);
  EXPECT_EQ(data::ordinal(OAuthProviderType::GOOGLE), 9);
  EXPECT_EQ(data::name(OAuthProviderType::LINKEDIN), "LINKEDIN");
  for (const auto type : data::entries<OAuthProviderType>()) {
    std::string lower(data::name(type));
    // Shifts 'A'..'Z' to lower case, e.g. 'G' becomes 'g'. This is right only because every entry
    // name is made of capital letters alone.
    for (auto& c : lower) c = static_cast<char>(c - 'A' + 'a');
    EXPECT_EQ(hostName(type), lower);
  }
  const auto& json = serialization::Json::defaults();
  const auto& serializer = serialization::EnumSerializer<OAuthProviderType>::instance();
  // The encoded form is the quoted entry name, not the host name or the ordinal.
  EXPECT_EQ(json.encodeToString(serializer, OAuthProviderType::GOOGLE), R"("GOOGLE")");
  EXPECT_EQ(serializer.serialName(), "com.vornik.sdk.oauth.OAuthProviderType");
}

}  // namespace
}  // namespace vornik::sdk::oauth
