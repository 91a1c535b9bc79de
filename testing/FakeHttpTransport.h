// An in-memory HTTP transport for fault injection: answers from a responder, fails chosen requests.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "vornik/platform/net/HttpTransport.h"

namespace vornik::testing {

/// Answers every request at once through the responder, without I/O, and records it. Requests are
/// counted from 1 in the order in which they reach send(). Thread-safe.
class FakeHttpTransport final : public platform::net::HttpTransport {
 public:
  using Responder = std::function<platform::net::HttpResponse(const platform::net::HttpRequest&)>;

  /// Without a responder every request is answered 200 with an empty body.
  explicit FakeHttpTransport(Responder responder = nullptr);

  /// The `index`-th request raises `error` instead of being answered (it is still recorded).
  void failRequest(std::size_t index, std::exception_ptr error);
  /// A transport failure as the engine raises it for a connection that broke.
  static std::exception_ptr connectionFailure();

  asio::awaitable<platform::net::HttpResponse> send(platform::net::HttpRequest request) override;

  std::vector<platform::net::HttpRequest> requests() const;

 private:
  Responder responder_;
  mutable std::mutex mutex_;
  std::map<std::size_t, std::exception_ptr> failures_;
  std::vector<platform::net::HttpRequest> requests_;
};

}  // namespace vornik::testing
