#include "vornik/telemetry/run/VornikDFP.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/platform/dispatch/DroppedFailures.h"
#include "vornik/platform/dispatch/ThreadOwner.h"
#include "vornik/platform/foundation/NoDestructor.h"
#include "vornik/platform/webkit/WebView.h"
#include "vornik/telemetry/DfpSettings.h"
#include "vornik/telemetry/run/CompletionQueue.h"
#include "vornik/telemetry/run/TelemetryRun.h"
#include "vornik/telemetry/transport/TelemetryEnvelope.h"

namespace vornik::dfp {

/// The run's side of the class: starts runs and knows the start-failure text.
class VornikDFPPrivate {
 public:
  void run(const std::string& token, const std::string& submitURL, ResultCallback resultCallback) const {
    runTelemetry(token, submitURL, std::move(resultCallback));
  }
  std::string missingTokenText() const { return errorText(ErrorText::startFailure); }
};

namespace {

struct WaitingBlock {
  std::uint64_t ticket = 0;
  TelemetryIDBlock block;
  std::optional<std::string> result;
};

struct CompletionQueueState {
  std::mutex mutex;
  std::deque<WaitingBlock> blocks;
  std::uint64_t nextTicket = 1;
  // True while a thread calls blocks: results delivered meanwhile wait for it, so that blocks are
  // called in queue order.
  bool calling = false;
  // The libraries' threads have stopped: no run answers any more.
  bool stopped = false;
};

CompletionQueueState& completionQueueState() {
  static platform::NoDestructor<CompletionQueueState> state;  // runs may still answer at exit
  return *state;
}

void callBlock(const TelemetryIDBlock& block, const std::string& result) noexcept {
  if (!block) return;
  try {
    block(result);
  } catch (...) {
    platform::reportDroppedFailure("a telemetry id completion", std::current_exception());
  }
}

void answerWaitingAtStop();

// True once the stop answered the waiting blocks: a block queued since is answered by its caller.
bool completionsStopped() {
  auto& state = completionQueueState();
  const std::lock_guard lock(state.mutex);
  return state.stopped;
}

}  // namespace

std::uint64_t enqueueCompletion(TelemetryIDBlock block) {
  static std::once_flag once;
  std::call_once(once, [] { platform::dispatch::whenStopped(answerWaitingAtStop); });
  auto& state = completionQueueState();
  const std::lock_guard lock(state.mutex);
  const std::uint64_t ticket = state.nextTicket++;
  state.blocks.push_back(WaitingBlock{ticket, std::move(block), std::nullopt});
  return ticket;
}

std::size_t waitingCompletionCount() {
  auto& state = completionQueueState();
  const std::lock_guard lock(state.mutex);
  return state.blocks.size();
}

void deliverResult(std::uint64_t ticket, std::string result) {
  auto& state = completionQueueState();
  std::unique_lock lock(state.mutex);
  const auto waiting = std::find_if(state.blocks.begin(), state.blocks.end(),
                                    [ticket](const WaitingBlock& block) { return block.ticket == ticket; });
  if (waiting == state.blocks.end() || waiting->result) return;
  waiting->result = std::move(result);
  if (state.calling) return;
  state.calling = true;
  while (!state.blocks.empty() && state.blocks.front().result) {
    WaitingBlock next = std::move(state.blocks.front());
    state.blocks.pop_front();
    lock.unlock();
    callBlock(next.block, *next.result);
    lock.lock();
  }
  state.calling = false;
}

namespace {

// Runs on the thread that stopped the libraries' threads: a run still open then would answer
// through a dispatcher that no longer runs anything, so its block gets the start-failure text,
// as a call after the stop does.
void answerWaitingAtStop() {
  auto& state = completionQueueState();
  std::vector<std::uint64_t> waiting;
  {
    const std::lock_guard lock(state.mutex);
    state.stopped = true;
    for (const auto& block : state.blocks) {
      if (!block.result) waiting.push_back(block.ticket);
    }
  }
  if (waiting.empty()) return;
  const std::string text = errorText(ErrorText::startFailure);
  for (const std::uint64_t ticket : waiting) deliverResult(ticket, text);
}

}  // namespace

VornikDFP::VornikDFP() : vornikDFPPrivate_(std::make_unique<VornikDFPPrivate>()) {
  platform::dispatch::mainDispatcher().post([engine = platform::webkit::currentWebEngine()] {
    auto webView = engine->makeWebView();
    if (webView) webView->loadHTMLString("<html></html>", std::nullopt);
    sharedWebView() = std::move(webView);
  });
}

VornikDFP::~VornikDFP() = default;

void VornikDFP::configureWithPublicToken(std::optional<std::string> publicToken,
                                         std::optional<std::string> submitURL) {
  platform::dispatch::refuseInForkedChild();
  const std::lock_guard lock(mutex_);
  publicToken_ = std::move(publicToken);
  submitURL_ = std::move(submitURL);
}

void VornikDFP::getTelemetryID(TelemetryIDBlock completion) {
  if (platform::dispatch::isForkedChild()) {
    // No run can start here, and the queue's lock may have been held by a parent's thread.
    callBlock(completion, vornikDFPPrivate_->missingTokenText());
    return;
  }
  std::optional<std::string> token;
  std::optional<std::string> submitURL;
  {
    const std::lock_guard lock(mutex_);
    token = publicToken_;
    submitURL = submitURL_;
  }
  if (!token) {
    if (completion) completion(vornikDFPPrivate_->missingTokenText());
    return;
  }
  const std::uint64_t ticket = enqueueCompletion(std::move(completion));
  if (completionsStopped()) {
    // Queued after the stop answered what was waiting: no run would answer it.
    deliverResult(ticket, vornikDFPPrivate_->missingTokenText());
    return;
  }
  try {
    vornikDFPPrivate_->run(*token, submitURL.value_or(settings::kDefaultSubmitUrl),
                           [ticket](const std::string& result) { deliverResult(ticket, result); });
  } catch (...) {
    // The run did not start (memory ran out): the block still gets its one answer, and the blocks
    // queued behind it are not held up.
    deliverResult(ticket, vornikDFPPrivate_->missingTokenText());
    throw;
  }
}

std::optional<std::string> VornikDFP::PublicToken() const {
  platform::dispatch::refuseInForkedChild();
  const std::lock_guard lock(mutex_);
  return publicToken_;
}

void VornikDFP::setPublicToken(std::optional<std::string> publicToken) {
  platform::dispatch::refuseInForkedChild();
  const std::lock_guard lock(mutex_);
  publicToken_ = std::move(publicToken);
}

std::optional<std::string> VornikDFP::SubmitURL() const {
  platform::dispatch::refuseInForkedChild();
  const std::lock_guard lock(mutex_);
  return submitURL_;
}

void VornikDFP::setSubmitURL(std::optional<std::string> submitURL) {
  platform::dispatch::refuseInForkedChild();
  const std::lock_guard lock(mutex_);
  submitURL_ = std::move(submitURL);
}

TelemetryIDBlock VornikDFP::TelemetryIDCompleteCallback() const {
  platform::dispatch::refuseInForkedChild();
  const std::lock_guard lock(mutex_);
  return telemetryIDCompleteCallback_;
}

void VornikDFP::setTelemetryIDCompleteCallback(TelemetryIDBlock callback) {
  platform::dispatch::refuseInForkedChild();
  const std::lock_guard lock(mutex_);
  telemetryIDCompleteCallback_ = std::move(callback);
}

}  // namespace vornik::dfp
