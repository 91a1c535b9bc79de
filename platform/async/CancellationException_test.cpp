/*
 * Tests how cancellations are classified and normalised. A table of exception_ptr cases checks
 * isCancellation: null, the own type, a subclass, asio codes, other errors and a thrown int. A
 * second test checks that normalizeCancellation wraps asio's operation_aborted with the original
 * as cause. It also checks that null, the SDK's own type and unrelated errors come back as the
 * identical pointer.
 */
#include "vornik/platform/async/CancellationException.h"

#include <asio/error.hpp>
#include <asio/experimental/channel_error.hpp>
#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>

namespace vornik::platform {
namespace {

// A subclass, to show that isCancellation matches through its catch clause and so accepts derived
// types.
class DerivedCancellation : public CancellationException {
 public:
  using CancellationException::CancellationException;
};

TEST(CancellationExceptionTest, IsCancellationClassifiesEveryKind) {
  const struct {
    const char* name;
    std::exception_ptr error;
    bool expected;
  } cases[] = {
      {"null", nullptr, false},
      {"own type", std::make_exception_ptr(CancellationException()), true},
      {"subclass", std::make_exception_ptr(DerivedCancellation()), true},
      {"asio operation_aborted", std::make_exception_ptr(std::system_error(asio::error::operation_aborted)), true},
      {"asio channel_cancelled",
       std::make_exception_ptr(std::system_error(asio::experimental::error::channel_cancelled)), true},
      // Other system errors are failures, not cancellations.
      {"asio connection_refused", std::make_exception_ptr(std::system_error(asio::error::connection_refused)), false},
      {"plain exception", std::make_exception_ptr(std::runtime_error("x")), false},
      {"other throwable", std::make_exception_ptr(IllegalStateException(std::string("x"))), false},
      {"not an exception", std::make_exception_ptr(7), false},
  };
  // Each row carries its name, so a failure shows which case broke.
  for (const auto& c : cases) EXPECT_EQ(isCancellation(c.error), c.expected) << c.name;
}

TEST(CancellationExceptionTest, NormalizeTurnsAsioCancellationIntoOwnTypeKeepingTheCause) {
  const auto aborted = std::make_exception_ptr(std::system_error(asio::error::operation_aborted));
  const auto normalized = normalizeCancellation(aborted);
  try {
    std::rethrow_exception(normalized);
  } catch (const CancellationException& e) {
    // The cause is the very exception_ptr passed in, compared by identity.
    EXPECT_EQ(e.cause(), aborted);
  } catch (...) {
    FAIL() << "not a CancellationException";
  }
  EXPECT_EQ(normalizeCancellation(nullptr), nullptr);
  const auto own = std::make_exception_ptr(CancellationException());
  // Equal exception_ptrs here mean the same exception object returned unchanged, not a new
  // wrapper.
  EXPECT_EQ(normalizeCancellation(own), own);
  const auto other = std::make_exception_ptr(std::runtime_error("x"));
  EXPECT_EQ(normalizeCancellation(other), other);
}

}  // namespace
}  // namespace vornik::platform
