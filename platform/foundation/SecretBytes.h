// Bytes of a secret (a private key, a decrypted token) whose storage is wiped when it is freed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string.h>  // explicit_bzero
#include <vector>

namespace vornik::platform {

/// An allocator that overwrites every block with zeros before `Base` frees it, in a way that the
/// compiler may not remove. Every buffer that a container drops, on growth too, is wiped.
template <class T, class Base = std::allocator<T>>
struct WipingAllocator : Base {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = WipingAllocator<U, typename std::allocator_traits<Base>::template rebind_alloc<U>>;
  };

  WipingAllocator() noexcept = default;
  template <class U, class B>
  WipingAllocator(const WipingAllocator<U, B>& other) noexcept : Base(static_cast<const B&>(other)) {}

  T* allocate(std::size_t count) { return std::allocator_traits<Base>::allocate(*this, count); }
  void deallocate(T* pointer, std::size_t count) noexcept {
    explicit_bzero(pointer, count * sizeof(T));
    std::allocator_traits<Base>::deallocate(*this, pointer, count);
  }

  template <class U, class B>
  friend bool operator==(const WipingAllocator& a, const WipingAllocator<U, B>& b) noexcept {
    return static_cast<const Base&>(a) == static_cast<const B&>(b);
  }
};

/// The bytes of a secret: a vector whose buffers are wiped when freed. Hand it to functions as a
/// `std::span`; a copy into another container is a copy that nobody wipes.
using SecretBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

/// A secret copy of `bytes`.
inline SecretBytes secretCopy(std::span<const std::uint8_t> bytes) { return SecretBytes(bytes.begin(), bytes.end()); }

}  // namespace vornik::platform
