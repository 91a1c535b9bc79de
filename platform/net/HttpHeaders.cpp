/*
 * Implements the ordered header list. Every lookup walks the vector linearly and matches names
 * with an ASCII-only case-insensitive comparison, so order and duplicates are kept while searches
 * ignore case.
 */
#include "vornik/platform/net/HttpHeaders.h"

#include <algorithm>
#include <utility>

namespace vornik::platform::net {

namespace {
// Folds only A to Z; every other byte, non-ASCII included, passes through unchanged, so non-ASCII
// letters never match across case.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // Comparing sizes first rejects mismatches early and keeps std::equal from reading past the end
  // of b.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

void HttpHeaders::add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }

void HttpHeaders::set(std::string name, std::string value) {
  auto first = std::find_if(fields_.begin(), fields_.end(),
                            [&](const HttpHeader& field) { return equalsIgnoringCase(field.name, name); });
  if (first == fields_.end()) {
    fields_.emplace_back(std::move(name), std::move(value));
    return;
  }
  first->name = std::move(name);
  first->value = std::move(value);
  // Compares against the stored name because `name` has been moved from. For example, A,
  // Authorization=old, B, authorization=older becomes A, Authorization=new, B.
  const std::string_view kept = first->name;
  fields_.erase(std::remove_if(std::next(first), fields_.end(),
                               [&](const HttpHeader& field) { return equalsIgnoringCase(field.name, kept); }),
                fields_.end());
}

std::size_t HttpHeaders::remove(std::string_view name) {
  // Answers the count that std::erase_if reports.
  return std::erase_if(fields_, [&](const HttpHeader& field) { return equalsIgnoringCase(field.name, name); });
}

std::optional<std::string> HttpHeaders::get(std::string_view name) const {
  for (const auto& field : fields_) {
    if (equalsIgnoringCase(field.name, name)) return field.value;
  }
  return std::nullopt;
}

std::vector<std::string> HttpHeaders::getAll(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& field : fields_) {
    if (equalsIgnoringCase(field.name, name)) values.push_back(field.value);
  }
  return values;
}

bool HttpHeaders::contains(std::string_view name) const {
  return std::any_of(fields_.begin(), fields_.end(),
                     [&](const HttpHeader& field) { return equalsIgnoringCase(field.name, name); });
}

}  // namespace vornik::platform::net
