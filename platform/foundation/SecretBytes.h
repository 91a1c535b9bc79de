// Bytes of a secret (a private key, a decrypted token) whose storage is wiped when it is freed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string.h>  // explicit_bzero
#include <vector>

namespace vornik::platform {

/// An allocator that overwrites every block with zeros before freeing it, in a way that the
/// compiler may not remove. Every buffer that a container drops, on growth too, is wiped.
template <class T>
struct WipingAllocator {
  using value_type = T;

  WipingAllocator() noexcept = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(::operator new(count * sizeof(T)));
  }
  void deallocate(T* pointer, std::size_t count) noexcept {
    explicit_bzero(pointer, count * sizeof(T));
    ::operator delete(pointer);
  }

  template <class U>
  friend bool operator==(const WipingAllocator&, const WipingAllocator<U>&) noexcept {
    return true;
  }
};

/// The bytes of a secret: a vector whose buffers are wiped when freed.
using SecretBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

}  // namespace vornik::platform
