/*
 * Checks the header list's case-insensitive lookup, the way set and remove handle every field of a
 * name, and that case folding stays within ASCII.
 */
#include "vornik/platform/net/HttpHeaders.h"

#include <gtest/gtest.h>

namespace vornik::platform::net {
namespace {

TEST(HttpHeadersTest, LookupIgnoresCaseAndKeepsOrder) {
  // Two fields that differ only in case count as the same name, so getAll answers both values in
  // insertion order.
  HttpHeaders headers{{"Accept", "application/json"}, {"X-Trace", "1"}, {"x-trace", "2"}};
  EXPECT_EQ(headers.get("ACCEPT"), "application/json");
  EXPECT_EQ(headers.getAll("X-TRACE"), (std::vector<std::string>{"1", "2"}));
  EXPECT_FALSE(headers.get("Accept-Language").has_value());
  EXPECT_TRUE(headers.contains("x-TRACE"));
}

TEST(HttpHeadersTest, SetReplacesEveryFieldOfTheNameAtTheFirstPosition) {
  // The later lowercase duplicate is dropped, and the replacement keeps the second slot.
  HttpHeaders headers{{"A", "1"}, {"Authorization", "old"}, {"B", "2"}, {"authorization", "older"}};
  headers.set("Authorization", "new");
  EXPECT_EQ(headers, (HttpHeaders{{"A", "1"}, {"Authorization", "new"}, {"B", "2"}}));
  // A name not yet present is appended at the end.
  headers.set("C", "3");
  EXPECT_EQ(headers.fields().back(), HttpHeader("C", "3"));
}

TEST(HttpHeadersTest, RemoveDropsEveryFieldOfTheName) {
  HttpHeaders headers{{"A", "1"}, {"b", "2"}, {"B", "3"}};
  EXPECT_EQ(headers.remove("B"), 2u);
  EXPECT_EQ(headers.remove("missing"), 0u);
  EXPECT_EQ(headers, (HttpHeaders{{"A", "1"}}));
}

TEST(HttpHeadersTest, CaseFoldingIsAsciiOnly) {
  EXPECT_TRUE(equalsIgnoringCase("Content-Type", "content-TYPE"));
  EXPECT_FALSE(equalsIgnoringCase("Content-Type", "Content-Typ"));
  // Bytes outside ASCII are compared as they are.
  EXPECT_FALSE(equalsIgnoringCase("\xC3\xA9", "\xC3\x89"));
}

}  // namespace
}  // namespace vornik::platform::net
