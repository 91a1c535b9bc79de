/*
 * Implements the handle base and the helpers that turn C arguments and C++ failures into handles,
 * text and byte copies, along with the exported C functions that read errors and exceptions. Each
 * handle that is not immortal adds to a process-wide tally when it is built and takes from it when
 * it is destroyed. A failure becomes a VornikError through a bridge. The error lazily makes
 * VornikException handles for the failures it carries, and an exception lazily makes its cause
 * handle, and both keep these handles for as long as they live. Readers of a handle run behind
 * quietlyInAnyProcess, so they also answer in a forked child; functions that create state or stop
 * the runtime run behind quietly, which refuses there.
 */
#include "vornik/platform/export/CInterface.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "vornik/platform/async/CancellationException.h"
#include "vornik/platform/async/Run.h"
#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/platform/dispatch/DroppedFailures.h"
#include "vornik/platform/dispatch/ThreadOwner.h"
#include "vornik/platform/foundation/NoDestructor.h"
#include "vornik/platform/foundation/Throwable.h"
#include "vornik/platform/foundation/Utf8.h"

namespace vornik::platform::capi {
namespace {

// A function-local static, so the counter is built on first use, before any Object touches it,
// whatever the order of static initialisation. Relaxed ordering is enough because the value is
// only a tally that VornikLiveObjectCount reads.
std::atomic<std::int64_t>& liveObjects() {
  static std::atomic<std::int64_t> count{0};
  return count;
}

// Made when the library loads, so that it exists when memory has run out.
VornikError* const outOfMemory = new VornikError(
    platform::Error(VORNIK_ERROR_DOMAIN_OUT_OF_MEMORY, 0,
                    {{platform::kLocalizedDescriptionKey, std::string("Out of memory")}}),
    Object::Immortal{});

// Learns the type by rethrowing. A type that is neither a Throwable nor a std::exception has no
// message, so bridgedError leaves out the localized description and VornikException_message
// answers NULL.
std::optional<std::string> messageOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const platform::Throwable& e) {
    return e.message();
  } catch (const std::exception& e) {
    return std::string(e.what());
  } catch (...) {
    return std::nullopt;
  }
}

// Also true for types derived from std::bad_alloc, so newError answers the preallocated error
// without bridging, which would itself allocate.
bool isOutOfMemory(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return true;
  } catch (...) {
    return false;
  }
}

// A Throwable whose simpleName is "IOException" gives "VSSDKIOException"; an empty simple name, or
// any other type, gives "VSSDKException". VornikException answers this as its class name.
std::string nameOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const platform::Throwable& e) {
    const std::string simple = e.simpleName();
    return simple.empty() ? "VSSDKException" : "VSSDK" + simple;
  } catch (...) {
    return "VSSDKException";
  }
}

// The borrowed handle of the failure under `key`, made once per key.
VornikException* carriedException(const VornikError* constError, const std::string& key) {
  // The cast lets the error's mutex and carried list change. The platform error is only read, and
  // that read happens before the lock.
  auto* error = const_cast<VornikError*>(constError);
  const auto* value = error->error.find(key);
  const auto* failure = value != nullptr ? std::get_if<std::exception_ptr>(value) : nullptr;
  // No handle is made when the key is absent, when its value is not a failure, or when the failure
  // is null.
  if (failure == nullptr || !*failure) return nullptr;
  std::lock_guard lock(error->mutex);
  for (const auto& [name, handle] : error->carried) {
    if (name == key) return handle.get();
  }
  // The error keeps the +1 of each carried handle, so the pointer it returns is borrowed and stays
  // valid while the error lives. A second read of the same key answers the same handle.
  error->carried.emplace_back(key, Ref<VornikException>::adopt(newException(*failure)));
  return error->carried.back().second.get();
}

}  // namespace

Object::Object(const char* className) noexcept : className_(className) {
  liveObjects().fetch_add(1, std::memory_order_relaxed);
}

// Immortal objects stay out of the tally, and the destructor skips the decrement to match.
Object::Object(const char* className, Immortal) noexcept : className_(className), immortal_(true) {}

Object::~Object() {
  if (!immortal_) liveObjects().fetch_sub(1, std::memory_order_relaxed);
}

char* copyText(const std::string& text) noexcept {
  // Texts from outside (server headers and bodies, parser messages) may hold bytes that are not
  // UTF-8: each byte that starts no well-formed sequence becomes U+FFFD.
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  // Two passes: the first sizes the copy, the second writes it. For "a\xFFb" the size is 1 + 3 + 1
  // = 5 bytes, plus the terminator.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  std::size_t size = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = platform::utf8SequenceLength(bytes + at, text.size() - at);
    // A length of 0 means no well-formed sequence starts here: one byte is consumed and three are
    // written.
    size += length == 0 ? sizeof kReplacement - 1 : length;
    at += length == 0 ? 1 : length;
  }
  // Returns NULL rather than raising, because the function is noexcept.
  auto* copy = static_cast<char*>(std::malloc(size + 1));
  if (copy == nullptr) return nullptr;
  char* out = copy;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = platform::utf8SequenceLength(bytes + at, text.size() - at);
    if (length == 0) {
      out = std::copy_n(kReplacement, sizeof kReplacement - 1, out);
      ++at;
    } else {
      out = std::copy_n(text.data() + at, length, out);
      at += length;
    }
  }
  *out = '\0';
  return copy;
}

void failNullArgument(const char* argument) {
  throw platform::InvalidArgumentException(std::string("Argument ") + argument + " must not be NULL");
}

void failHandleClass(const char* argument, const std::type_info& expected, const Object* given) {
  int status = 0;
  // The demangled buffer is malloc'ed, so free releases it. When demangling fails, the message
  // uses the raw type name.
  const std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(expected.name(), nullptr, nullptr, &status),
                                                    std::free);
  throw platform::InvalidArgumentException(std::string("Argument ") + argument + " must be a " +
                                           (status == 0 && name ? name.get() : expected.name()) + ", not a " +
                                           given->className());
}

std::exception_ptr nullArgumentFailure(const char* argument) noexcept {
  // Raises and catches so the InvalidArgumentException is held as an exception_ptr.
  try {
    failNullArgument(argument);
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

std::string requireText(const char* text, const char* argument) {
  if (text == nullptr) failNullArgument(argument);
  return std::string(text);
}

std::optional<std::string> optionalText(const char* text) {
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

VornikBytes bytesOf(std::span<const std::uint8_t> bytes) {
  VornikBytes result{nullptr, 0};
  // Empty input gives {NULL, 0} without allocating.
  if (bytes.empty()) return result;
  result.bytes = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
  // Raising bad_alloc lets an entry guard answer the preallocated out-of-memory error.
  if (result.bytes == nullptr) throw std::bad_alloc();
  std::memcpy(result.bytes, bytes.data(), bytes.size());
  result.length = bytes.size();
  return result;
}

std::vector<std::uint8_t> bytesFrom(const std::uint8_t* bytes, std::size_t length, const char* argument) {
  // NULL is accepted only with a length of 0, which gives an empty vector.
  if (bytes == nullptr && length != 0) failNullArgument(argument);
  return length == 0 ? std::vector<std::uint8_t>() : std::vector<std::uint8_t>(bytes, bytes + length);
}

platform::Error bridgedError(std::exception_ptr failure) {
  platform::Error::UserInfo info;
  // The message is read before the failure is moved into the user information.
  const auto message = failure ? messageOf(failure) : std::nullopt;
  info.emplace_back("BridgedException", std::move(failure));
  info.emplace_back("BridgedExceptionOrigin", std::string());
  if (message) info.emplace_back(platform::kLocalizedDescriptionKey, *message);
  return platform::Error("BridgedException", 0, std::move(info));
}

VornikError* newError(platform::Error error) noexcept {
  try {
    return new VornikError(std::move(error));
  } catch (...) {
    // The out-of-memory error is immortal, so the caller's later release of it does nothing.
    return outOfMemory;
  }
}

VornikError* newError(std::exception_ptr failure, ErrorBridge bridge) noexcept {
  if (isOutOfMemory(failure)) return outOfMemory;
  try {
    return new VornikError(bridge(std::move(failure)));
  } catch (...) {
    return outOfMemory;
  }
}

const platform::Error& errorOf(const VornikError* handle) { return handle->error; }

VornikException* newException(std::exception_ptr failure) { return new VornikException(std::move(failure)); }

const std::exception_ptr& exceptionOf(const VornikException* handle) { return handle->failure; }

void refuseInForkedChild() { dispatch::refuseInForkedChild(); }

bool isShutDown() noexcept { return dispatch::isForkedChild() || dispatch::isShuttingDown(); }

void throwShutDown() {
  // In a forked child this raises the fork refusal first, so the shutdown message is seen only in
  // other processes.
  refuseInForkedChild();
  throw platform::IllegalStateException(std::string("The Vornik libraries have been shut down"));
}

void failSoon(std::exception_ptr failure, void (*fail)(void*, std::exception_ptr), void* state,
              void (*drop)(void*)) noexcept {
  struct Pending {
    std::exception_ptr failure;
    void (*fail)(void*, std::exception_ptr);
    void* state;
    void (*drop)(void*);
  };
  // The failure is copied, not moved, so the fallback at the end can still deliver it.
  auto* pending = new (std::nothrow) Pending{failure, fail, state, drop};
  // If the Pending cannot be allocated, or the stop has begun, the task is skipped and the failure
  // is delivered on the calling thread.
  if (pending != nullptr && !dispatch::isShuttingDown()) {
    try {
      // A task rather than posted work: a stop that races the hand-off still ends the task, and
      // the failure is delivered then (see runWithCompletion).
      static const auto nothing = []() -> asio::awaitable<void> { co_return; };
      // The completion calls fail, then drop, then frees the Pending, so state is released only
      // after the failure has been delivered.
      async::runWithCompletion<void>(dispatch::ioDispatcher(), nothing(), [pending](std::exception_ptr) {
        pending->fail(pending->state, std::move(pending->failure));
        pending->drop(pending->state);
        delete pending;
      });
      return;
    } catch (...) {
      // Nothing was queued: the failure is delivered here instead.
    }
  }
  delete pending;
  fail(state, std::move(failure));
  drop(state);
}

}  // namespace vornik::platform::capi

using vornik::platform::capi::carriedException;
using vornik::platform::capi::copyText;
using vornik::platform::capi::Object;
using vornik::platform::capi::quietly;
using vornik::platform::capi::quietlyInAnyProcess;
using vornik::platform::capi::Ref;
using vornik::platform::capi::requireHandle;

// The name is read from the member, because the parameter has been moved. The member is ready
// because failure is declared before name.
VornikException::VornikException(std::exception_ptr failure)
    : Object("VSSDKException"), failure(std::move(failure)), name(vornik::platform::capi::nameOf(this->failure)) {}

VornikError::VornikError(vornik::platform::Error value) : Object("VornikError"), error(std::move(value)) {}

VornikError::VornikError(vornik::platform::Error value, Immortal) : Object("VornikError", Immortal{}), error(std::move(value)) {}

extern "C" {

void* VornikRetain(void* object) {
  // Runs in any process and tolerates NULL. It returns the object so a call can be chained.
  return quietlyInAnyProcess([&]() -> void* {
    if (object != nullptr) static_cast<Object*>(object)->retain();
    return object;
  });
}

void VornikRelease(void* object) {
  // Behind quietly: in a forked child the body is refused, and nothing is released.
  quietly([&] { if (object != nullptr) static_cast<Object*>(object)->release(); });
}

const char* VornikObject_className(const void* object) {
  // NULL gives an empty string. For an exception, the class name is the one nameOf derived.
  return quietlyInAnyProcess([&] { return object == nullptr ? "" : static_cast<const Object*>(object)->className(); });
}

int64_t VornikLiveObjectCount(void) {
  return quietlyInAnyProcess([&] { return vornik::platform::capi::liveObjects().load(std::memory_order_relaxed); });
}

void VornikFree(void* memory) {
  quietlyInAnyProcess([&] { std::free(memory); });
}

const char* VornikError_domain(const VornikError* error) {
  // The returned text is borrowed from the error's domain and stays valid while the handle lives.
  return quietlyInAnyProcess([&] { return error == nullptr ? "" : requireHandle(error, "error")->error.domain().c_str(); });
}

int64_t VornikError_code(const VornikError* error) {
  return quietlyInAnyProcess([&] { return requireHandle(error, "error")->error.code(); });
}

char* VornikError_localizedDescription(const VornikError* error) {
  return quietlyInAnyProcess([&]() -> char* { return copyText(requireHandle(error, "error")->error.localizedDescription()); });
}

size_t VornikError_userInfoCount(const VornikError* error) {
  return quietlyInAnyProcess([&] { return requireHandle(error, "error")->error.userInfo().size(); });
}

char* VornikError_userInfoKeyAt(const VornikError* error, size_t index) {
  return quietlyInAnyProcess([&]() -> char* {
    if (error == nullptr) return nullptr;
    const auto& info = requireHandle(error, "error")->error.userInfo();
    // An index past the end answers NULL. Keys come in the order stored in the user information.
    return index < info.size() ? copyText(info[index].first) : nullptr;
  });
}

char* VornikError_userInfoText(const VornikError* error, const char* key) {
  return quietlyInAnyProcess([&]() -> char* {
    if (error == nullptr || key == nullptr) return nullptr;
    const auto* value = requireHandle(error, "error")->error.find(key);
    if (value == nullptr) return nullptr;
    // Text is copied as it is, an integer becomes its decimal form, and a failure becomes its
    // description; a null failure gives NULL.
    if (const auto* text = std::get_if<std::string>(value)) return copyText(*text);
    if (const auto* number = std::get_if<std::int64_t>(value)) return copyText(std::to_string(*number));
    const auto& failure = std::get<std::exception_ptr>(*value);
    return failure ? copyText(vornik::platform::describeException(failure)) : nullptr;
  });
}

VornikException* VornikError_userInfoException(const VornikError* error, const char* key) {
  return quietlyInAnyProcess([&]() -> VornikException* {
    // The handle is borrowed from the error; see carriedException.
    return error == nullptr || key == nullptr ? nullptr : carriedException(requireHandle(error, "error"), key);
  });
}

char* VornikException_message(const VornikException* failure) {
  return quietlyInAnyProcess([&]() -> char* {
    if (failure == nullptr) return nullptr;
    const auto message = vornik::platform::capi::messageOf(requireHandle(failure, "failure")->failure);
    return message ? copyText(*message) : nullptr;
  });
}

VornikException* VornikException_cause(const VornikException* constFailure) {
  return quietlyInAnyProcess([&]() -> VornikException* {
    if (constFailure == nullptr) return nullptr;
    auto* failure = const_cast<VornikException*>(requireHandle(constFailure, "failure"));
    // call_once makes at most one cause handle, even when callers race. A failure that is not a
    // Throwable, or has no cause, leaves it null.
    std::call_once(failure->causeOnce, [failure] {
      try {
        std::rethrow_exception(failure->failure);
      } catch (const vornik::platform::Throwable& e) {
        if (auto cause = e.cause()) {
          failure->cause = Ref<VornikException>::adopt(vornik::platform::capi::newException(std::move(cause)));
        }
      } catch (...) {
      }
    });
    // The cause is borrowed; the exception keeps it until it is freed.
    return failure->cause.get();
  });
}

char* VornikException_description(const VornikException* failure) {
  return quietlyInAnyProcess([&]() -> char* {
    return copyText(vornik::platform::describeException(requireHandle(failure, "failure")->failure));
  });
}

bool VornikException_isCancellation(const VornikException* failure) {
  return quietlyInAnyProcess([&] { return vornik::platform::isCancellation(requireHandle(failure, "failure")->failure); });
}

VornikException* VornikException_initCancellation(void) {
  // Behind quietly: in a forked child this answers NULL. Otherwise the caller owns the +1.
  return quietly([]() -> VornikException* {
    return vornik::platform::capi::newException(std::make_exception_ptr(vornik::platform::CancellationException()));
  });
}

void VornikPlatform_shutdown(void) {
  // Behind quietly: in a forked child the stop is not called here.
  quietly([&] { vornik::platform::dispatch::shutdown(); });
}

}  // extern "C"
