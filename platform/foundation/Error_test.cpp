/*
 * Tests the default and explicit descriptions, toString, the merging of a repeated user-info key,
 * and describeException for null, a standard exception, a thrown non-exception value and a
 * platform exception.
 */
#include "vornik/platform/foundation/Error.h"

#include <gtest/gtest.h>

namespace vornik::platform {
namespace {

TEST(ErrorTest, LocalizedDescriptionFallsBackToPlatformText) {
  const Error bare("com.example", -25300);
  EXPECT_EQ(bare.localizedDescription(), "The operation couldn\u2019t be completed. (com.example error -25300.)");
  const Error described("com.example", 7, {{kLocalizedDescriptionKey, std::string("Nope")}});
  EXPECT_EQ(described.localizedDescription(), "Nope");
  EXPECT_EQ(described.toString(), "Error Domain=com.example Code=7 \"Nope\"");
}

TEST(ErrorTest, LaterUserInfoEntryReplacesEarlierOne) {
  // The second "k" replaces the first in place, leaving two entries.
  const Error error("d", 1, {{"k", std::string("a")}, {"n", std::int64_t{3}}, {"k", std::string("b")}});
  ASSERT_EQ(error.userInfo().size(), 2u);
  EXPECT_EQ(std::get<std::string>(*error.find("k")), "b");
  EXPECT_EQ(error.find("missing"), nullptr);
}

TEST(ErrorTest, DescribeExceptionCoversEveryKind) {
  EXPECT_EQ(describeException(nullptr), "null");
  EXPECT_EQ(describeException(std::make_exception_ptr(std::runtime_error("plain"))), "plain");
  // An int is not an exception type, so only the generic text is expected.
  EXPECT_EQ(describeException(std::make_exception_ptr(42)), "unknown error");
  EXPECT_EQ(describeException(std::make_exception_ptr(InvalidArgumentException("bad"))),
            "vornik.platform.InvalidArgumentException: bad");
}

}  // namespace
}  // namespace vornik::platform
