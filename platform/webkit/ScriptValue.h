// A value that a script in a web view answered, converted out of the web engine.
#pragma once

#include <cstdint>
#include <string>

#include "vornik/platform/Export.h"

namespace vornik::platform::webkit {

/// A script's result: null, a boolean, a number, a string, or an array or object (kept as its
/// JSON text). A script that answers `undefined` has no result at all (see ScriptResult).
/// Immutable; any thread may read it.
class VORNIK_PLATFORM_EXPORT ScriptValue {
 public:
  enum class Kind { Null, Boolean, Number, String, Array, Object };

  static ScriptValue null();
  static ScriptValue boolean(bool value);
  static ScriptValue number(double value);
  static ScriptValue string(std::string value);
  /// `json` is the array's or object's JSON text as the engine wrote it; it is not checked.
  static ScriptValue array(std::string json);
  static ScriptValue object(std::string json);

  Kind kind() const { return kind_; }

  /// The text form of the result object: a string is itself; a number as JavaScript writes it
  /// ("42", "1.5", "1e+21", "NaN"); a boolean "1" or "0" (a boolean is a number object); null
  /// "<null>"; an array or object its JSON text.
  std::string description() const;

  /// The value as a 32-bit integer: a number cut toward zero and held to the integer range (NaN
  /// is 0); a boolean 1 or 0; a string's leading decimal integer after blanks (0 when there is
  /// none, held to the integer range); 0 for null, arrays and objects.
  std::int32_t intValue() const;

  /// The value as a single-precision number: a number rounded to float; a boolean 1 or 0; a
  /// string's leading decimal number after blanks (0 when there is none); 0 for null, arrays and
  /// objects.
  float floatValue() const;

  friend bool operator==(const ScriptValue&, const ScriptValue&) = default;

 private:
  ScriptValue(Kind kind, double number, std::string text) : kind_(kind), number_(number), text_(std::move(text)) {}

  Kind kind_;
  double number_;     // Boolean (1 or 0) and Number
  std::string text_;  // String, Array and Object
};

}  // namespace vornik::platform::webkit
