// Names, ordinals and entries of the SDK's enumerations.
//
// An enumeration is an `enum class` whose values are its ordinals 0..N-1; it opts in by
// specialising `EnumTraits` with its serial name and its entry names in ordinal order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vornik/shared/common/data/HashCode.h"

namespace vornik::sdk::data {

template <class E>
struct EnumTraits;  // static constexpr std::string_view serialName; static constexpr std::array<std::string_view, N> names;

template <class E>
concept VornikEnum = requires {
  { EnumTraits<E>::serialName } -> std::convertible_to<std::string_view>;
  EnumTraits<E>::names.size();
};

/// The entry's name as written in JSON and in text forms ("CONSUMER").
template <VornikEnum E>
constexpr std::string_view name(E entry) {
  return EnumTraits<E>::names[static_cast<std::size_t>(entry)];
}

/// The entry's position in declaration order.
template <VornikEnum E>
constexpr std::int32_t ordinal(E entry) {
  return static_cast<std::int32_t>(entry);
}

/// Every entry, in ordinal order.
template <VornikEnum E>
constexpr auto entries() {
  std::array<E, EnumTraits<E>::names.size()> all{};
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<E>(i);
  return all;
}

/// Hash of an entry, consistent with entry equality (derived from its name).
template <VornikEnum E>
std::int32_t enumHash(E entry) {
  return textHash(name(entry));
}

}  // namespace vornik::sdk::data
