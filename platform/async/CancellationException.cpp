/*
 * Recognises cancellations in two forms and converts the asio form into the SDK's type. The two
 * forms are the SDK's own CancellationException and asio's operation_aborted or channel_cancelled
 * system_error. Both public functions rethrow the exception_ptr to reach the dynamic type of the
 * exception behind it.
 */
#include "vornik/platform/async/CancellationException.h"

#include <asio/error.hpp>
#include <asio/experimental/channel_error.hpp>

#include <system_error>
#include <utility>

namespace vornik::platform {
namespace {

bool isAsioCancellation(const std::system_error& error) noexcept {
  const std::error_code code = error.code();
  // Compared by error_code, so only these two asio codes count; other system errors such as
  // connection_refused are failures.
  return code == asio::error::operation_aborted || code == asio::experimental::error::channel_cancelled;
}

}  // namespace

std::string CancellationException::qualifiedName() const { return "vornik.platform.CancellationException"; }

bool isCancellation(const std::exception_ptr& error) noexcept {
  if (!error) return false;
  try {
    // Catch order: the SDK type first, then system_error, and anything else, even a thrown
    // non-exception value, is not a cancellation.
    std::rethrow_exception(error);
  } catch (const CancellationException&) {
    return true;
  } catch (const std::system_error& failure) {
    return isAsioCancellation(failure);
  } catch (...) {
    return false;
  }
}

std::exception_ptr normalizeCancellation(std::exception_ptr error) {
  if (!error) return error;
  try {
    std::rethrow_exception(error);
  } catch (const CancellationException&) {
    return error;
  } catch (const std::system_error& failure) {
    // The original error becomes the cause, so its code stays reachable; every other error comes
    // back as the same pointer.
    if (isAsioCancellation(failure)) return std::make_exception_ptr(CancellationException(std::string("The task was cancelled"), error));
    return error;
  } catch (...) {
    return error;
  }
}

}  // namespace vornik::platform
