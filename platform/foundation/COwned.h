// Owners for objects of C libraries: COwned<BIGNUM, BN_clear_free> is a unique_ptr that frees
// its object with the library's own function.
#pragma once

#include <memory>

namespace vornik::platform {

template <auto Free>
struct CFree {
  template <class T>
  void operator()(T* object) const noexcept {
    Free(object);
  }
};

template <class T, auto Free>
using COwned = std::unique_ptr<T, CFree<Free>>;

}  // namespace vornik::platform
