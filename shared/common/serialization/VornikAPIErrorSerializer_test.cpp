/*
 * Tests VornikAPIErrorSerializer through Json settings objects. The cases cover key order on
 * encode and when the details list is written, and decoding under both the defaults and httpClient
 * settings. They also cover the exception type and message for each malformed body, and how a null
 * details list is handled. Every test shares the one process-wide serializer and kDerived, the
 * list that the five-argument constructor derives for the session_not_found body.
 */
#include "vornik/shared/common/serialization/VornikAPIErrorSerializer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vornik/shared/common/serialization/Json.h"
#include "vornik/shared/common/serialization/SerializationException.h"

namespace vornik::sdk::serialization {
namespace {

using data::ErrorDetail;
using data::VornikAPIError;

const auto& kSerializer = VornikAPIErrorSerializer::instance();

// The list is in the order error_type, request_id, error_message, error_url, which is not the
// order of the body. It matches the list derived for (401, "r1", "m", "session_not_found", "u").
const std::vector<ErrorDetail> kDerived = {
    {"error_type", "session_not_found"}, {"request_id", "r1"}, {"error_message", "m"}, {"error_url", "u"}};

TEST(VornikAPIErrorSerializerTest, WritesTheFiveFieldsInOrder) {
  const VornikAPIError error(401, "r1", "m", "session_not_found", "u");
  // Default settings leave out a details list equal to the derived one, so only the five required
  // keys appear.
  EXPECT_EQ(Json::defaults().encodeToString(kSerializer, error),
            R"({"status_code":401,"request_id":"r1","error_message":"m","error_type":"session_not_found",)"
            R"("error_url":"u"})");
  // The details list is a default value: written only when defaults are written or it differs.
  EXPECT_EQ(Json{.encodeDefaults = true}.encodeToJsonElement(kSerializer, error)["additionalErrorDetails"].dump(),
            R"([{"first":"error_type","second":"session_not_found"},{"first":"request_id","second":"r1"},)"
            R"({"first":"error_message","second":"m"},{"first":"error_url","second":"u"}])");
  // A list such as [{k, v}] differs from the derived one, so default settings still write it.
  const VornikAPIError custom(400, "r", "m", "t", "u", {{"k", "v"}});
  EXPECT_EQ(Json::defaults().encodeToJsonElement(kSerializer, custom)["additionalErrorDetails"].dump(),
            R"([{"first":"k","second":"v"}])");
}

TEST(VornikAPIErrorSerializerTest, ReadsTheBody) {
  const std::string body =
      R"({"status_code":401,"request_id":"r1","error_message":"m","error_type":"session_not_found","error_url":"u"})";
  // Both settings objects must decode the plain body to the same error, with the derived details.
  for (const Json* json : {&Json::defaults(), &Json::httpClient()}) {
    const VornikAPIError error = json->decodeFromString(kSerializer, body);
    EXPECT_EQ(error.statusCode(), 401);
    EXPECT_EQ(error.requestId(), "r1");
    EXPECT_EQ(error.errorMessage(), "m");
    EXPECT_EQ(error.errorType(), "session_not_found");
    EXPECT_EQ(error.errorUrl(), "u");
    EXPECT_EQ(error.additionalErrorDetails(), kDerived);
    EXPECT_TRUE(error.isUnrecoverableError());
    EXPECT_FALSE(error.message().has_value());
  }
  // A given details list is kept unchanged, even an empty one.
  const std::string withDetails = R"({"status_code":500,"request_id":"r","error_message":"m","error_type":"t",)"
                                  R"("error_url":"u","additionalErrorDetails":[{"second":"v","first":"k"}]})";
  // Keys inside a detail may come in any order, so "second" before "first" still decodes to {"k",
  // "v"}.
  EXPECT_EQ(Json::defaults().decodeFromString(kSerializer, withDetails).additionalErrorDetails(),
            (std::vector<ErrorDetail>{{"k", "v"}}));
  const std::string emptyDetails = R"({"status_code":500,"request_id":"r","error_message":"m","error_type":"t",)"
                                   R"("error_url":"u","additionalErrorDetails":[]})";
  // An empty list counts as present, so it stays empty and is not replaced by the derived list.
  EXPECT_TRUE(Json::defaults().decodeFromString(kSerializer, emptyDetails).additionalErrorDetails().empty());
}

// The error type is checked per case. MissingFieldException cases compare the whole message, and
// several missing fields are listed in declaration order. Cases that raise JsonDecodingException
// compare the message only when one is given. The strict defaults reject a quoted status, a null
// details list and unknown keys. httpClient still rejects a null required string.
TEST(VornikAPIErrorSerializerTest, BadBodiesFailWithDecodingErrors) {
  const struct {
    const char* name;
    const Json* json;
    const char* body;
    const char* expected;  // message; empty: only the type is checked
    bool missingField;
  } cases[] = {
      {"without error_url", &Json::httpClient(),
       R"({"status_code":400,"request_id":"r","error_message":"m","error_type":"t"})",
       "Field 'error_url' is required for type with serial name 'com.vornik.sdk.data.VornikAPIError', but it was "
       "missing",
       true},
      {"without status and request id", &Json::httpClient(), R"({"error_message":"m","error_type":"t","error_url":"u"})",
       "Fields [status_code, request_id] are required for type with serial name 'com.vornik.sdk.data.VornikAPIError', "
       "but they were missing",
       true},
      {"empty object", &Json::defaults(), "{}",
       "Fields [status_code, request_id, error_message, error_type, error_url] are required for type with serial "
       "name 'com.vornik.sdk.data.VornikAPIError', but they were missing",
       true},
      {"status as text when strict", &Json::defaults(),
       R"({"status_code":"400","request_id":"r","error_message":"m","error_type":"t","error_url":"u"})",
       "Expected an integer of type 'Int', but found string at path $.status_code", false},
      {"null message", &Json::httpClient(),
       R"({"status_code":400,"request_id":"r","error_message":null,"error_type":"t","error_url":"u"})",
       "Expected a JSON string, but found null at path $.error_message", false},
      {"detail without second", &Json::defaults(),
       R"({"status_code":400,"request_id":"r","error_message":"m","error_type":"t","error_url":"u",)"
       R"("additionalErrorDetails":[{"first":"k"}]})",
       "Field 'second' is required for type with serial name 'Pair', but it was missing", true},
      {"null details when strict", &Json::defaults(),
       R"({"status_code":400,"request_id":"r","error_message":"m","error_type":"t","error_url":"u",)"
       R"("additionalErrorDetails":null})",
       "Expected a JSON array, but found null at path $.additionalErrorDetails", false},
      {"unknown key when strict", &Json::defaults(),
       R"({"status_code":400,"request_id":"r","error_message":"m","error_type":"t","error_url":"u","x":1})", "",
       false},
      {"not an object", &Json::httpClient(), "[]", "", false},
      {"not JSON", &Json::httpClient(), "<html>", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.json->decodeFromString(kSerializer, c.body);
      // Reaching this line means decoding succeeded, which no case may do.
      ADD_FAILURE() << "decoded";
    } catch (const MissingFieldException& error) {
      EXPECT_TRUE(c.missingField);
      EXPECT_EQ(error.message(), c.expected);
    } catch (const JsonDecodingException& error) {
      EXPECT_FALSE(c.missingField);
      // An empty expected text means that only the exception type is checked.
      if (*c.expected != '\0') {
        EXPECT_EQ(error.message(), c.expected);
      }
    }
  }
}

// Under httpClient settings the null details and the unknown key "extra" are both accepted. The
// null is treated as absent, so the list is derived rather than left empty. The strict defaults
// reject the same null.
TEST(VornikAPIErrorSerializerTest, CoercedNullDetailsAreDerived) {
  const std::string body = R"({"status_code":401,"request_id":"r1","error_message":"m","error_type":"session_not_found",)"
                           R"("error_url":"u","additionalErrorDetails":null,"extra":true})";
  EXPECT_EQ(Json::httpClient().decodeFromString(kSerializer, body).additionalErrorDetails(), kDerived);
}

}  // namespace
}  // namespace vornik::sdk::serialization
