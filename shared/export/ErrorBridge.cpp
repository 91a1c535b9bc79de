#include "vornik/shared/export/ErrorBridge.h"

#include <optional>
#include <string>

namespace vornik::sdk {
namespace {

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

}  // namespace

platform::Error bridgeError(std::exception_ptr failure) {
  platform::Error::UserInfo info;
  const auto message = failure ? messageOf(failure) : std::nullopt;
  info.emplace_back(kBridgedExceptionKey, std::move(failure));
  info.emplace_back(kBridgedExceptionOriginKey, std::string());
  if (message) info.emplace_back(platform::kLocalizedDescriptionKey, *message);
  return platform::Error(kBridgedExceptionDomain, 0, std::move(info));
}

const data::VornikError* asVornikError(const platform::Error& error) {
  const auto* value = error.find(kBridgedExceptionKey);
  if (value == nullptr) return nullptr;
  const auto* carried = std::get_if<std::exception_ptr>(value);
  if (carried == nullptr || !*carried) return nullptr;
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
