// The envelope {"data": ...} in which the authentication API wraps every successful answer.
#pragma once

#include <utility>

namespace vornik::sdk::data {

/// Holds the answer `data`. Immutable. Its serializer is built from the serializer of `T`:
/// `serialization::dataResponseSerializer(T's serializer)` (VornikDataResponseSerializer.h).
template <class T>
class VornikDataResponse final {
 public:
  explicit VornikDataResponse(T data) : data_(std::move(data)) {}

  const T& data() const& { return data_; }
  /// Moves the answer out of an envelope that is about to go away.
  T data() && { return std::move(data_); }

 private:
  T data_;
};

}  // namespace vornik::sdk::data
