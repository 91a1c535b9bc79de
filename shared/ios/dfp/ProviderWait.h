// The waits of the provider wrappers: a completion-block call turned into an awaitable that a
// time limit ends.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

namespace vornik::sdk::dfp::detail {

/// Where a native provider's answer goes; callable from any thread, any number of times (only the
/// first call counts).
using AnswerSink = std::function<void(std::optional<std::string> answer)>;

/// Calls `send` with a sink at once, in the calling task, and waits for the first answer handed to
/// the sink. Answers nothing when the sink got no text or when `limit` passed first; an answer
/// that arrives after the limit or after a cancellation is ignored. Raises what `send` raises, and
/// CancellationException when the calling task is cancelled.
asio::awaitable<std::optional<std::string>> awaitAnswer(std::function<void(AnswerSink)> send,
                                                        std::chrono::milliseconds limit);

/// `limit` when it is positive; raises InvalidArgumentException otherwise.
std::chrono::milliseconds checkedWaitLimit(std::chrono::milliseconds limit);

}  // namespace vornik::sdk::dfp::detail
