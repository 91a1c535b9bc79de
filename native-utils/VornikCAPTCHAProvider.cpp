/*
 * Holds at most one reCAPTCHA client behind a mutex and wraps each callback call to the library in
 * a coroutine, letting only cancellation and fatal errors escape from the awaited call.
 * executeRecaptcha copies the client under the lock and waits for its callback through
 * CancellableWait; any other failure becomes one printed line and the empty text.
 * setCaptchaClient(siteKey) waits the same way for the library's fetch and swaps the new client in
 * only on success. The selector forms run these coroutines as tasks on the I/O dispatcher and pass
 * the result on to a completion.
 */
#include "vornik/native-utils/VornikCAPTCHAProvider.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <utility>

#include "vornik/platform/async/CancellableWait.h"
#include "vornik/platform/async/CancellationException.h"
#include "vornik/platform/async/Run.h"
#include "vornik/platform/dispatch/Dispatcher.h"

namespace vornik::native {
namespace {

namespace recaptcha = platform::recaptcha;
using platform::async::CancellableWait;

// A failure of the service, or of the call that reached it.
using Outcome = std::pair<std::exception_ptr, std::string>;
using FetchOutcome = std::pair<std::exception_ptr, VornikCAPTCHAProvider::Client>;

// The library's message text of a library error, or nothing for any other failure.
std::optional<std::string> libraryMessage(const std::exception_ptr& error) {
  try {
    // Rethrowing is how the stored exception's dynamic type gets tested; only a library error
    // yields a message here.
    std::rethrow_exception(error);
  } catch (const recaptcha::RecaptchaError& e) {
    return e.errorMessage();
  } catch (...) {
    return std::nullopt;
  }
}

// Cancellation and running out of memory pass; every other failure is the service's.
bool passesThrough(const std::exception_ptr& error) {
  return platform::isCancellation(error) || platform::isFatalError(error);
}

// One whole line in one write, so that lines of concurrent calls never interleave.
void printLine(std::string line) {
  // The newline goes in before the single fwrite, and the flush sends the whole line out at once.
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

VornikCAPTCHAProvider& VornikCAPTCHAProvider::shared() {
  static auto* instance = new VornikCAPTCHAProvider();  // never destroyed
  return *instance;
}

VornikCAPTCHAProvider::VornikCAPTCHAProvider() = default;
VornikCAPTCHAProvider::~VornikCAPTCHAProvider() = default;

VornikCAPTCHAProvider::Client VornikCAPTCHAProvider::captchaClient() const {
  const std::lock_guard lock(mutex_);
  return client_;
}

void VornikCAPTCHAProvider::setCaptchaClient(Client client) {
  // Declared before the lock, so it is destroyed after the lock is released: if this held the old
  // client's last reference, the client is freed outside the mutex.
  Client previous;  // released outside the mutex
  const std::lock_guard lock(mutex_);
  previous = std::exchange(client_, std::move(client));
}

bool VornikCAPTCHAProvider::isConfigured() const { return captchaClient() != nullptr; }

asio::awaitable<std::string> VornikCAPTCHAProvider::executeRecaptcha() {
  // A copy, so a concurrent setCaptchaClient cannot release the client while this call is waiting
  // on it.
  const Client client = captchaClient();
  if (!client) co_return std::string();
  Outcome outcome;
  try {
    // Captures the local client by reference; that local lives in the coroutine frame until the
    // wait ends.
    auto start = [&client](CancellableWait<Outcome>::Completion completion) {
      client->execute(recaptcha::RecaptchaAction::login(), recaptcha::kDefaultExecuteTimeout,
                      [completion](std::exception_ptr error, std::string token) {
                        completion.resume(Outcome(std::move(error), std::move(token)));
                      });
    };
    outcome = co_await CancellableWait<Outcome>::wait(start);
  } catch (...) {
    // Cancellation and fatal errors leave the coroutine; any other exception from the wait becomes
    // the outcome, just as a failure the callback reports does.
    if (passesThrough(std::current_exception())) throw;
    outcome.first = std::current_exception();
  }
  if (!outcome.first) co_return std::move(outcome.second);
  const auto message = libraryMessage(outcome.first);
  // The period is always added here: a library error with message "timed out" prints "...: timed
  // out.", and a runtime_error "no route" prints "...: no route.".
  printLine("VornikCAPTCHAProvider: the reCAPTCHA client could not execute the action: " +
            (message ? *message : platform::describeException(outcome.first)) + ".");
  co_return std::string();
}

asio::awaitable<void> VornikCAPTCHAProvider::setCaptchaClient(std::string siteKey) {
  FetchOutcome outcome;
  try {
    auto start = [&siteKey](CancellableWait<FetchOutcome>::Completion completion) {
      recaptcha::fetchClient(siteKey, [completion](std::exception_ptr error, Client client) {
        completion.resume(FetchOutcome(std::move(error), std::move(client)));
      });
    };
    outcome = co_await CancellableWait<FetchOutcome>::wait(start);
  } catch (...) {
    if (passesThrough(std::current_exception())) throw;
    outcome.first = std::current_exception();
  }
  // A fetch that reports no error but yields a null client counts as a failure, so a null never
  // replaces the client held.
  if (!outcome.first && !outcome.second) {
    outcome.first = std::make_exception_ptr(platform::IllegalStateException(std::string("no client was fetched")));
  }
  if (!outcome.first) {
    setCaptchaClient(std::move(outcome.second));
    co_return;
  }
  const auto message = libraryMessage(outcome.first);
  // Only a library message gets the period; any other failure prints its description as it is, so
  // a runtime_error "socket closed" ends without one.
  printLine("VornikCAPTCHAProvider: the reCAPTCHA client could not be created: " +
            (message ? *message + "." : platform::describeException(outcome.first)));
}

void VornikCAPTCHAProvider::executeRecaptchaWithCompletionHandler(std::function<void(std::string token)> completion) {
  platform::async::runWithCompletion<std::string>(
      platform::dispatch::ioDispatcher(), executeRecaptcha(),
      [completion = std::move(completion)](std::optional<std::string> token, std::exception_ptr) {
        if (completion) completion(token.value_or(std::string()));
      });
}

void VornikCAPTCHAProvider::setCaptchaClientWithSiteKey(std::string siteKey, std::function<void()> completion) {
  platform::async::runWithCompletion<void>(platform::dispatch::ioDispatcher(), setCaptchaClient(std::move(siteKey)),
                                           [completion = std::move(completion)](std::exception_ptr) {
                                             if (completion) completion();
                                           });
}

}  // namespace vornik::native
