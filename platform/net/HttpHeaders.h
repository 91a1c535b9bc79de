// An ordered list of HTTP header fields with case-insensitive lookup.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vornik/platform/Export.h"

namespace vornik::platform::net {

/// One header field as it is sent or was received.
struct VORNIK_PLATFORM_EXPORT HttpHeader {
  HttpHeader(std::string name, std::string value) : name(std::move(name)), value(std::move(value)) {}

  std::string name;
  std::string value;

  friend bool operator==(const HttpHeader&, const HttpHeader&) = default;
};

/// ASCII case-insensitive comparison, the way HTTP compares field names.
VORNIK_PLATFORM_EXPORT bool equalsIgnoringCase(std::string_view a, std::string_view b);

/// Header fields in the order they were added; a name may occur several times. Lookups compare
/// names without regard to ASCII case. Nothing is validated here: the engine checks names and
/// values when a request is sent.
class VORNIK_PLATFORM_EXPORT HttpHeaders {
 public:
  using const_iterator = std::vector<HttpHeader>::const_iterator;

  HttpHeaders() = default;
  HttpHeaders(std::initializer_list<HttpHeader> fields) : fields_(fields) {}
  explicit HttpHeaders(std::vector<HttpHeader> fields) : fields_(std::move(fields)) {}

  /// Appends a field, keeping fields of the same name.
  void add(std::string name, std::string value);
  /// Replaces every field named `name` by one field with `value`, at the position of the first
  /// one; appends when there is none.
  void set(std::string name, std::string value);
  /// Removes every field named `name`; answers how many were removed.
  std::size_t remove(std::string_view name);

  /// Value of the first field named `name`, or nothing.
  std::optional<std::string> get(std::string_view name) const;
  /// Values of every field named `name`, in order.
  std::vector<std::string> getAll(std::string_view name) const;
  bool contains(std::string_view name) const;

  const std::vector<HttpHeader>& fields() const { return fields_; }
  std::size_t size() const { return fields_.size(); }
  bool empty() const { return fields_.empty(); }
  const_iterator begin() const { return fields_.begin(); }
  const_iterator end() const { return fields_.end(); }

  friend bool operator==(const HttpHeaders&, const HttpHeaders&) = default;

 private:
  std::vector<HttpHeader> fields_;
};

}  // namespace vornik::platform::net
