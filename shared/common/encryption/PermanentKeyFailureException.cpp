#include "vornik/shared/common/encryption/PermanentKeyFailureException.h"

#include <utility>

#include "vornik/shared/common/data/HashCode.h"

namespace vornik::sdk::encryption {
namespace {

const PermanentKeyFailureException* asPermanentKeyFailure(const std::exception_ptr& error) {
  if (!error) return nullptr;
  try {
    std::rethrow_exception(error);
  } catch (const PermanentKeyFailureException& failure) {
    return &failure;  // the exception object lives as long as `error`
  } catch (...) {
    return nullptr;
  }
}

// The address of the exception object, which stays the same for every copy of `error`.
const void* exceptionObject(const std::exception_ptr& error) {
  if (!error) return nullptr;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& object) {
    return &object;
  } catch (...) {
    // Without a common base there is no address to take; all such causes share one hash.
    return nullptr;
  }
}

}  // namespace

PermanentKeyFailureException::PermanentKeyFailureException(std::exception_ptr cause)
    : VornikError(std::nullopt, std::move(cause)) {}

PermanentKeyFailureException::~PermanentKeyFailureException() = default;

PermanentKeyFailureException PermanentKeyFailureException::copy(std::exception_ptr cause) const {
  return PermanentKeyFailureException(std::move(cause));
}

bool PermanentKeyFailureException::operator==(const PermanentKeyFailureException& other) const {
  const std::exception_ptr mine = cause();
  const std::exception_ptr theirs = other.cause();
  if (mine == theirs) return true;
  const auto* left = asPermanentKeyFailure(mine);
  const auto* right = asPermanentKeyFailure(theirs);
  return left != nullptr && right != nullptr && *left == *right;
}

std::int32_t PermanentKeyFailureException::hash() const {
  const std::exception_ptr error = cause();
  if (!error) return 0;
  if (const auto* failure = asPermanentKeyFailure(error)) return failure->hash();
  return data::identityHash(exceptionObject(error));
}

std::string PermanentKeyFailureException::toString() const {
  return "PermanentKeyFailureException(cause=" + platform::describeException(cause()) + ")";
}

std::string PermanentKeyFailureException::qualifiedName() const {
  return "com.vornik.sdk.encryption.PermanentKeyFailureException";
}

}  // namespace vornik::sdk::encryption
