#include "vornik/shared/export/CApi.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "vornik/platform/async/CancellationException.h"
#include "vornik/shared/common/data/VornikError.h"
#include "vornik/shared/export/ErrorBridge.h"

namespace vornik::sdk::capi {
namespace {

std::atomic<std::int64_t>& liveObjects() {
  static std::atomic<std::int64_t> count{0};
  return count;
}

}  // namespace

Object::Object(const char* className) noexcept : className_(className) {
  liveObjects().fetch_add(1, std::memory_order_relaxed);
}

Object::~Object() { liveObjects().fetch_sub(1, std::memory_order_relaxed); }

char* copyText(const std::string& text) noexcept {
  auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

void failNullArgument(const char* argument) {
  throw platform::InvalidArgumentException(std::string("Argument ") + argument + " must not be NULL");
}

std::string requireText(const char* text, const char* argument) {
  if (text == nullptr) failNullArgument(argument);
  return std::string(text);
}

std::optional<std::string> optionalText(const char* text) {
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

VSSDKBytes bytesOf(const std::vector<std::uint8_t>& bytes) {
  VSSDKBytes result{nullptr, 0};
  if (bytes.empty()) return result;
  result.bytes = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
  if (result.bytes == nullptr) throw std::bad_alloc();
  std::memcpy(result.bytes, bytes.data(), bytes.size());
  result.length = bytes.size();
  return result;
}

std::vector<std::uint8_t> bytesFrom(const std::uint8_t* bytes, std::size_t length, const char* argument) {
  if (bytes == nullptr && length != 0) failNullArgument(argument);
  return length == 0 ? std::vector<std::uint8_t>() : std::vector<std::uint8_t>(bytes, bytes + length);
}

void failHostValue(const char* what) {
  throw platform::IllegalStateException(std::string("The host finished ") + what + " with a value of the wrong type");
}

std::string textOf(const HostValue& value, const char* what) {
  const auto* text = std::get_if<std::string>(&value);
  if (text == nullptr) failHostValue(what);
  return *text;
}

bool boolOf(const HostValue& value, const char* what) {
  const auto* flag = std::get_if<bool>(&value);
  if (flag == nullptr) failHostValue(what);
  return *flag;
}

std::chrono::system_clock::time_point instantOf(const HostValue& value, const char* what) {
  const auto* instant = std::get_if<std::chrono::system_clock::time_point>(&value);
  if (instant == nullptr) failHostValue(what);
  return *instant;
}

}  // namespace vornik::sdk::capi

using vornik::sdk::capi::Object;
using vornik::sdk::capi::Ref;

// A failure object. Its class name is "VSSDK" and the simple name of the failure's type; its
// cause is wrapped on first read and kept, so that the borrowed cause lives as long as it does.
struct VSSDKException final : Object {
  explicit VSSDKException(std::exception_ptr failure)
      : Object("VSSDKException"), failure(std::move(failure)), name(nameOf(this->failure)) {}
  const char* className() const noexcept override { return name.c_str(); }

  static std::string nameOf(const std::exception_ptr& failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const vornik::platform::Throwable& e) {
      const std::string simple = e.simpleName();
      return simple.empty() ? "VSSDKException" : "VSSDK" + simple;
    } catch (...) {
      return "VSSDKException";
    }
  }

  const std::exception_ptr failure;
  const std::string name;
  std::once_flag causeOnce;
  Ref<VSSDKException> cause;
};

// A platform error; the failure it carries under "BridgedException" is wrapped once, up front.
struct VSSDKError final : Object {
  explicit VSSDKError(vornik::platform::Error value) : Object("VSSDKError"), error(std::move(value)) {}
  const vornik::platform::Error error;
  std::mutex mutex;
  std::vector<std::pair<std::string, Ref<VSSDKException>>> carried;
};

struct VSSDKHostCompletion final : Object {
  explicit VSSDKHostCompletion(vornik::sdk::capi::HostSink sink)
      : Object("VSSDKHostCompletion"), sink(std::move(sink)) {}
  ~VSSDKHostCompletion() override {
    finish(std::make_exception_ptr(vornik::platform::IllegalStateException(
               std::string("The host released a completion without finishing it"))),
           std::nullopt);
  }
  bool finish(std::exception_ptr failure, std::optional<vornik::sdk::capi::HostValue> value) noexcept {
    if (done.exchange(true, std::memory_order_acq_rel)) return false;
    try {
      sink(std::move(failure), std::move(value));
    } catch (...) {
      return false;
    }
    return true;
  }
  vornik::sdk::capi::HostSink sink;
  std::atomic<bool> done{false};
};

namespace vornik::sdk::capi {

VSSDKError* newError(std::exception_ptr failure) noexcept {
  try {
    return new VSSDKError(bridgeError(std::move(failure)));
  } catch (...) {
    return nullptr;
  }
}

VSSDKException* newException(std::exception_ptr failure) { return new VSSDKException(std::move(failure)); }

const std::exception_ptr& exceptionOf(const VSSDKException* handle) { return handle->failure; }

VSSDKHostCompletion* newHostCompletion(HostSink sink) { return new VSSDKHostCompletion(std::move(sink)); }

}  // namespace vornik::sdk::capi

namespace {

using namespace vornik::sdk::capi;

// The borrowed wrapper of the failure under `key`, made once per key.
VSSDKException* carriedException(const VSSDKError* constError, const std::string& key) {
  auto* error = const_cast<VSSDKError*>(constError);
  const auto* value = error->error.find(key);
  const auto* failure = value != nullptr ? std::get_if<std::exception_ptr>(value) : nullptr;
  if (failure == nullptr || !*failure) return nullptr;
  std::lock_guard lock(error->mutex);
  for (const auto& [name, handle] : error->carried) {
    if (name == key) return handle.get();
  }
  error->carried.emplace_back(key, Ref<VSSDKException>::adopt(newException(*failure)));
  return error->carried.back().second.get();
}

bool finishHost(VSSDKHostCompletion* completion, std::exception_ptr failure, std::optional<HostValue> value) {
  if (completion == nullptr) return false;
  return completion->finish(std::move(failure), std::move(value));
}

}  // namespace

extern "C" {

void* VSSDKRetain(void* object) {
  if (object != nullptr) static_cast<Object*>(object)->retain();
  return object;
}

void VSSDKRelease(void* object) {
  if (object != nullptr) static_cast<Object*>(object)->release();
}

const char* VSSDKObject_className(const void* object) {
  return object == nullptr ? "" : static_cast<const Object*>(object)->className();
}

void VSSDKFree(void* memory) { std::free(memory); }

int64_t VSSDKLiveObjectCount(void) { return liveObjects().load(std::memory_order_relaxed); }

const char* VSSDKError_domain(const VSSDKError* error) { return error == nullptr ? "" : error->error.domain().c_str(); }

int64_t VSSDKError_code(const VSSDKError* error) { return error == nullptr ? 0 : error->error.code(); }

char* VSSDKError_localizedDescription(const VSSDKError* error) {
  return quietly([&]() -> char* { return error == nullptr ? nullptr : copyText(error->error.localizedDescription()); });
}

char* VSSDKError_userInfoText(const VSSDKError* error, const char* key) {
  return quietly([&]() -> char* {
    if (error == nullptr || key == nullptr) return nullptr;
    const auto* value = error->error.find(key);
    const auto* text = value != nullptr ? std::get_if<std::string>(value) : nullptr;
    return text == nullptr ? nullptr : copyText(*text);
  });
}

VSSDKException* VSSDKError_userInfoException(const VSSDKError* error, const char* key) {
  return quietly([&]() -> VSSDKException* {
    return error == nullptr || key == nullptr ? nullptr : carriedException(error, key);
  });
}

VSSDKVornikError* VSSDKError_asVornikError(const VSSDKError* error) {
  return quietly([&]() -> VSSDKVornikError* {
    if (error == nullptr || vornik::sdk::asVornikError(error->error) == nullptr) return nullptr;
    return carriedException(error, vornik::sdk::kBridgedExceptionKey);
  });
}

VSSDKError* VSSDKError_initWithException(VSSDKException* failure) {
  return failure == nullptr ? nullptr : newError(failure->failure);
}

char* VSSDKException_message(const VSSDKException* failure) {
  return quietly([&]() -> char* {
    if (failure == nullptr) return nullptr;
    try {
      std::rethrow_exception(failure->failure);
    } catch (const vornik::platform::Throwable& e) {
      const auto message = e.message();
      return message ? copyText(*message) : nullptr;
    } catch (const std::exception& e) {
      return copyText(e.what());
    } catch (...) {
      return nullptr;
    }
  });
}

VSSDKException* VSSDKException_cause(const VSSDKException* constFailure) {
  return quietly([&]() -> VSSDKException* {
    if (constFailure == nullptr) return nullptr;
    auto* failure = const_cast<VSSDKException*>(constFailure);
    std::call_once(failure->causeOnce, [failure] {
      try {
        std::rethrow_exception(failure->failure);
      } catch (const vornik::platform::Throwable& e) {
        if (auto cause = e.cause()) failure->cause = Ref<VSSDKException>::adopt(newException(std::move(cause)));
      } catch (...) {
      }
    });
    return failure->cause.get();
  });
}

char* VSSDKException_description(const VSSDKException* failure) {
  return quietly([&]() -> char* {
    return failure == nullptr ? nullptr : copyText(vornik::platform::describeException(failure->failure));
  });
}

bool VSSDKException_isVornikError(const VSSDKException* failure) {
  if (failure == nullptr) return false;
  try {
    std::rethrow_exception(failure->failure);
  } catch (const vornik::sdk::data::VornikError&) {
    return true;
  } catch (...) {
    return false;
  }
}

bool VSSDKException_isCancellation(const VSSDKException* failure) {
  return failure != nullptr && vornik::platform::isCancellation(failure->failure);
}

VSSDKException* VSSDKException_initCancellation(void) {
  return quietly([]() -> VSSDKException* {
    return newException(std::make_exception_ptr(vornik::platform::CancellationException()));
  });
}

bool VSSDKHostCompletion_finish(VSSDKHostCompletion* completion) {
  return finishHost(completion, nullptr, HostValue(std::monostate{}));
}

bool VSSDKHostCompletion_finishWithText(VSSDKHostCompletion* completion, const char* text) {
  if (text == nullptr) {
    return finishHost(completion,
                      std::make_exception_ptr(vornik::platform::IllegalStateException(
                          std::string("The host finished a completion with a NULL text"))),
                      std::nullopt);
  }
  return quietly([&] { return finishHost(completion, nullptr, HostValue(std::string(text))); });
}

bool VSSDKHostCompletion_finishWithInstant(VSSDKHostCompletion* completion, int64_t epochMillis) {
  const std::chrono::system_clock::time_point instant{std::chrono::milliseconds(epochMillis)};
  return finishHost(completion, nullptr, HostValue(instant));
}

bool VSSDKHostCompletion_finishWithBool(VSSDKHostCompletion* completion, bool value) {
  return finishHost(completion, nullptr, HostValue(value));
}

bool VSSDKHostCompletion_finishWithObject(VSSDKHostCompletion* completion, void* object) {
  if (object == nullptr) {
    return finishHost(completion,
                      std::make_exception_ptr(vornik::platform::IllegalStateException(
                          std::string("The host finished a completion with a NULL object"))),
                      std::nullopt);
  }
  return finishHost(completion, nullptr, HostValue(Ref<Object>::retain(static_cast<Object*>(object))));
}

bool VSSDKHostCompletion_finishWithException(VSSDKHostCompletion* completion, VSSDKException* failure) {
  std::exception_ptr error = failure != nullptr
                                 ? failure->failure
                                 : std::make_exception_ptr(vornik::platform::IllegalStateException(
                                       std::string("The host failed a completion without a failure")));
  return finishHost(completion, std::move(error), std::nullopt);
}

}  // extern "C"
