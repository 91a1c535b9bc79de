/*
 * Records every request sent through the transport and either rethrows a failure injected for that
 * request's position or answers it from the responder, without any I/O. failRequest, send and
 * requests() share one mutex, so failures can be set while requests are being sent on other
 * threads.
 */
#include "vornik/testing/FakeHttpTransport.h"

#include <string>
#include <utility>

#include "vornik/platform/net/HttpTransportError.h"

namespace vornik::testing {

FakeHttpTransport::FakeHttpTransport(Responder responder) : responder_(std::move(responder)) {}

void FakeHttpTransport::failRequest(std::size_t index, std::exception_ptr error) {
  std::lock_guard lock(mutex_);
  failures_[index] = std::move(error);
}

std::exception_ptr FakeHttpTransport::connectionFailure() {
  return std::make_exception_ptr(platform::net::HttpTransportError(platform::net::HttpTransportError::Kind::connection,
                                                                   "Connection reset by the fake transport"));
}

asio::awaitable<platform::net::HttpResponse> FakeHttpTransport::send(platform::net::HttpRequest request) {
  std::exception_ptr failure;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    // After the push, requests_.size() is this request's 1-based position: failRequest(1, e) makes
    // the first send raise e, and that request is still recorded.
    if (auto found = failures_.find(requests_.size()); found != failures_.end()) failure = found->second;
  }
  // The failure is raised only after the lock is released, so the mutex is never held while the
  // exception unwinds or while the responder runs.
  if (failure) std::rethrow_exception(failure);
  if (!responder_) co_return platform::net::HttpResponse(200, {}, {});
  co_return responder_(request);
}

std::vector<platform::net::HttpRequest> FakeHttpTransport::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace vornik::testing
