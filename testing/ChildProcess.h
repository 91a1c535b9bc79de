// A program run by a test: started without a shell, its standard output and error read through
// pipes, stopped by signal, its exit status collected.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vornik::testing {

/// How a child ended, and everything it wrote.
struct ProcessResult {
  int exitCode = -1;    ///< The exit status, or -1 when a signal ended it.
  int termSignal = 0;   ///< The signal that ended it, or 0.
  std::string output;   ///< Standard output.
  std::string errors;   ///< Standard error.
};

/// One started program. Its standard input is /dev/null. The destructor kills (SIGKILL) and reaps a
/// child that is still running. Not thread-safe. Raises std::system_error when the program cannot
/// be started.
class ChildProcess {
 public:
  /// `program` is a path (no search); `arguments` follow the program name; each "NAME=value" in
  /// `environment` is added to a copy of this process's environment, replacing a same-named entry.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  /// The next line of standard output without its line break; empty at the end of the output.
  /// Blocks until the line is complete.
  std::string readOutputLine();
  /// Sends `signal` to the child.
  void signal(int signal);
  /// Reads both streams to their end, then reaps the child.
  ProcessResult finish();

 private:
  pid_t pid_ = -1;
  int outputFd_ = -1;
  int errorsFd_ = -1;
  std::string pendingOutput_;
};

/// Starts the program, and returns how it ended and what it wrote.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment = {});

}  // namespace vornik::testing
