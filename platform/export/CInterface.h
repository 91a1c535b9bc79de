// The C++ side of the C core: the handle base, references, errors, and the one entry guard that
// every C function of the libraries runs behind. Internal: not installed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "vornik/platform/Export.h"
#include "vornik/platform/export/VornikPlatformC.h"
#include "vornik/platform/foundation/Error.h"

namespace vornik::platform::capi {

/// Whether a C enum value that came from the caller is one of the enum's `count` values. Read as an
/// int: the caller may pass any int, which a comparison of the enum type itself may not see.
template <class Enum>
bool isEnumValue(Enum value, int count) noexcept {
  const int number = static_cast<int>(value);
  return number >= 0 && number < count;
}

/// Base of every handle: an atomic reference count (starting at 1, owned by the creator) and the
/// exported class name. Handles derive from it first, so a handle pointer is an Object pointer.
/// A process-wide object is immortal: references do not count and it is never freed.
class VORNIK_PLATFORM_EXPORT Object {
 public:
  struct Immortal {};
  explicit Object(const char* className) noexcept;
  Object(const char* className, Immortal) noexcept;
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  void retain() noexcept {
    if (!immortal_) refs_.fetch_add(1, std::memory_order_relaxed);
  }
  void release() noexcept {
    if (!immortal_ && refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  virtual const char* className() const noexcept { return className_; }

 private:
  std::atomic<long> refs_{1};
  const char* className_;
  const bool immortal_ = false;
};

/// An owning reference to a handle (which may be an incomplete type here: references go through
/// VornikRetain and VornikRelease).
template <class T = Object>
class Ref {
 public:
  Ref() = default;
  /// Takes over a +1 reference.
  static Ref adopt(T* object) { return Ref(object); }
  /// Adds a reference of its own.
  static Ref retain(T* object) {
    VornikRetain(static_cast<void*>(object));
    return Ref(object);
  }
  Ref(const Ref& other) : object_(other.object_) { VornikRetain(static_cast<void*>(object_)); }
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~Ref() { VornikRelease(static_cast<void*>(object_)); }
  T* get() const noexcept { return object_; }
  T* operator->() const noexcept { return object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }
  /// Gives up the reference (+1) to the caller.
  T* leak() noexcept { return std::exchange(object_, nullptr); }

 private:
  explicit Ref(T* object) : object_(object) {}
  T* object_ = nullptr;
};

/// A handle that holds one value.
template <class Value>
class ValueObject : public Object {
 public:
  ValueObject(const char* className, Value value) : Object(className), value(std::move(value)) {}
  const Value value;
};

/// Defines the C struct `Name` as a handle holding a `Value` (usually a shared_ptr of the C++ type).
#define VORNIK_DEFINE_HANDLE(Name, ...)                                                    \
  struct Name final : ::vornik::platform::capi::ValueObject<__VA_ARGS__> {                  \
    explicit Name(__VA_ARGS__ v) : ValueObject(#Name, std::move(v)) {}                      \
  }

/// A new handle of type H holding `value` (+1 for the caller).
template <class H, class V>
H* make(V&& value) {
  return new H(std::forward<V>(value));
}

/// A copy of `text` that the caller frees with VornikFree, as valid UTF-8: each byte that starts no
/// well-formed sequence becomes U+FFFD. NULL when allocation fails.
VORNIK_PLATFORM_EXPORT char* copyText(const std::string& text) noexcept;
/// `text` as a std::string; raises InvalidArgumentException naming `argument` when NULL.
VORNIK_PLATFORM_EXPORT std::string requireText(const char* text, const char* argument);
/// `text` as a std::optional<std::string> (NULL is absent).
VORNIK_PLATFORM_EXPORT std::optional<std::string> optionalText(const char* text);
/// The text of `text` for the caller to read while `text` lives, or NULL when it is absent.
inline const char* optionalTextOf(const std::optional<std::string>& text) { return text ? text->c_str() : nullptr; }
/// Raises InvalidArgumentException saying that `argument` must not be NULL.
[[noreturn]] VORNIK_PLATFORM_EXPORT void failNullArgument(const char* argument);
/// That failure as a value.
VORNIK_PLATFORM_EXPORT std::exception_ptr nullArgumentFailure(const char* argument) noexcept;
/// Raises InvalidArgumentException saying that `argument` must be a handle of the class `expected`
/// (a handle type) and not of the class of `given`.
[[noreturn]] VORNIK_PLATFORM_EXPORT void failHandleClass(const char* argument, const std::type_info& expected,
                                                         const Object* given);

/// Whether `H` is a handle type; other pointers that C functions take are not checked for a class.
template <class H>
inline constexpr bool isHandleType = std::is_base_of_v<Object, std::remove_cv_t<H>>;

/// The checked cast of every handle that a C function is given: `handle` when it is a handle of
/// the class `H` (by its dynamic type), null when it is NULL or of another class. C hands over
/// `void *`, so any handle may arrive where an `H` is declared.
template <class H>
H* handleOrNull(H* handle) noexcept {
  if constexpr (isHandleType<H>) {
    const auto* object = static_cast<const Object*>(static_cast<const void*>(handle));
    return dynamic_cast<const std::remove_cv_t<H>*>(object) == nullptr ? nullptr : handle;
  } else {
    return handle;
  }
}

/// `handle` checked as above; raises InvalidArgumentException naming `argument` when it is NULL,
/// and naming the expected and the given class when it is of another class.
template <class H>
H* requireHandle(H* handle, const char* argument) {
  if (handle == nullptr) failNullArgument(argument);
  if constexpr (isHandleType<H>) {
    if (handleOrNull(handle) == nullptr) {
      failHandleClass(argument, typeid(H), static_cast<const Object*>(static_cast<const void*>(handle)));
    }
  }
  return handle;
}

/// `handle` checked as above where NULL stands for absent: null for NULL.
template <class H>
H* optionalHandle(H* handle, const char* argument) {
  return handle == nullptr ? nullptr : requireHandle(handle, argument);
}

/// The `count` handles at `handles`, each checked as above; NULL is an empty list only when
/// `count` is 0.
template <class H>
std::vector<H*> requireHandles(H* const* handles, std::size_t count, const char* argument) {
  std::vector<H*> checked;
  if (count == 0) return checked;
  requireHandle(handles, argument);
  checked.reserve(count);
  for (std::size_t i = 0; i < count; ++i) checked.push_back(requireHandle(handles[i], argument));
  return checked;
}

/// A copy of `bytes` that the caller frees with VornikFree (NULL when empty).
VORNIK_PLATFORM_EXPORT VornikBytes bytesOf(std::span<const std::uint8_t> bytes);
/// The bytes at `bytes`; raises InvalidArgumentException naming `argument` for NULL with a length.
VORNIK_PLATFORM_EXPORT std::vector<std::uint8_t> bytesFrom(const std::uint8_t* bytes, std::size_t length,
                                                           const char* argument);

/// How a library hands a failure to the host as a platform error.
using ErrorBridge = platform::Error (*)(std::exception_ptr failure);

/// The bridged form: domain "BridgedException", code 0, the failure under "BridgedException", the
/// empty text under "BridgedExceptionOrigin" and the failure's message (a Throwable's message, a
/// standard exception's what()) under the localized-description key, left out when it has none.
VORNIK_PLATFORM_EXPORT platform::Error bridgedError(std::exception_ptr failure);

/// A new VornikError holding `error` (+1); the process-wide out-of-memory error when allocation
/// fails.
VORNIK_PLATFORM_EXPORT VornikError* newError(platform::Error error) noexcept;
/// A new VornikError for `failure` through `bridge` (+1); the out-of-memory error when allocation
/// fails, or when `failure` is std::bad_alloc.
VORNIK_PLATFORM_EXPORT VornikError* newError(std::exception_ptr failure, ErrorBridge bridge = bridgedError) noexcept;
/// The platform error that a VornikError holds.
VORNIK_PLATFORM_EXPORT const platform::Error& errorOf(const VornikError* handle);
/// A new VornikException for `failure` (+1); `failure` must not be null.
VORNIK_PLATFORM_EXPORT VornikException* newException(std::exception_ptr failure);
/// The failure that a VornikException holds.
VORNIK_PLATFORM_EXPORT const std::exception_ptr& exceptionOf(const VornikException* handle);

/// The failure of `handle` as an `E`, or null when it is of another type or the handle is not a
/// VornikException (checked as handleOrNull does). The object lives as long as the handle.
template <class E>
const E* errorAs(const VornikException* handle) {
  const auto* failure = handleOrNull(handle);
  if (failure == nullptr) return nullptr;
  try {
    std::rethrow_exception(exceptionOf(failure));
  } catch (const E& e) {
    return &e;
  } catch (...) {
    return nullptr;
  }
}

/// A new VornikException holding an `E` made from `args` (+1).
template <class E, class... A>
VornikException* newFailure(A&&... args) {
  return newException(std::make_exception_ptr(E(std::forward<A>(args)...)));
}

/// Raises IllegalStateException in a forked child (platform/dispatch/ThreadOwner.h).
VORNIK_PLATFORM_EXPORT void refuseInForkedChild();

/// The entry guard of a synchronous C function: runs `body`; a failure is bridged into `*error`
/// (when `error` is not NULL) and the neutral value of the result type is answered. Nothing escapes.
/// In a forked child `body` does not run: the failure is the refusal of refuseInForkedChild().
template <class F>
auto guarded(VornikError** error, F&& body, ErrorBridge bridge = bridgedError) noexcept -> decltype(body()) {
  using R = decltype(body());
  try {
    refuseInForkedChild();
    return body();
  } catch (...) {
    if (error != nullptr) *error = newError(std::current_exception(), bridge);
    if constexpr (std::is_void_v<R>) {
      return;
    } else {
      return R{};
    }
  }
}

/// The entry guard of a C function without an error out-parameter: a failure gives the neutral value.
template <class F>
auto quietly(F&& body) noexcept -> decltype(body()) {
  return guarded(nullptr, std::forward<F>(body));
}

/// As quietly(), also in a forked child: for functions that touch nothing but the handle they are
/// given (reading an error, say), which a forked child needs to read the refusals it got.
template <class F>
auto quietlyInAnyProcess(F&& body) noexcept -> decltype(body()) {
  using R = decltype(body());
  try {
    return body();
  } catch (...) {
    if constexpr (std::is_void_v<R>) {
      return;
    } else {
      return R{};
    }
  }
}

/// Calls a C completion with the failure, if any, as a borrowed VornikError after `args`.
template <class Callback, class... Args>
void callWithError(Callback callback, void* context, const std::exception_ptr& failure, Args... args) noexcept {
  VornikError* error = failure ? newError(failure) : nullptr;
  callback(context, args..., error);
  VornikRelease(error);
}

/// Claims the one call of an asynchronous C function's completion: true for the first claim only.
/// Copies share the claim.
class Claim {
 public:
  explicit Claim(std::shared_ptr<std::atomic<bool>> claimed) noexcept : claimed_(std::move(claimed)) {}
  bool operator()() const noexcept { return !claimed_->exchange(true, std::memory_order_acq_rel); }

 private:
  std::shared_ptr<std::atomic<bool>> claimed_;
};

/// True once the process's threads are being stopped, and in a forked child.
VORNIK_PLATFORM_EXPORT bool isShutDown() noexcept;
/// Raises the IllegalStateException of calls made after the shutdown, or in a forked child.
[[noreturn]] VORNIK_PLATFORM_EXPORT void throwShutDown();

/// Runs `fail(failure)` on a thread of the I/O dispatcher, or on the calling thread when that
/// cannot be done (out of memory, the dispatcher's threads cannot start, the process is shutting
/// down), or on the thread that stops the dispatchers when they stop before it ran. `fail` must
/// not raise.
VORNIK_PLATFORM_EXPORT void failSoon(std::exception_ptr failure, void (*fail)(void* state, std::exception_ptr),
                                     void* state, void (*drop)(void* state)) noexcept;

/// The entry guard of an asynchronous C function: the completion is called exactly once on every
/// path. `start(claim)` checks the arguments and hands the work off; whatever delivers a result
/// or failure later calls the completion only when `claim()` answers true. When `start` raises
/// (bad arguments, out of memory, the dispatcher cannot start) or the process is shutting down or
/// a forked child, `fail(failure)` calls the completion with the failure unless a delivery claimed
/// it first: on a thread of the I/O dispatcher, or on the calling thread when nothing can be handed
/// off (always in a forked child). `fail` is copied and must not raise.
template <class Start, class Fail>
void runAsync(Start&& start, Fail fail) noexcept {
  std::shared_ptr<std::atomic<bool>> claimed;
  std::exception_ptr failure;
  try {
    claimed = std::make_shared<std::atomic<bool>>(false);
    if (isShutDown()) throwShutDown();
    start(Claim(claimed));
    return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (claimed && !Claim(claimed)()) return;
  auto* state = new (std::nothrow) Fail(fail);
  if (state == nullptr) {
    fail(std::move(failure));
    return;
  }
  failSoon(
      std::move(failure), [](void* each, std::exception_ptr error) { (*static_cast<Fail*>(each))(std::move(error)); },
      state, [](void* each) { delete static_cast<Fail*>(each); });
}

}  // namespace vornik::platform::capi

// The handle structs of the core, complete for the libraries' C code.
struct VORNIK_PLATFORM_EXPORT VornikException final : vornik::platform::capi::Object {
  explicit VornikException(std::exception_ptr failure);
  const char* className() const noexcept override { return name.c_str(); }

  const std::exception_ptr failure;
  const std::string name;
  std::once_flag causeOnce;
  vornik::platform::capi::Ref<VornikException> cause;
};

struct VORNIK_PLATFORM_EXPORT VornikError final : vornik::platform::capi::Object {
  explicit VornikError(vornik::platform::Error value);
  VornikError(vornik::platform::Error value, Immortal);
  const vornik::platform::Error error;
  // The handles of the failures that user-information entries carry, made on first read.
  std::mutex mutex;
  std::vector<std::pair<std::string, vornik::platform::capi::Ref<VornikException>>> carried;
};
