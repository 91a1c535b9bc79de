/*
 * Implements the text and number forms of a script's result. Booleans and numbers live in number_,
 * while strings and JSON text live in text_. description, intValue and floatValue switch on the
 * kind and hand the work to the helpers in the anonymous namespace. Number text follows
 * JavaScript's rules, and integer conversion saturates at the int32 range. Float conversion turns
 * out-of-range values into infinities, and strings are read by their leading number after blanks.
 */
#include "vornik/platform/webkit/ScriptValue.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale>
#include <sstream>
#include <system_error>

namespace vornik::platform::webkit {
namespace {

// The number as JavaScript's Number::toString writes it: the shortest digits that read back,
// in plain notation for exponents from -7 to 20, else as d.ddde±n.
std::string javaScriptNumberText(double value) {
  if (std::isnan(value)) return "NaN";
  // This check runs before the sign is looked at, so negative zero also prints as "0" rather than
  // "-0".
  if (value == 0) return "0";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buffer[64];
  // The scientific form of the magnitude gives the shortest digits that read back, with the
  // exponent kept apart. The sign is added back afterwards.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
  if (error != std::errc()) return "NaN";  // not reached: 64 characters hold any double
  const std::string scientific(buffer, end);
  const auto e = scientific.find('e');
  std::string digits = scientific.substr(0, e);
  if (digits.size() > 1) digits.erase(1, 1);  // drop the decimal point
  const int exponent = std::atoi(scientific.c_str() + e + 1);
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;  // position of the decimal point after the first digit
  std::string text = value < 0 ? "-" : "";
  // The branch depends on k and n. 42 has digits "42" and exponent 1, so k=2 and n=2, and the
  // first branch adds no zeros. 1.5 has k=2 and n=1, so the second branch gives "1.5". 0.000001
  // has n=-5, so the third branch gives "0.000001". 1.5e21 has n=22, which is past 21, so the last
  // branch gives "1.5e+21".
  if (k <= n && n <= 21) {
    text += digits + std::string(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    text += digits.substr(0, static_cast<std::size_t>(n)) + "." + digits.substr(static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    text += "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
  } else {
    text += digits.substr(0, 1);
    if (k > 1) text += "." + digits.substr(1);
    // The exponent written is n-1, which is the scientific exponent again. Its sign is always
    // written, so 1.25e-7 comes out as "1.25e-7".
    text += (n - 1 >= 0 ? "e+" : "e-") + std::to_string(std::abs(n - 1));
  }
  return text;
}

std::int32_t clampToInt(double value) {
  if (std::isnan(value)) return 0;
  // The comparisons come before the cast because converting an out-of-range double to int32 is
  // undefined. Both infinities are caught here as well.
  if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);  // cuts toward zero
}

// Rounds to float; a value beyond the float range becomes an infinity instead of undefined behaviour.
float toFloat(double value) {
  // NaN fails this comparison and reaches the cast, so it stays NaN.
  if (std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) {
    return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(value);
}

std::size_t skipBlanks(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  return i;
}

std::int32_t leadingInteger(const std::string& text) {
  std::size_t i = skipBlanks(text);
  bool negative = false;
  // At most one sign is taken. A sign with no digits after it gives 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  double value = 0;  // a double holds any run of digits long enough to saturate
  // The loop stops at the first non-digit, so "  -17.9px" reads 17 and the sign then makes it -17.
  // Digits past the int range keep adding up in the double and are clamped at the end, so
  // "99999999999" becomes the int32 maximum.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
  return clampToInt(negative ? -value : value);
}

float leadingNumber(const std::string& text) {
  // The classic locale: a decimal point whatever the process locale says.
  std::istringstream input(text.substr(skipBlanks(text)));
  input.imbue(std::locale::classic());
  double value = 0;
  // A failed read, as for "" or "px", answers 0. A successful read ignores any trailing text, so
  // "-17.9px" gives -17.9.
  if (!(input >> value)) return 0;
  return toFloat(value);
}

}  // namespace

// Each factory fills the unused field with 0 or an empty string, so the defaulted operator==
// effectively compares the kind and its meaningful field.
ScriptValue ScriptValue::null() { return ScriptValue(Kind::Null, 0, {}); }
ScriptValue ScriptValue::boolean(bool value) { return ScriptValue(Kind::Boolean, value ? 1 : 0, {}); }
ScriptValue ScriptValue::number(double value) { return ScriptValue(Kind::Number, value, {}); }
ScriptValue ScriptValue::string(std::string value) { return ScriptValue(Kind::String, 0, std::move(value)); }
ScriptValue ScriptValue::array(std::string json) { return ScriptValue(Kind::Array, 0, std::move(json)); }
ScriptValue ScriptValue::object(std::string json) { return ScriptValue(Kind::Object, 0, std::move(json)); }

std::string ScriptValue::description() const {
  switch (kind_) {
    case Kind::Null:
      return "<null>";
    case Kind::Boolean:
      // A boolean is stored as 1 or 0, so its text is the number form, not "true" or "false".
      return number_ != 0 ? "1" : "0";
    case Kind::Number:
      return javaScriptNumberText(number_);
    case Kind::String:
    case Kind::Array:
    case Kind::Object:
      return text_;
  }
  // This is reached only for a Kind outside the enumerators, and answers an empty string.
  return {};
}

std::int32_t ScriptValue::intValue() const {
  switch (kind_) {
    case Kind::Boolean:
    case Kind::Number:
      return clampToInt(number_);
    case Kind::String:
      return leadingInteger(text_);
    default:
      return 0;
  }
}

float ScriptValue::floatValue() const {
  switch (kind_) {
    case Kind::Boolean:
    case Kind::Number:
      return toFloat(number_);
    case Kind::String:
      return leadingNumber(text_);
    default:
      return 0;
  }
}

}  // namespace vornik::platform::webkit
