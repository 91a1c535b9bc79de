/*
 * Spawns a program with posix_spawn and gives its standard output and error a pipe each.
 * readOutputLine takes lines from output and keeps whatever follows the last line break in
 * pendingOutput_; finish() starts its output from that leftover, drains both pipes, reaps the
 * child and clears pid_, so the destructor kills only a child that was never finished.
 */
#include "vornik/testing/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

extern char** environ;

namespace vornik::testing {
namespace {

// Turns an errno-style code into a std::system_error that carries the call's name.
[[noreturn]] void fail(int error, const char* what) { throw std::system_error(error, std::generic_category(), what); }

// Resetting to -1 makes a second call harmless and marks the stream as ended for the loops in
// finish().
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Appends what one read gives; false at the end of the stream.
bool readSome(int fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    // Only EINTR retries the read; any other error throws.
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      into.append(buffer, static_cast<std::size_t>(got));
      return true;
    }
    if (got == 0) return false;
    if (errno != EINTR) fail(errno, "read");
  }
}

std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string current(*entry);
    // The name keeps its '=', so "PATH=" is never matched by an added entry such as "PATHX=…".
    const std::string name = current.substr(0, current.find('=') + 1);
    bool replaced = false;
    // rfind(name, 0) == 0 tests whether `added` starts with the name.
    for (const auto& added : extra) replaced = replaced || added.rfind(name, 0) == 0;
    if (!replaced) result.push_back(current);
  }
  result.insert(result.end(), extra.begin(), extra.end());
  return result;
}

// The pointers point into `strings`, which must outlive them and stay unchanged. The trailing null
// ends the array, as argv and envp require.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (auto& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment) {
  int output[2];
  int errors[2];
  // O_CLOEXEC keeps the pipe ends out of the child; the dup2 actions give it fresh, inheritable
  // copies as descriptors 1 and 2.
  if (::pipe2(output, O_CLOEXEC) != 0) fail(errno, "pipe2");
  if (::pipe2(errors, O_CLOEXEC) != 0) {
    const int error = errno;
    ::close(output[0]);
    ::close(output[1]);
    fail(error, "pipe2");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);

  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> envp = mergedEnvironment(environment);
  auto argvPointers = pointers(argv);
  auto envpPointers = pointers(envp);
  // posix_spawn returns its error code instead of setting errno. The program path is used as
  // given, with no PATH search.
  const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argvPointers.data(), envpPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(output[1]);
  ::close(errors[1]);
  outputFd_ = output[0];
  errorsFd_ = errors[0];
  if (spawned != 0) {
    pid_ = -1;
    closeFd(outputFd_);
    closeFd(errorsFd_);
    fail(spawned, program.c_str());
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  closeFd(outputFd_);
  closeFd(errorsFd_);
}

std::string ChildProcess::readOutputLine() {
  std::size_t end;
  while ((end = pendingOutput_.find('\n')) == std::string::npos) {
    // At end of stream this returns the unterminated rest, which is empty once everything has been
    // read.
    if (outputFd_ < 0 || !readSome(outputFd_, pendingOutput_)) {
      std::string rest = std::move(pendingOutput_);
      pendingOutput_.clear();
      return rest;
    }
  }
  std::string line = pendingOutput_.substr(0, end);
  pendingOutput_.erase(0, end + 1);
  return line;
}

void ChildProcess::signal(int signal) {
  // With no child this reports ESRCH.
  if (pid_ <= 0 || ::kill(pid_, signal) != 0) fail(pid_ <= 0 ? ESRCH : errno, "kill");
}

ProcessResult ChildProcess::finish() {
  ProcessResult result;
  result.output = std::move(pendingOutput_);
  pendingOutput_.clear();
  // Both pipes at once, so that a child blocked on a full one cannot stall the other.
  while (outputFd_ >= 0 || errorsFd_ >= 0) {
    pollfd fds[2] = {{outputFd_, POLLIN, 0}, {errorsFd_, POLLIN, 0}};
    // The wait has no time limit. A descriptor already closed to -1 is skipped by poll, so only
    // the open stream is watched.
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      fail(errno, "poll");
    }
    // A hang-up also sets revents; the read then gives 0 and that stream is closed.
    if (fds[0].revents != 0 && !readSome(outputFd_, result.output)) closeFd(outputFd_);
    if (fds[1].revents != 0 && !readSome(errorsFd_, result.errors)) closeFd(errorsFd_);
  }
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) fail(errno, "waitpid");
  }
  // Clearing pid_ keeps the destructor from signalling a process number that may have been reused.
  pid_ = -1;
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.termSignal = WTERMSIG(status);
  return result;
}

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment) {
  ChildProcess child(program, arguments, environment);
  return child.finish();
}

}  // namespace vornik::testing
