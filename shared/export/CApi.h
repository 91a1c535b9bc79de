// The generic core under the C interface: the handle base, references, the error out-parameter
// guard and the trampolines between completion callbacks and awaitables. Internal: not installed.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "vornik/platform/foundation/Error.h"
#include "vornik/platform/foundation/Throwable.h"
#include "vornik/shared/export/VSSDKBase.h"

namespace vornik::sdk::capi {

/// Whether a C enum value that came from the caller is one of the enum's `count` values. Read as an
/// int: the caller may pass any int, which a comparison of the enum type itself may not see.
template <class Enum>
bool isEnumValue(Enum value, int count) noexcept {
  const int number = static_cast<int>(value);
  return number >= 0 && number < count;
}

/// Base of every handle: an atomic reference count (starting at 1, owned by the creator) and the
/// exported class name. Handles derive from it first, so a handle pointer is an Object pointer.
class Object {
 public:
  explicit Object(const char* className) noexcept;
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  void retain() noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
  void release() noexcept {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  virtual const char* className() const noexcept { return className_; }

 private:
  std::atomic<long> refs_{1};
  const char* className_;
};

/// An owning reference to a handle (which may be an incomplete type here: references go through
/// VSSDKRetain and VSSDKRelease).
template <class T = Object>
class Ref {
 public:
  Ref() = default;
  /// Takes over a +1 reference.
  static Ref adopt(T* object) { return Ref(object); }
  /// Adds a reference of its own.
  static Ref retain(T* object) {
    VSSDKRetain(static_cast<void*>(object));
    return Ref(object);
  }
  Ref(const Ref& other) : object_(other.object_) { VSSDKRetain(static_cast<void*>(object_)); }
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~Ref() { VSSDKRelease(static_cast<void*>(object_)); }
  T* get() const noexcept { return object_; }
  T* operator->() const noexcept { return object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }
  /// Gives up the reference (+1) to the caller.
  T* leak() noexcept { return std::exchange(object_, nullptr); }

 private:
  explicit Ref(T* object) : object_(object) {}
  T* object_ = nullptr;
};

/// A handle that holds one value. `Name` is the exported C type, defined with VSSDK_DEFINE_HANDLE.
template <class Value>
class ValueObject : public Object {
 public:
  ValueObject(const char* className, Value value) : Object(className), value(std::move(value)) {}
  const Value value;
};

/// Defines the C struct `Name` as a handle holding a `Value` (usually a shared_ptr of the C++ type).
#define VSSDK_DEFINE_HANDLE(Name, ...)                                                     \
  struct Name final : ::vornik::sdk::capi::ValueObject<__VA_ARGS__> {                       \
    explicit Name(__VA_ARGS__ v) : ValueObject(#Name, std::move(v)) {}                      \
  }

/// A new handle of type H holding `value` (+1 for the caller).
template <class H, class V>
H* make(V&& value) {
  return new H(std::forward<V>(value));
}

/// A copy of `text` that the caller frees with VSSDKFree; NULL when allocation fails.
char* copyText(const std::string& text) noexcept;
/// `text` as a std::string; raises InvalidArgumentException naming `argument` when NULL.
std::string requireText(const char* text, const char* argument);
/// `text` as a std::optional<std::string> (NULL is absent).
std::optional<std::string> optionalText(const char* text);
/// The text of `text` for the caller to read while `text` lives, or NULL when it is absent.
inline const char* optionalTextOf(const std::optional<std::string>& text) { return text ? text->c_str() : nullptr; }
/// Raises InvalidArgumentException naming `argument` when `handle` is NULL; answers it.
template <class H>
H* requireHandle(H* handle, const char* argument);
[[noreturn]] void failNullArgument(const char* argument);
template <class H>
H* requireHandle(H* handle, const char* argument) {
  if (handle == nullptr) failNullArgument(argument);
  return handle;
}

/// A new VSSDKError for `failure` in the bridged form (+1).
VSSDKError* newError(std::exception_ptr failure) noexcept;
/// A new VSSDKException for `failure` (+1); `failure` must not be null.
VSSDKException* newException(std::exception_ptr failure);
/// The failure that a VSSDKException holds.
const std::exception_ptr& exceptionOf(const VSSDKException* handle);

/// The failure of `handle` as an `E`, or null when it is of another type. The object lives as long
/// as the handle.
template <class E>
const E* errorAs(const VSSDKException* handle) {
  if (handle == nullptr) return nullptr;
  try {
    std::rethrow_exception(exceptionOf(handle));
  } catch (const E& e) {
    return &e;
  } catch (...) {
    return nullptr;
  }
}

/// A new VSSDKException holding an `E` made from `args` (+1).
template <class E, class... A>
VSSDKException* newFailure(A&&... args) {
  return newException(std::make_exception_ptr(E(std::forward<A>(args)...)));
}

/// A copy of `bytes` that the caller frees with VSSDKFree (NULL when empty).
VSSDKBytes bytesOf(const std::vector<std::uint8_t>& bytes);
/// The bytes at `bytes`; raises InvalidArgumentException naming `argument` for NULL with a length.
std::vector<std::uint8_t> bytesFrom(const std::uint8_t* bytes, std::size_t length, const char* argument);

/// Runs `body`; a failure is bridged into `*error` (when `error` is not NULL) and the neutral
/// value of the result type is answered. Nothing escapes.
template <class F>
auto guarded(VSSDKError** error, F&& body) noexcept -> decltype(body()) {
  using R = decltype(body());
  try {
    return body();
  } catch (...) {
    if (error != nullptr) *error = newError(std::current_exception());
    if constexpr (std::is_void_v<R>) {
      return;
    } else {
      return R{};
    }
  }
}

/// Runs `body` for a function without an error out-parameter: a failure gives the neutral value.
template <class F>
auto quietly(F&& body) noexcept -> decltype(body()) {
  return guarded(nullptr, std::forward<F>(body));
}

/// What a host completion delivers.
using HostValue = std::variant<std::monostate, std::string, std::chrono::system_clock::time_point, Ref<Object>, bool>;
/// Receives the outcome of a host completion exactly once: a value or a failure.
using HostSink = std::function<void(std::exception_ptr, std::optional<HostValue>)>;

/// A new VSSDKHostCompletion whose first finish goes to `sink` (+1). Released for the last time
/// unfinished, it delivers an IllegalStateException.
VSSDKHostCompletion* newHostCompletion(HostSink sink);

/// The handle in `value` as a `H`, or an IllegalStateException naming `what` when it holds
/// anything else.
template <class H>
Ref<H> handleOf(const HostValue& value, const char* what);
[[noreturn]] void failHostValue(const char* what);
template <class H>
Ref<H> handleOf(const HostValue& value, const char* what) {
  const auto* ref = std::get_if<Ref<Object>>(&value);
  H* handle = ref != nullptr ? dynamic_cast<H*>(ref->get()) : nullptr;
  if (handle == nullptr) failHostValue(what);
  return Ref<H>::retain(handle);
}
std::string textOf(const HostValue& value, const char* what);
std::chrono::system_clock::time_point instantOf(const HostValue& value, const char* what);
bool boolOf(const HostValue& value, const char* what);

/// Calls the completion of a C call with the failure, if any, as a borrowed VSSDKError.
template <class Callback, class... Args>
void callWithError(Callback callback, void* context, const std::exception_ptr& failure, Args... args) noexcept {
  VSSDKError* error = failure ? newError(failure) : nullptr;
  callback(context, args..., error);
  VSSDKRelease(error);
}

}  // namespace vornik::sdk::capi

// Defines <Handle>_encodeToJson and <Handle>_initWithJson for a handle whose `value` is a record
// with a `serializer()`; expanded inside extern "C" in units that include the JSON serialization.
#define VSSDK_DEFINE_JSON_FORMS(Handle, Record)                                                            \
  char* Handle##_encodeToJson(const Handle* handle) {                                                      \
    return quietly([&]() -> char* {                                                                        \
      return handle == nullptr                                                                             \
                 ? nullptr                                                                                 \
                 : copyText(serialization::Json::defaults().encodeToString(Record::serializer(), handle->value)); \
    });                                                                                                    \
  }                                                                                                        \
  Handle* Handle##_initWithJson(const char* json, VSSDKError** error) {                                    \
    return guarded(error, [&] {                                                                            \
      return new Handle(                                                                                   \
          serialization::Json::defaults().decodeFromString(Record::serializer(), requireText(json, "json"))); \
    });                                                                                                    \
  }
