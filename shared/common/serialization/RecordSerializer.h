// Record serializers built from a field table.
//
// A record declares its JSON form once: its serial name and one line per key, in the order the
// keys are written. The generic serializer reads and writes the keys under the Json settings
// (unknown keys, lenient primitives, coercion of input values, encoding of defaults, explicit
// nulls) and raises the missing-field error naming every absent required key and the serial name:
//
//   const Serializer<std::shared_ptr<const Box>>& Box::serializer() {
//     static const platform::NoDestructor serializer(recordSerializer<std::shared_ptr<const Box>>(
//         "com.vornik.sdk.data.Box",
//         required("name", &Box::name, StringSerializer::instance()),
//         optional("size", &Box::size, Int32Serializer::instance(), 0),
//         nullable("label", &Box::label, StringSerializer::instance()),
//         optional("tags", &Box::tags, listOf(StringSerializer::instance()), &Box::defaultTags)));
//     return *serializer;  // never destroyed: threads may still decode while the process exits
//   }
//
// A field names the key, the member (a getter or data member of the record, or any function of a
// `const Record&`), the member's serializer (a process-wide one by reference, or a small one such
// as `listOf(...)` by value) and, for optional keys, the default. Decoding passes the values in
// table order to the record's constructor (`std::make_shared<const Record>` for records held by
// pointer), or to the factory given after the serial name.
//
// Kinds of keys:
// - `required`: decoding fails with the missing-field error when the key is absent; a null goes
//   to the member's serializer, which accepts it only for a nullable type. Always written.
// - `optional`: an absent key gives the default, and so does, when the settings coerce input
//   values, a null or an enum name that matches no entry. Written when the value differs from
//   the default, or when the settings write defaults. The default is a value, a function that
//   makes one (for defaults compared by identity, or built afresh each time), or a member function
//   of the record that derives it from the other fields; in that last case decoding hands the
//   factory an empty `std::optional` for "take the derived default".
// - `nullable`: for members of type `std::optional<T>` (serializer of `T`) or `std::shared_ptr`
//   (serializer of the pointer type): null reads as absent; an absent key gives the default
//   (absent unless given), and so does, when the settings coerce input values, an enum name that
//   matches no entry. Written as `optional`; an absent value is written as null only when the
//   settings ask for explicit nulls.
//
// The work is done by a non-template core (RecordSerializer.cpp); the template only adapts each
// member to it, so a record's table costs little to compile.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/serialization/Serializer.h"

namespace vornik::sdk::serialization {

enum class FieldKind : std::uint8_t { kRequired, kOptional, kNullable };

namespace detail {

/// One key of a record with the member behind it, seen without the member's type. `record` is
/// the record object; `slot` points at the `std::optional` that receives the decoded value.
class FieldCodec {
 public:
  FieldCodec(std::string_view key, FieldKind kind) : key_(key), kind_(kind) {}
  virtual ~FieldCodec() = default;

  std::string_view key() const { return key_; }
  FieldKind kind() const { return kind_; }

  virtual JsonElement encode(const void* record, const Json& json) const = 0;
  /// The member holds its default (optional and nullable keys).
  virtual bool isDefault(const void* record) const = 0;
  /// The member is absent (nullable keys).
  virtual bool isAbsent(const void* record) const = 0;
  virtual void decode(const JsonElement& value, const Json& json, void* slot) const = 0;
  virtual bool coercesToDefault(const JsonElement& value, const Json& json) const = 0;
  virtual void setDefault(void* slot) const = 0;
  virtual void setAbsent(void* slot) const = 0;

 private:
  std::string_view key_;
  FieldKind kind_;
};

/// Writes the keys of `record` in table order; a null `record` is written as JSON null.
VORNIK_SDK_EXPORT JsonElement encodeRecord(const void* record, const Json& json,
                                           std::span<const FieldCodec* const> fields);

/// Reads every key of the table into its slot. Raises JsonDecodingException when `element` is not
/// an object, for a key outside the table unless the settings ignore unknown keys, and for a bad
/// value (with the key in its path); then MissingFieldException naming the absent required keys.
VORNIK_SDK_EXPORT void decodeRecord(const JsonElement& element, const Json& json, std::string_view serialName,
                                    std::span<const FieldCodec* const> fields, std::span<void* const> slots);

struct NoDefault {};
struct AbsentDefault {};

template <class S>
using HeldSerializer = std::conditional_t<std::is_lvalue_reference_v<S>,
                                          const Serializer<typename std::remove_cvref_t<S>::Value>*,
                                          std::remove_cvref_t<S>>;

/// A serializer passed by reference is held by pointer; a temporary one (`listOf(...)`) by value.
template <class S>
HeldSerializer<S> hold(std::remove_reference_t<S>& serializer) {
  if constexpr (std::is_lvalue_reference_v<S>) {
    return &serializer;
  } else {
    return std::move(serializer);
  }
}

template <class T>
const Serializer<T>& use(const Serializer<T>* serializer) {
  return *serializer;
}

template <class T>
const Serializer<T>& use(const Serializer<T>& serializer) {
  return serializer;
}

/// Reads a member: a getter, a data member, or a function of the record.
template <class R, class Get>
decltype(auto) read(const Get& get, const R& record) {
  if constexpr (std::is_member_function_pointer_v<Get>) {
    return (record.*get)();
  } else if constexpr (std::is_member_object_pointer_v<Get>) {
    return (record.*get);
  } else {
    return get(record);
  }
}

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

template <class Stored>
struct RecordOfImpl {
  using type = Stored;
};
template <class T>
struct RecordOfImpl<std::shared_ptr<T>> {
  using type = std::remove_const_t<T>;
};
template <class Stored>
using RecordOf = typename RecordOfImpl<Stored>::type;

template <class Stored>
const void* recordAddress(const Stored& value) {
  if constexpr (IsSharedPtr<Stored>::value) {
    return value.get();
  } else {
    return &value;
  }
}

/// Makes the record from the values in table order.
template <class Stored>
struct Construct {
  template <class... Values>
  Stored operator()(Values&&... values) const {
    using Record = RecordOf<Stored>;
    if constexpr (IsSharedPtr<Stored>::value) {
      return std::make_shared<const Record>(std::forward<Values>(values)...);
    } else if constexpr (std::is_constructible_v<Record, Values...>) {
      return Record(std::forward<Values>(values)...);
    } else {
      return Record{std::forward<Values>(values)...};
    }
  }
};

}  // namespace detail

/// One line of a field table; made by `required`, `optional` and `nullable`.
template <FieldKind K, class Get, class Held, class Default>
struct FieldSpec {
  std::string_view key;
  Get get;
  Held serializer;
  Default defaultValue;
};

namespace detail {

template <class T>
struct IsFieldSpec : std::false_type {};
template <FieldKind K, class Get, class Held, class Default>
struct IsFieldSpec<FieldSpec<K, Get, Held, Default>> : std::true_type {};

template <class R, class Spec>
class Field;

template <std::size_t I, class T>
struct Leaf {
  T value;
};

/// Values of several types side by side, told apart by index (a lighter std::tuple).
template <class Indices, class... T>
struct Leaves;
template <std::size_t... I, class... T>
struct Leaves<std::index_sequence<I...>, T...> : Leaf<I, T>... {
  Leaves() = default;
  explicit Leaves(std::in_place_t, T... values) : Leaf<I, T>{std::move(values)}... {}
};
template <class... T>
using LeavesOf = Leaves<std::index_sequence_for<T...>, T...>;

template <std::size_t I, class T>
T& leaf(Leaf<I, T>& leaf) {
  return leaf.value;
}
template <std::size_t I, class T>
const T& leaf(const Leaf<I, T>& leaf) {
  return leaf.value;
}

template <class R, FieldKind K, class Get, class Held, class Default>
class Field<R, FieldSpec<K, Get, Held, Default>> final : public FieldCodec {
  using Spec = FieldSpec<K, Get, Held, Default>;
  using T = typename std::remove_cvref_t<decltype(use(std::declval<const Held&>()))>::Value;
  using Member = std::remove_cvref_t<decltype(detail::read(std::declval<const Get&>(), std::declval<const R&>()))>;
  static constexpr bool kDerivedDefault = K == FieldKind::kOptional && std::is_member_function_pointer_v<Default>;
  static constexpr bool kOptionalMember = K == FieldKind::kNullable && !std::is_same_v<Member, T>;

  static_assert(K == FieldKind::kNullable || std::is_same_v<Member, T>,
                "the member's type must be the serializer's type");
  static_assert(K != FieldKind::kNullable || std::is_same_v<Member, std::optional<T>> || IsSharedPtr<T>::value,
                "a nullable member is a std::optional of the serializer's type, or a std::shared_ptr");

 public:
  /// What decoding hands the factory for this key.
  using Slot = std::conditional_t<kDerivedDefault, std::optional<T>,
                                  std::conditional_t<K == FieldKind::kNullable, Member, T>>;

  explicit Field(Spec spec) : FieldCodec(spec.key, K), spec_(std::move(spec)) {}

  JsonElement encode(const void* record, const Json& json) const override {
    const auto& value = member(record);
    if constexpr (kOptionalMember) {
      return serializer().encode(*value, json);
    } else {
      return serializer().encode(value, json);
    }
  }

  bool isDefault(const void* record) const override {
    if constexpr (K == FieldKind::kRequired) {
      return false;
    } else if constexpr (kDerivedDefault) {
      return member(record) == detail::read(spec_.defaultValue, *static_cast<const R*>(record));
    } else {
      return member(record) == makeDefault();
    }
  }

  bool isAbsent(const void* record) const override {
    if constexpr (K == FieldKind::kNullable) {
      return !static_cast<bool>(member(record));
    } else {
      return false;
    }
  }

  void decode(const JsonElement& value, const Json& json, void* slot) const override {
    static_cast<std::optional<Slot>*>(slot)->emplace(serializer().decode(value, json));
  }

  bool coercesToDefault(const JsonElement& value, const Json& json) const override {
    return serializer().coercesToDefault(value, json);
  }

  void setDefault(void* slot) const override {
    if constexpr (K != FieldKind::kRequired) static_cast<std::optional<Slot>*>(slot)->emplace(makeDefault());
  }

  void setAbsent(void* slot) const override {
    if constexpr (K == FieldKind::kNullable) static_cast<std::optional<Slot>*>(slot)->emplace();
  }

 private:
  const Serializer<T>& serializer() const { return use(spec_.serializer); }

  decltype(auto) member(const void* record) const { return detail::read(spec_.get, *static_cast<const R*>(record)); }

  Slot makeDefault() const {
    if constexpr (kDerivedDefault || std::is_same_v<Default, AbsentDefault> || std::is_same_v<Default, NoDefault>) {
      return Slot();
    } else if constexpr (std::is_invocable_v<const Default&>) {
      return Slot(spec_.defaultValue());
    } else {
      return Slot(spec_.defaultValue);
    }
  }

  Spec spec_;
};

}  // namespace detail

/// A key that must be present. `get` reads the member from a `const Record&`.
template <class Get, class S>
auto required(std::string_view key, Get get, S&& serializer) {
  return FieldSpec<FieldKind::kRequired, Get, detail::HeldSerializer<S>, detail::NoDefault>{
      key, std::move(get), detail::hold<S>(serializer), {}};
}

/// A key that may be absent, standing for `defaultValue` (see the top of this file).
template <class Get, class S, class Default>
auto optional(std::string_view key, Get get, S&& serializer, Default defaultValue) {
  return FieldSpec<FieldKind::kOptional, Get, detail::HeldSerializer<S>, Default>{
      key, std::move(get), detail::hold<S>(serializer), std::move(defaultValue)};
}

/// A key whose member may be absent (null in JSON); absent by default.
template <class Get, class S, class Default = detail::AbsentDefault>
auto nullable(std::string_view key, Get get, S&& serializer, Default defaultValue = {}) {
  return FieldSpec<FieldKind::kNullable, Get, detail::HeldSerializer<S>, Default>{
      key, std::move(get), detail::hold<S>(serializer), std::move(defaultValue)};
}

/// The serializer of a record stored as `Stored` (the record itself, or `std::shared_ptr<const
/// Record>`, written as null when null). Immutable and thread-safe; holds its serial name by view
/// (give a literal) and the member serializers passed by reference, which must outlive it.
template <class Stored, class Make, class... Specs>
class RecordSerializer final : public Serializer<Stored> {
  using Record = detail::RecordOf<Stored>;
  using Indices = std::index_sequence_for<Specs...>;
  static constexpr std::size_t kCount = sizeof...(Specs);

 public:
  RecordSerializer(std::string_view serialName, Make make, Specs... specs)
      : serialName_(serialName),
        make_(std::move(make)),
        fields_(std::in_place, detail::Field<Record, Specs>(std::move(specs))...) {}

  std::string_view serialName() const override { return serialName_; }

  JsonElement encode(const Stored& value, const Json& json) const override {
    return detail::encodeRecord(detail::recordAddress(value), json, table(Indices()));
  }

  Stored decode(const JsonElement& element, const Json& json) const override {
    return decode(element, json, Indices());
  }

 private:
  template <std::size_t... I>
  std::array<const detail::FieldCodec*, kCount> table(std::index_sequence<I...>) const {
    return {&detail::leaf<I>(fields_)...};
  }

  template <std::size_t... I>
  Stored decode(const JsonElement& element, const Json& json, std::index_sequence<I...> indices) const {
    detail::LeavesOf<std::optional<typename detail::Field<Record, Specs>::Slot>...> slots;
    const std::array<void*, kCount> pointers{&detail::leaf<I>(slots)...};
    detail::decodeRecord(element, json, serialName_, table(indices), pointers);
    return make_(std::move(*detail::leaf<I>(slots))...);
  }

  std::string_view serialName_;
  Make make_;
  detail::LeavesOf<detail::Field<Record, Specs>...> fields_;
};

/// The serializer of a record from its table; decoding calls the record's constructor.
template <class Stored, class... Specs>
  requires(detail::IsFieldSpec<Specs>::value && ...)
auto recordSerializer(std::string_view serialName, Specs... specs) {
  return RecordSerializer<Stored, detail::Construct<Stored>, Specs...>(serialName, {}, std::move(specs)...);
}

/// The same with a factory that makes the record from the values in table order.
template <class Stored, class Make, class... Specs>
  requires(!detail::IsFieldSpec<Make>::value && (detail::IsFieldSpec<Specs>::value && ...))
auto recordSerializer(std::string_view serialName, Make make, Specs... specs) {
  return RecordSerializer<Stored, Make, Specs...>(serialName, std::move(make), std::move(specs)...);
}

}  // namespace vornik::sdk::serialization
