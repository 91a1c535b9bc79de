/*
 * Table-driven test that feeds each case's raw lines through a fresh collector and compares what
 * take() returns. The cases pin down status-line resets, folding, blank trimming and the skipping
 * of malformed lines.
 */
#include "vornik/platform/net/HttpHeaderCollector.h"

#include <gtest/gtest.h>

namespace vornik::platform::net {
namespace {

TEST(HttpHeaderCollectorTest, LinesBecomeFields) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    HttpHeaders expected;
  };
  // Each case lists raw lines as a server sends them, with CR LF included unless the case is about
  // its absence, and the exact fields expected in order.
  const Case cases[] = {
      {/*name=*/"plain fields keep order, case and duplicates",
       {"HTTP/1.1 200 OK\r\n", "Content-Type: application/json\r\n", "set-cookie: a=1\r\n", "Set-Cookie: b=2\r\n", "\r\n"},
       {{"Content-Type", "application/json"}, {"set-cookie", "a=1"}, {"Set-Cookie", "b=2"}}},
      {/*name=*/"values lose surrounding blanks, not inner ones",
       {"HTTP/2 204\r\n", "X-A:\t  two  words \t\r\n", "X-Empty:\r\n"},
       {{"X-A", "two  words"}, {"X-Empty", ""}}},
      {/*name=*/"a value may hold colons", {"Location: https://h.example:8443/p\r\n"}, {{"Location", "https://h.example:8443/p"}}},
      {/*name=*/"an informational answer's fields are dropped",
       {"HTTP/1.1 100 Continue\r\n", "X-Early: 1\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "X-Final: 2\r\n", "\r\n"},
       {{"X-Final", "2"}}},
      {/*name=*/"obsolete folding continues the previous value",
       {"X-Long: first\r\n", "   second\r\n", "\tthird\r\n"},
       {{"X-Long", "first second third"}}},
      // Malformed lines from a server are skipped, never fatal.
      {/*name=*/"folding before any field", {"  orphan\r\n", "X-A: 1\r\n"}, {{"X-A", "1"}}},
      {/*name=*/"line without colon", {"garbage line\r\n", "X-A: 1\r\n"}, {{"X-A", "1"}}},
      {/*name=*/"colon without name", {": no name\r\n"}, {}},
      {/*name=*/"line without CR LF", {"X-A: 1"}, {{"X-A", "1"}}},
      {/*name=*/"NUL inside a value is kept", {std::string("X-A: a\0b\r\n", 10)}, {{"X-A", std::string("a\0b", 3)}}},
  };
  for (const auto& c : cases) {
    // Names the failing case in any assertion message.
    SCOPED_TRACE(c.name);
    // A fresh collector per case keeps the fields of one case from leaking into the next.
    HttpHeaderCollector collector;
    for (const auto& line : c.lines) collector.addLine(line);
    EXPECT_EQ(collector.take(), c.expected);
    // Checks that take() leaves the collector empty, so it can be reused.
    EXPECT_TRUE(collector.fields().empty());
  }
}

}  // namespace
}  // namespace vornik::platform::net
