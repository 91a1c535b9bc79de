// Helpers of the HTTP engine's tests: running an exchange to its end, trusting the test CA.
#pragma once

#include <asio.hpp>
#include <optional>
#include <utility>

#include "vornik/platform/net/HttpEngine.h"
#include "vornik/testing/TestCertificateAuthority.h"

namespace vornik::platform::net::testing {

/// Runs `work` on a fresh io_context in the calling thread and answers its result (or rethrows).
template <class T>
T runToEnd(asio::awaitable<T> work) {
  asio::io_context io;
  auto future = asio::co_spawn(io, std::move(work), asio::use_future);
  io.run();
  return future.get();
}

inline HttpResponse sendAndWait(HttpRequest request) {
  return runToEnd(HttpEngine::shared().send(std::move(request)));
}

/// Trusts the test run's CA while it lives, then trusts what was trusted before.
class TrustTestCa {
 public:
  explicit TrustTestCa(std::optional<std::filesystem::path> file =
                           vornik::testing::TestCertificateAuthority::shared().caCertificateFile())
      : previous_(HttpEngine::shared().extraCaFile()) {
    HttpEngine::shared().setExtraCaFile(std::move(file));
  }
  ~TrustTestCa() { HttpEngine::shared().setExtraCaFile(previous_); }
  TrustTestCa(const TrustTestCa&) = delete;
  TrustTestCa& operator=(const TrustTestCa&) = delete;

 private:
  std::optional<std::filesystem::path> previous_;
};

}  // namespace vornik::platform::net::testing
