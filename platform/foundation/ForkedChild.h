// Whether this process is a forked child: made by fork() after its parent began using the
// libraries. The state behind dispatch::isForkedChild() (platform/dispatch/ThreadOwner.h), kept
// here so that the foundation checks it too. Internal: not installed.
#pragma once

#include <string_view>

namespace vornik::platform::detail {

/// Marks the process as using the libraries and answers whether it is a forked child. Called
/// before the caller takes any lock that other threads share, so that a lock held by another
/// thread at a fork implies that the child counts as forked.
bool isForkedChild() noexcept;

/// For the process's first fork handler, in the child: the child is a forked child when its parent
/// had begun using the libraries (or was one itself). Answers that.
bool enterForkedChild() noexcept;

/// Writes `line` and a line break to standard error with write(2), taking no lock: the logging of
/// a forked child, where a parent's thread may have held the logger's locks at the fork.
void writeLineToStandardError(std::string_view line) noexcept;

}  // namespace vornik::platform::detail
