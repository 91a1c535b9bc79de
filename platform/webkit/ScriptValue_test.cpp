/*
 * Checks the three conversions of ScriptValue against a table of cases. The table covers plain and
 * exponent number text, saturation at the int32 and float ranges, booleans, numeric and plain
 * strings, null, arrays and objects. NaN has a test of its own because it never compares equal to
 * itself.
 */
#include "vornik/platform/webkit/ScriptValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace vornik::platform::webkit {
namespace {

// These are the expected results for values that saturate at the integer range, such as 1e20, -3e9
// or a string of eleven nines.
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(ScriptValueTest, TextAndNumberForms) {
  struct Case {
    const char* label;
    ScriptValue value;
    std::string description;
    std::int32_t intValue;
    float floatValue;
  };
  // Each row carries a label so a failing expectation names its case. 1e20 stays in plain digits
  // because its point position n is 21, while 1.5e21 crosses into exponent form.
  const Case cases[] = {
      {/*label=*/"integer", ScriptValue::number(42), /*description=*/"42", /*intValue=*/42, /*floatValue=*/42},
      {"fraction", ScriptValue::number(-1.5), "-1.5", -1, -1.5f},
      {"large integer in plain digits", ScriptValue::number(1e20), "100000000000000000000", kIntMax, 1e20f},
      {"exponent from 21 digits", ScriptValue::number(1.5e21), "1.5e+21", kIntMax, 1.5e21f},
      {"small fraction", ScriptValue::number(0.000001), "0.000001", 0, 0.000001f},
      {"tiny fraction", ScriptValue::number(1.25e-7), "1.25e-7", 0, 1.25e-7f},
      {"shortest digits", ScriptValue::number(0.1 + 0.2), "0.30000000000000004", 0, 0.3f},
      {"negative zero", ScriptValue::number(-0.0), "0", 0, 0},
      {"below the integer range", ScriptValue::number(-3e9), "-3000000000", kIntMin, -3e9f},
      {"infinity", ScriptValue::number(kInfinity), "Infinity", kIntMax, std::numeric_limits<float>::infinity()},
      {"beyond float", ScriptValue::number(-1e300), "-1e+300", kIntMin, -std::numeric_limits<float>::infinity()},
      {"true", ScriptValue::boolean(true), "1", 1, 1},
      {"false", ScriptValue::boolean(false), "0", 0, 0},
      {"string", ScriptValue::string("Mozilla/5.0"), "Mozilla/5.0", 0, 0},
      {"numeric string", ScriptValue::string("  -17.9px"), "  -17.9px", -17, -17.9f},
      {"huge numeric string", ScriptValue::string("99999999999"), "99999999999", kIntMax, 99999999999.0f},
      {"empty string", ScriptValue::string(""), "", 0, 0},
      {"null", ScriptValue::null(), "<null>", 0, 0},
      {"array", ScriptValue::array("[1,\"x\"]"), "[1,\"x\"]", 0, 0},
      {"object", ScriptValue::object("{\"a\":1}"), "{\"a\":1}", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.description(), c.description) << c.label;
    EXPECT_EQ(c.value.intValue(), c.intValue) << c.label;
    // EXPECT_FLOAT_EQ allows a few units in the last place, so 0.1 + 0.2 rounded to float matches
    // 0.3f.
    EXPECT_FLOAT_EQ(c.value.floatValue(), c.floatValue) << c.label;
  }
}

TEST(ScriptValueTest, NotANumber) {
  // NaN is unequal to itself, so it is checked apart from the table. description gives "NaN",
  // intValue gives 0, and floatValue keeps NaN, which isnan checks.
  const auto value = ScriptValue::number(std::nan(""));
  EXPECT_EQ(value.description(), "NaN");
  EXPECT_EQ(value.intValue(), 0);
  EXPECT_TRUE(std::isnan(value.floatValue()));
}

}  // namespace
}  // namespace vornik::platform::webkit
