#include "vornik/telemetry/run/VornikDFP.h"

#include <deque>
#include <exception>
#include <utility>

#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/platform/dispatch/DroppedFailures.h"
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

struct CompletionQueueState {
  std::mutex mutex;
  std::deque<TelemetryIDBlock> blocks;
};

CompletionQueueState& completionQueueState() {
  static auto* state = new CompletionQueueState();  // never destroyed: runs may answer at exit
  return *state;
}

}  // namespace

void enqueueCompletion(TelemetryIDBlock block) {
  auto& state = completionQueueState();
  const std::lock_guard lock(state.mutex);
  state.blocks.push_back(std::move(block));
}

std::size_t waitingCompletionCount() {
  auto& state = completionQueueState();
  const std::lock_guard lock(state.mutex);
  return state.blocks.size();
}

void deliverResult(const std::string& result) {
  TelemetryIDBlock block;
  {
    auto& state = completionQueueState();
    const std::lock_guard lock(state.mutex);
    if (state.blocks.empty()) return;
    block = std::move(state.blocks.front());
    state.blocks.pop_front();
  }
  // Called without the mutex, so that the block may ask for another telemetry id.
  if (!block) return;
  try {
    block(result);
  } catch (...) {
    platform::reportDroppedFailure("a telemetry id completion", std::current_exception());
  }
}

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
  const std::lock_guard lock(mutex_);
  publicToken_ = std::move(publicToken);
  submitURL_ = std::move(submitURL);
}

void VornikDFP::getTelemetryID(TelemetryIDBlock completion) {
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
  enqueueCompletion(std::move(completion));
  vornikDFPPrivate_->run(*token, submitURL.value_or(settings::kDefaultSubmitUrl), deliverResult);
}

std::optional<std::string> VornikDFP::PublicToken() const {
  const std::lock_guard lock(mutex_);
  return publicToken_;
}

void VornikDFP::setPublicToken(std::optional<std::string> publicToken) {
  const std::lock_guard lock(mutex_);
  publicToken_ = std::move(publicToken);
}

std::optional<std::string> VornikDFP::SubmitURL() const {
  const std::lock_guard lock(mutex_);
  return submitURL_;
}

void VornikDFP::setSubmitURL(std::optional<std::string> submitURL) {
  const std::lock_guard lock(mutex_);
  submitURL_ = std::move(submitURL);
}

TelemetryIDBlock VornikDFP::TelemetryIDCompleteCallback() const {
  const std::lock_guard lock(mutex_);
  return telemetryIDCompleteCallback_;
}

void VornikDFP::setTelemetryIDCompleteCallback(TelemetryIDBlock callback) {
  const std::lock_guard lock(mutex_);
  telemetryIDCompleteCallback_ = std::move(callback);
}

}  // namespace vornik::dfp
