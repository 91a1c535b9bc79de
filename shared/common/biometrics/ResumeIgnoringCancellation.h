// Ending a cancellable wait with a value that may arrive after the wait was cancelled.
#pragma once

#include <utility>

namespace vornik::sdk::biometrics {

/// Ends `wait` (a platform::async::CancellableWait<T>::Completion) with `value`. When the waiting
/// task was cancelled already, the value is dropped without effect. Any thread.
template <class Completion, class T>
void resumeIgnoringCancellation(const Completion& wait, T&& value) {
  wait.resume(std::forward<T>(value));
}

}  // namespace vornik::sdk::biometrics
