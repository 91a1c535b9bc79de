/*
 * Tests the passkey option records and parameters. It covers the records' equality, copy, hash and
 * text form, and decoding of full WebAuthn option JSON with unknown keys skipped. It also covers
 * encoding that writes userId only when present, the serializer's errors on malformed or
 * incomplete input, and the defaults each PasskeysParameters constructor fills in.
 */
#include "vornik/shared/common/passkeys/PasskeysOptions.h"

#include <gtest/gtest.h>

#include "vornik/shared/common/passkeys/PasskeysParameters.h"
#include "vornik/shared/common/serialization/Json.h"
#include "vornik/shared/common/serialization/SerializationException.h"
#include "vornik/shared/common/serialization/Serializer.h"

namespace vornik::sdk::passkeys {
namespace {

using serialization::Json;
using serialization::SerializationException;

// Skips unknown keys, since real WebAuthn options carry rp, pubKeyCredParams, timeout and more
// that the records do not hold.
const Json kReader{.ignoreUnknownKeys = true};

TEST(PasskeysOptionsTest, ValueRecords) {
  const PasskeysUser user("a", "b");
  EXPECT_EQ(user, PasskeysUser("a", "b"));
  EXPECT_NE(user, user.copy("a", "c"));
  // The expected hashes are written as the header's formula: 31 times the first text hash plus the
  // second.
  EXPECT_EQ(user.hash(), 31 * 97 + 98);
  EXPECT_EQ(user.toString(), "PasskeysUser(displayName=a, id=b)");

  const PasskeysRegisterResponse registration("c", user);
  EXPECT_EQ(registration, registration.copy("c", PasskeysUser("a", "b")));
  // The nested user's hash is added as is.
  EXPECT_EQ(registration.hash(), 31 * 99 + user.hash());
  EXPECT_EQ(registration.toString(), "PasskeysRegisterResponse(challenge=c, user=PasskeysUser(displayName=a, id=b))");

  const PasskeysAuthenticateResponse assertion("c");
  // An absent userId adds 0, leaving only 31 times the challenge's hash.
  EXPECT_EQ(assertion.hash(), 31 * 99);
  EXPECT_EQ(assertion.toString(), "PasskeysAuthenticateResponse(challenge=c, userId=null)");
  EXPECT_EQ(assertion.copy("c", "u").hash(), 31 * 99 + 117);
  // Records that differ only in userId are unequal.
  EXPECT_NE(assertion, assertion.copy("c", "u"));
}

TEST(PasskeysOptionsTest, ReadsTheKnownKeysOfFullWebAuthnOptions) {
  // Only challenge, user.displayName and user.id are taken; user.name and every other key are
  // skipped.
  const auto registration = kReader.decodeFromString(PasskeysRegisterResponse::serializer(), R"({
      "rp": {"name": "Example", "id": "example.com"},
      "user": {"id": "dXNlcg", "name": "ada", "displayName": "Ada"},
      "challenge": "abc",
      "pubKeyCredParams": [{"type": "public-key", "alg": -7}],
      "timeout": 60000})");
  EXPECT_EQ(registration, PasskeysRegisterResponse("abc", PasskeysUser("Ada", "dXNlcg")));

  struct Case {
    const char* json;
    std::optional<std::string> userId;
  };
  // A missing userId and an explicit null both decode to absent; a text value is kept.
  for (const auto& c : {Case{R"({"challenge":"x","rpId":"example.com"})", std::nullopt},
                        Case{R"({"challenge":"x","userId":null})", std::nullopt},
                        Case{R"({"challenge":"x","userId":"u"})", "u"}}) {
    EXPECT_EQ(kReader.decodeFromString(PasskeysAuthenticateResponse::serializer(), c.json),
              PasskeysAuthenticateResponse("x", c.userId))
        << c.json;
  }
}

TEST(PasskeysOptionsTest, WritesRequiredKeysAndUserIdOnlyWhenPresent) {
  // With these settings an absent userId is left out of the output entirely.
  const auto& json = Json::defaults();
  EXPECT_EQ(json.encodeToString(PasskeysRegisterResponse::serializer(),
                                PasskeysRegisterResponse("c", PasskeysUser("Ada", "1"))),
            R"({"challenge":"c","user":{"displayName":"Ada","id":"1"}})");
  EXPECT_EQ(json.encodeToString(PasskeysAuthenticateResponse::serializer(), PasskeysAuthenticateResponse("c")),
            R"({"challenge":"c"})");
  EXPECT_EQ(json.encodeToString(PasskeysAuthenticateResponse::serializer(), PasskeysAuthenticateResponse("c", "u")),
            R"({"challenge":"c","userId":"u"})");
}

TEST(PasskeysOptionsTest, BadOptionsFailWithTheSerializersError) {
  struct Case {
    const char* name;
    const char* json;
    const char* mention;  // a part of the error text
  };
  // Missing or null required keys and wrong types must name the key or the type. The
  // malformed-JSON cases have an empty mention, which find always locates, so they only need to
  // throw.
  const Case registrationCases[] = {
      {"no user", R"({"challenge":"c"})", "user"},
      {"user without id", R"({"challenge":"c","user":{"displayName":"Ada"}})", "id"},
      {"null challenge", R"({"challenge":null,"user":{"displayName":"A","id":"1"}})", "challenge"},
      {"number as text", R"({"challenge":1,"user":{"displayName":"A","id":"1"}})", "challenge"},
      {"not an object", R"(["challenge"])", "PasskeysRegisterResponse"},
      {"trailing comma", R"({"challenge":"c",})", ""},
      {"comment", R"({/*x*/"challenge":"c"})", ""},
      {"not JSON", "challenge=c", ""},
  };
  for (const auto& c : registrationCases) {
    SCOPED_TRACE(c.name);
    // A decode that returns normally fails the case; any other exception type escapes and fails
    // the test.
    try {
      kReader.decodeFromString(PasskeysRegisterResponse::serializer(), c.json);
      ADD_FAILURE() << "accepted";
    } catch (const SerializationException& error) {
      EXPECT_NE(std::string(error.what()).find(c.mention), std::string::npos) << error.what();
    }
  }
  // challenge is required for assertions as well.
  EXPECT_THROW(kReader.decodeFromString(PasskeysAuthenticateResponse::serializer(), R"({"userId":"u"})"),
               SerializationException);
}

TEST(PasskeysParametersTest, ConstructorsFillWhatTheyAreNotGivenWithDefaults) {
  struct Case {
    const char* name;
    PasskeysParameters parameters;
    std::optional<std::int32_t> duration;
    bool prefer;
  };
  // The two-argument forms are picked by argument type: 5 selects the duration form and false
  // selects the flag form.
  const Case cases[] = {
      {"domain", PasskeysParameters("example.com"), std::nullopt, true},
      {"duration", PasskeysParameters("example.com", 5), 5, true},
      {"flag", PasskeysParameters("example.com", false), std::nullopt, false},
      {"both", PasskeysParameters("example.com", 7, false), 7, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.parameters.domain(), "example.com");
    EXPECT_EQ(c.parameters.sessionDurationMinutes(), c.duration);
    EXPECT_EQ(c.parameters.preferImmediatelyAvailableCredentials(), c.prefer);
  }
}

}  // namespace
}  // namespace vornik::sdk::passkeys
