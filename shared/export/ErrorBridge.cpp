/*
 * Reads back the SDK error object inside a bridged platform error: the entry under the
 * bridged-exception key is rethrown and caught as a VornikError, and a raw failure is rethrown
 * first to reach a platform error.
 */
#include "vornik/shared/export/ErrorBridge.h"

#include "vornik/platform/export/CInterface.h"

#include <optional>
#include <string>

namespace vornik::sdk {

platform::Error bridgeError(std::exception_ptr failure) { return platform::capi::bridgedError(std::move(failure)); }

const data::VornikError* asVornikError(const platform::Error& error) {
  const auto* value = error.find(kBridgedExceptionKey);
  if (value == nullptr) return nullptr;
  const auto* carried = std::get_if<std::exception_ptr>(value);
  if (carried == nullptr || !*carried) return nullptr;
  // Rethrowing is how the type held by the exception_ptr gets tested; any other type gives null.
  try {
    std::rethrow_exception(*carried);
  } catch (const data::VornikError& e) {
    // The exception object is owned by the exception_ptr stored in `error`.
    return &e;
  } catch (...) {
    return nullptr;
  }
}

const data::VornikError* asVornikError(const std::exception_ptr& failure) {
  if (!failure) return nullptr;
  try {
    std::rethrow_exception(failure);
  } catch (const platform::Error& e) {
    return asVornikError(e);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace vornik::sdk
