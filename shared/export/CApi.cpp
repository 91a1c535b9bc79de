/*
 * Bridges host completions and error handles across the C API. A VSSDKHostCompletion wraps a sink.
 * Each exported finish function turns its host argument into a HostValue or an exception_ptr and
 * passes it through finishHost to the completion. The completion then forwards results to the sink
 * under its mutex until one is taken without raising. textOf, boolOf and instantOf read a finished
 * value back and raise IllegalStateException when the host used the wrong finish function. Every
 * exported body except the NULL test and the instant range check runs inside quietly.
 */
#include "vornik/shared/export/CApi.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "vornik/platform/async/CancellationException.h"
#include "vornik/shared/common/data/VornikError.h"
#include "vornik/shared/export/ErrorBridge.h"

namespace vornik::sdk::capi {

// Always throws, so the callers below never read a missing alternative.
void failHostValue(const char* what) {
  throw platform::IllegalStateException(std::string("The host finished ") + what + " with a value of the wrong type");
}

// Returns a copy of the string alternative. Any other alternative, std::monostate included,
// raises.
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

// A finish counts once the sink took it: a sink that raises leaves the completion unfinished, so
// that a later finish, or the last release, still ends the waiting operation. A sink whose waiting
// side has stopped waiting (it was cancelled) finishes the completion with false.
struct VSSDKHostCompletion final : Object {
  explicit VSSDKHostCompletion(vornik::sdk::capi::HostSink sink)
      : Object("VSSDKHostCompletion"), sink(std::move(sink)) {}
  // Releasing an unfinished completion finishes it with an IllegalStateException, so the waiting
  // side is not left hanging. If a finish already counted, done makes this call do nothing. The
  // catch keeps a failure raised while building the exception as the failure that is passed on.
  ~VSSDKHostCompletion() override {
    std::exception_ptr failure;
    try {
      failure = std::make_exception_ptr(vornik::platform::IllegalStateException(
          std::string("The host released a completion without finishing it")));
    } catch (...) {
      failure = std::current_exception();
    }
    finish(std::move(failure), std::nullopt);
  }
  // The mutex is held across the sink call. Concurrent finishes and the destructor are therefore
  // serialized, and once one is taken, every later one returns false without calling the sink. The
  // result is the sink's answer, or false when it raised.
  bool finish(std::exception_ptr failure, std::optional<vornik::sdk::capi::HostValue> value) noexcept {
    const std::lock_guard lock(mutex);
    if (done) return false;
    bool taken = false;
    try {
      taken = sink(std::move(failure), std::move(value));
    } catch (...) {
      return false;
    }
    done = true;
    return taken;
  }
  vornik::sdk::capi::HostSink sink;
  std::mutex mutex;
  bool done = false;
};

namespace vornik::sdk::capi {

VSSDKHostCompletion* newHostCompletion(HostSink sink) { return new VSSDKHostCompletion(std::move(sink)); }

}  // namespace vornik::sdk::capi

namespace {

using namespace vornik::sdk::capi;

// A NULL completion answers false before requireHandle is reached.
bool finishHost(VSSDKHostCompletion* completion, std::exception_ptr failure, std::optional<HostValue> value) {
  if (completion == nullptr) return false;
  return requireHandle(completion, "completion")->finish(std::move(failure), std::move(value));
}

// Host misuse becomes the failure that finishes the completion, so the waiting side receives an
// error rather than no value.
std::exception_ptr hostMistake(const char* what) {
  return std::make_exception_ptr(
      vornik::platform::IllegalStateException(std::string("The host finished a completion with ") + what));
}

}  // namespace

extern "C" {

// Answers NULL for a NULL error or for one whose wrapped error is not a VornikError. Otherwise it
// answers the user-info entry stored under kBridgedExceptionKey.
VSSDKVornikError* VSSDKError_asVornikError(const VornikError* error) {
  return quietly([&]() -> VSSDKVornikError* {
    if (error == nullptr) return nullptr;
    const auto* checked = requireHandle(error, "error");
    if (vornik::sdk::asVornikError(checked->error) == nullptr) return nullptr;
    return VornikError_userInfoException(checked, vornik::sdk::kBridgedExceptionKey);
  });
}

VornikError* VSSDKError_initWithException(VornikException* failure) {
  return quietly([&] { return newError(requireHandle(failure, "failure")->failure, vornik::sdk::bridgeError); });
}

// The stored failure is rethrown and caught by type, so exceptions derived from VornikError count
// as well.
bool VSSDKException_isVornikError(const VornikException* failure) {
  if (failure == nullptr) return false;
  return quietly([&]() -> bool {
    try {
      std::rethrow_exception(requireHandle(failure, "failure")->failure);
    } catch (const vornik::sdk::data::VornikError&) {
      return true;
    } catch (...) {
      return false;
    }
  });
}

bool VSSDKHostCompletion_finish(VSSDKHostCompletion* completion) {
  // std::monostate stands for finishing with no value. textOf and the other readers would reject
  // it.
  return quietly([&] { return finishHost(completion, nullptr, HostValue(std::monostate{})); });
}

bool VSSDKHostCompletion_finishWithText(VSSDKHostCompletion* completion, const char* text) {
  return quietly([&] {
    // A NULL text still finishes the completion, with a failure.
    if (text == nullptr) return finishHost(completion, hostMistake("a NULL text"), std::nullopt);
    return finishHost(completion, nullptr, HostValue(std::string(text)));
  });
}

bool VSSDKHostCompletion_finishWithInstant(VSSDKHostCompletion* completion, int64_t epochMillis) {
  using std::chrono::system_clock;
  // The two assertions tie the header's limits to the exact millisecond range of
  // system_clock::duration. Any value that passes the range check below therefore converts without
  // overflow.
  static_assert(std::chrono::duration_cast<std::chrono::milliseconds>(system_clock::duration::max()).count() ==
                VSSDK_INSTANT_MAX_MILLIS);
  static_assert(std::chrono::duration_cast<std::chrono::milliseconds>(system_clock::duration::min()).count() ==
                VSSDK_INSTANT_MIN_MILLIS);
  // An out-of-range value answers false and does not finish, so the completion stays open for
  // another call.
  if (epochMillis < VSSDK_INSTANT_MIN_MILLIS || epochMillis > VSSDK_INSTANT_MAX_MILLIS) return false;
  return quietly([&] {
    // For example, epochMillis 1500 gives one and a half seconds after the system clock's epoch.
    const system_clock::time_point instant{std::chrono::milliseconds(epochMillis)};
    return finishHost(completion, nullptr, HostValue(instant));
  });
}

bool VSSDKHostCompletion_finishWithBool(VSSDKHostCompletion* completion, bool value) {
  return quietly([&] { return finishHost(completion, nullptr, HostValue(value)); });
}

bool VSSDKHostCompletion_finishWithObject(VSSDKHostCompletion* completion, void* object) {
  return quietly([&] {
    if (object == nullptr) return finishHost(completion, hostMistake("a NULL object"), std::nullopt);
    // The pointer is cast to Object without a check, so the host must pass an Object it made
    // through this API.
    return finishHost(completion, nullptr, HostValue(Ref<Object>::retain(static_cast<Object*>(object))));
  });
}

bool VSSDKHostCompletion_finishWithException(VSSDKHostCompletion* completion, VornikException* failure) {
  return quietly([&] {
    // A NULL failure finishes the completion with a misuse failure rather than leaving it without
    // one.
    if (failure == nullptr) return finishHost(completion, hostMistake("no failure"), std::nullopt);
    return finishHost(completion, requireHandle(failure, "failure")->failure, std::nullopt);
  });
}

}  // extern "C"
