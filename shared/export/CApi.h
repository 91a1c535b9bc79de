// The shared library's part of the C interface on top of the libraries' C core: host completions
// and the JSON forms. Internal: not installed.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "vornik/platform/export/CInterface.h"
#include "vornik/shared/export/VSSDKBase.h"

namespace vornik::sdk::capi {

using platform::capi::bytesFrom;
using platform::capi::bytesOf;
using platform::capi::callWithError;
using platform::capi::Claim;
using platform::capi::copyText;
using platform::capi::errorAs;
using platform::capi::exceptionOf;
using platform::capi::failNullArgument;
using platform::capi::guarded;
using platform::capi::isEnumValue;
using platform::capi::make;
using platform::capi::newError;
using platform::capi::newException;
using platform::capi::newFailure;
using platform::capi::nullArgumentFailure;
using platform::capi::Object;
using platform::capi::optionalText;
using platform::capi::optionalTextOf;
using platform::capi::quietly;
using platform::capi::Ref;
using platform::capi::handleOrNull;
using platform::capi::optionalHandle;
using platform::capi::requireHandle;
using platform::capi::requireHandles;
using platform::capi::requireText;
using platform::capi::runAsync;
using platform::capi::ValueObject;

/// Defines the C struct `Name` as a handle holding a `Value`.
#define VSSDK_DEFINE_HANDLE(Name, ...) VORNIK_DEFINE_HANDLE(Name, __VA_ARGS__)

/// What a host completion delivers.
using HostValue = std::variant<std::monostate, std::string, std::chrono::system_clock::time_point, Ref<Object>, bool>;
/// Receives the outcome of a host completion exactly once: a value or a failure. Answers whether
/// the waiting side took it (false once that side stopped waiting, e.g. after its cancellation).
using HostSink = std::function<bool(std::exception_ptr, std::optional<HostValue>)>;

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

}  // namespace vornik::sdk::capi

// Defines <Handle>_encodeToJson and <Handle>_initWithJson for a handle whose `value` is a record
// with a `serializer()`; expanded inside extern "C" in units that include the JSON serialization.
#define VSSDK_DEFINE_JSON_FORMS(Handle, Record)                                                            \
  char* Handle##_encodeToJson(const Handle* handle) {                                                      \
    return quietly([&]() -> char* {                                                                        \
      return copyText(serialization::Json::defaults().encodeToString(Record::serializer(),                 \
                                                                     requireHandle(handle, "handle")->value)); \
    });                                                                                                    \
  }                                                                                                        \
  Handle* Handle##_initWithJson(const char* json, VornikError** error) {                                    \
    return guarded(error, [&] {                                                                            \
      return new Handle(                                                                                   \
          serialization::Json::defaults().decodeFromString(Record::serializer(), requireText(json, "json"))); \
    });                                                                                                    \
  }

// Defines <CEnum>_encodeToJson and <CEnum>_initWithJson for a C enumeration whose values are the
// ordinals of `Enum`; the same units as above expand it. A value out of range encodes as NULL.
#define VSSDK_DEFINE_ENUM_JSON_FORMS(CEnum, Enum)                                                          \
  char* CEnum##_encodeToJson(CEnum value) {                                                                \
    return quietly([&]() -> char* {                                                                        \
      if (!isEnumValue(value, CEnum##_count)) return nullptr;                                             \
      return copyText(serialization::Json::defaults().encodeToString(                                      \
          serialization::EnumSerializer<Enum>::instance(), static_cast<Enum>(value)));                     \
    });                                                                                                    \
  }                                                                                                        \
  bool CEnum##_initWithJson(const char* json, CEnum* value, VornikError** error) {                         \
    return guarded(error, [&] {                                                                            \
      const auto decoded = serialization::Json::defaults().decodeFromString(                               \
          serialization::EnumSerializer<Enum>::instance(), requireText(json, "json"));                     \
      *requireHandle(value, "value") = static_cast<CEnum>(decoded);                                        \
      return true;                                                                                         \
    });                                                                                                    \
  }
