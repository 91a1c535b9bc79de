// The platform's data object: an immutable run of bytes with value semantics.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string.h>  // explicit_bzero
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornik::platform {

/// A byte buffer owned by value. Copies are independent; equality compares the bytes. An absent
/// data object is `std::optional<Data>` without a value, which is different from an empty one.
/// Safe to read from several threads at once; not safe to assign while another thread reads.
class Data {
 public:
  Data() = default;
  /// Takes the bytes over.
  explicit Data(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  /// Copies `length` bytes from `bytes`; a null `bytes` is allowed only with a length of 0.
  Data(const void* bytes, std::size_t length)
      : bytes_(static_cast<const std::uint8_t*>(bytes), static_cast<const std::uint8_t*>(bytes) + length) {}

  /// Pointer to the first byte; may be null when the object is empty.
  const std::uint8_t* bytes() const { return bytes_.data(); }
  std::size_t length() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  /// The bytes as a vector (borrowed; valid while this object lives unchanged).
  const std::vector<std::uint8_t>& vector() const { return bytes_; }

  /// Overwrites the bytes with zeros in place, in a way that the compiler may not remove: for an
  /// object that held a secret where an interface fixes this type, as its last use.
  void wipe() noexcept {
    if (!bytes_.empty()) explicit_bzero(bytes_.data(), bytes_.size());
  }

  friend bool operator==(const Data& a, const Data& b) = default;

 private:
  std::vector<std::uint8_t> bytes_;
};

/// Wipes a data object or a text that held a secret where an interface fixes a type that does not
/// wipe itself, when the scope ends (on every path). An absent value is passed over; the object
/// must outlive the guard and keep its buffer.
class WipedOnExit {
 public:
  explicit WipedOnExit(Data& data) noexcept : data_(&data) {}
  explicit WipedOnExit(std::optional<Data>& data) noexcept : data_(data ? &*data : nullptr) {}
  explicit WipedOnExit(std::optional<std::string>& text) noexcept : text_(text ? &*text : nullptr) {}
  ~WipedOnExit() {
    if (data_ != nullptr) data_->wipe();
    if (text_ != nullptr && !text_->empty()) explicit_bzero(text_->data(), text_->size());
  }
  WipedOnExit(const WipedOnExit&) = delete;
  WipedOnExit& operator=(const WipedOnExit&) = delete;

 private:
  Data* data_ = nullptr;
  std::string* text_ = nullptr;
};

}  // namespace vornik::platform
