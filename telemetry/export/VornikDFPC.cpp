#include "vornik/telemetry/export/VornikDFPC.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "vornik/telemetry/run/VornikDFP.h"

// The C handle: the telemetry object and the host's stored completion, which the C++ object can
// hold only as a function object.
struct VornikDFP {
  std::shared_ptr<vornik::dfp::VornikDFP> value;
  mutable std::mutex mutex;
  VornikDFPTextCompletion storedCallback = nullptr;
  void* storedContext = nullptr;
};

namespace {

std::optional<std::string> textOrNothing(const char* text) {
  return text == nullptr ? std::nullopt : std::optional<std::string>(text);
}

char* copyOf(const std::optional<std::string>& text) noexcept {
  if (!text) return nullptr;
  auto* copy = static_cast<char*>(std::malloc(text->size() + 1));
  if (copy != nullptr) std::memcpy(copy, text->c_str(), text->size() + 1);
  return copy;
}

// Runs `body`, dropping any failure: no C++ exception leaves this interface.
template <class F>
void quietlyRun(F&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

}  // namespace

extern "C" {

VornikDFP* VornikDFP_init(void) {
  try {
    auto handle = std::make_unique<VornikDFP>();
    handle->value = std::make_shared<vornik::dfp::VornikDFP>();
    return handle.release();
  } catch (...) {
    return nullptr;
  }
}

void VornikDFP_release(VornikDFP* dfp) { delete dfp; }

void VornikDFP_free(void* memory) { std::free(memory); }

void VornikDFP_configureWithPublicToken_submitURL(VornikDFP* dfp, const char* publicToken, const char* submitURL) {
  if (dfp == nullptr) return;
  quietlyRun([&] { dfp->value->configureWithPublicToken(textOrNothing(publicToken), textOrNothing(submitURL)); });
}

void VornikDFP_getTelemetryID(VornikDFP* dfp, VornikDFPTextCompletion completion, void* context) {
  if (dfp == nullptr) return;
  quietlyRun([&] {
    vornik::dfp::TelemetryIDBlock block;
    if (completion != nullptr) block = [completion, context](const std::string& text) { completion(context, text.c_str()); };
    dfp->value->getTelemetryID(std::move(block));
  });
}

char* VornikDFP_PublicToken(const VornikDFP* dfp) {
  if (dfp == nullptr) return nullptr;
  try {
    return copyOf(dfp->value->PublicToken());
  } catch (...) {
    return nullptr;
  }
}

void VornikDFP_setPublicToken(VornikDFP* dfp, const char* publicToken) {
  if (dfp == nullptr) return;
  quietlyRun([&] { dfp->value->setPublicToken(textOrNothing(publicToken)); });
}

char* VornikDFP_SubmitURL(const VornikDFP* dfp) {
  if (dfp == nullptr) return nullptr;
  try {
    return copyOf(dfp->value->SubmitURL());
  } catch (...) {
    return nullptr;
  }
}

void VornikDFP_setSubmitURL(VornikDFP* dfp, const char* submitURL) {
  if (dfp == nullptr) return;
  quietlyRun([&] { dfp->value->setSubmitURL(textOrNothing(submitURL)); });
}

VornikDFPTextCompletion VornikDFP_TelemetryIDCompleteCallback(const VornikDFP* dfp, void** context) {
  if (dfp == nullptr) return nullptr;
  std::lock_guard lock(dfp->mutex);
  if (context != nullptr) *context = dfp->storedContext;
  return dfp->storedCallback;
}

void VornikDFP_setTelemetryIDCompleteCallback(VornikDFP* dfp, VornikDFPTextCompletion callback, void* context) {
  if (dfp == nullptr) return;
  quietlyRun([&] {
    vornik::dfp::TelemetryIDBlock block;
    if (callback != nullptr) block = [callback, context](const std::string& text) { callback(context, text.c_str()); };
    std::lock_guard lock(dfp->mutex);
    dfp->value->setTelemetryIDCompleteCallback(std::move(block));
    dfp->storedCallback = callback;
    dfp->storedContext = context;
  });
}

}  // extern "C"
