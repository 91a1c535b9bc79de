/*
 * C entry points over the C++ telemetry object. Each handle owns a shared pointer to the object,
 * plus the C completion pointer and context last set, which are guarded by the handle's mutex.
 * Every call runs inside quietly, or inside runAsync for getTelemetryID. C strings in and out go
 * through optionalText and copyText. The setters do nothing for a null handle, and the callback
 * getter answers null for one.
 */
#include "vornik/telemetry/export/VornikDFPC.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "vornik/platform/export/CInterface.h"
#include "vornik/telemetry/run/VornikDFP.h"
#include "vornik/telemetry/transport/TelemetryEnvelope.h"

using vornik::platform::capi::copyText;
using vornik::platform::capi::optionalText;
using vornik::platform::capi::quietly;
using vornik::platform::capi::requireHandle;

// The C handle: the telemetry object and the host's stored completion, which the C++ object can
// hold only as a function object.
struct VornikDFP final : vornik::platform::capi::Object {
  VornikDFP() : Object("VornikDFP"), value(std::make_shared<vornik::dfp::VornikDFP>()) {}
  const std::shared_ptr<vornik::dfp::VornikDFP> value;
  // Guards storedCallback and storedContext as a pair. It is mutable so that the const getter can
  // lock it.
  mutable std::mutex mutex;
  VornikDFPTextCompletion storedCallback = nullptr;
  void* storedContext = nullptr;
};

namespace {

// An absent optional text becomes a null pointer; a present one goes through copyText.
char* copyOf(const std::optional<std::string>& text) noexcept { return text ? copyText(*text) : nullptr; }

}  // namespace

extern "C" {

VornikDFP* VornikDFP_init(void) {
  return quietly([] { return new VornikDFP(); });
}

void VornikDFP_configureWithPublicToken_submitURL(VornikDFP* dfp, const char* publicToken, const char* submitURL) {
  quietly([&] {
    // optionalText turns the C strings into optional texts before they reach the object.
    if (dfp != nullptr) requireHandle(dfp, "dfp")->value->configureWithPublicToken(optionalText(publicToken), optionalText(submitURL));
  });
}

void VornikDFP_getTelemetryID(VornikDFP* dfp, VornikDFPTextCompletion completion, void* context) {
  // The telemetry object calls the block exactly once; the claim keeps a start that raises after
  // handing the block over from answering a second time.
  vornik::platform::capi::runAsync(
      [&](const vornik::platform::capi::Claim& claim) {
        vornik::dfp::TelemetryIDBlock block;
        // With no completion the block stays empty, and getTelemetryID receives that empty block.
        if (completion != nullptr) {
          // The block holds its own copy of the claim, and it calls the completion only when
          // claim() answers true.
          block = [claim, completion, context](const std::string& text) {
            if (claim()) completion(context, text.c_str());
          };
        }
        requireHandle(dfp, "dfp")->value->getTelemetryID(std::move(block));
      },
      [completion, context](std::exception_ptr) noexcept {
        // If errorText itself throws, text stays empty and the completion still receives "".
        if (completion == nullptr) return;
        std::string text;
        try {
          text = vornik::dfp::errorText(vornik::dfp::ErrorText::startFailure);
        } catch (...) {
        }
        completion(context, text.c_str());
      });
}

char* VornikDFP_PublicToken(const VornikDFP* dfp) {
  return quietly([&]() -> char* { return copyOf(requireHandle(dfp, "dfp")->value->PublicToken()); });
}

void VornikDFP_setPublicToken(VornikDFP* dfp, const char* publicToken) {
  quietly([&] {
    if (dfp != nullptr) requireHandle(dfp, "dfp")->value->setPublicToken(optionalText(publicToken));
  });
}

char* VornikDFP_SubmitURL(const VornikDFP* dfp) {
  return quietly([&]() -> char* { return copyOf(requireHandle(dfp, "dfp")->value->SubmitURL()); });
}

void VornikDFP_setSubmitURL(VornikDFP* dfp, const char* submitURL) {
  quietly([&] {
    if (dfp != nullptr) requireHandle(dfp, "dfp")->value->setSubmitURL(optionalText(submitURL));
  });
}

VornikDFPTextCompletion VornikDFP_TelemetryIDCompleteCallback(const VornikDFP* dfp, void** context) {
  // A null handle answers null and leaves *context unchanged.
  if (dfp == nullptr) return nullptr;
  return quietly([&]() -> VornikDFPTextCompletion {
    const auto* checked = requireHandle(dfp, "dfp");
    std::lock_guard lock(checked->mutex);
    // The context is an optional out-parameter. It is read under the lock so that it always
    // matches the callback returned with it.
    if (context != nullptr) *context = checked->storedContext;
    return checked->storedCallback;
  });
}

void VornikDFP_setTelemetryIDCompleteCallback(VornikDFP* dfp, VornikDFPTextCompletion callback, void* context) {
  quietly([&] {
    if (dfp == nullptr) return;
    vornik::dfp::TelemetryIDBlock block;
    // The block keeps the C pointer and context by value. The char pointer it passes lives only as
    // long as text, which covers the duration of the callback.
    if (callback != nullptr) block = [callback, context](const std::string& text) { callback(context, text.c_str()); };
    auto* checked = requireHandle(dfp, "dfp");
    // The lock covers both the object's callback and the stored pair, so a concurrent getter never
    // sees a callback from one call with the context from another.
    std::lock_guard lock(checked->mutex);
    checked->value->setTelemetryIDCompleteCallback(std::move(block));
    checked->storedCallback = callback;
    checked->storedContext = context;
  });
}

}  // extern "C"
