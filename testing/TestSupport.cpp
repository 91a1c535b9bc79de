/*
 * Implements the shared test helpers: a shell command runner that captures both output streams, a
 * recursive folder fingerprint, and scope guards that set a temporary folder, an environment
 * variable or the application container in their constructors and undo it in their destructors.
 */
#include "vornik/testing/TestSupport.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

#include "vornik/platform/foundation/ApplicationContainer.h"

namespace vornik::testing {

std::pair<int, std::string> runCommand(const std::string& command) {
  std::string output;
  // The appended 2>&1 sends standard error into the same pipe, so the answer holds both streams.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return {-1, output};
  char buffer[4096];
  // Reads until fread returns 0, at end of output or on a read error; pclose then waits for the
  // command to end.
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
  const int status = ::pclose(pipe);
  // A command ended by a signal also answers -1.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

void exclusiveListenerOptions(int socket) {
  const int yes = 1;
  ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

std::map<std::string, std::string> folderSnapshot(const std::filesystem::path& folder) {
  std::map<std::string, std::string> entries;
  std::error_code error;
  // These iterator calls set `error` instead of throwing; any error, a missing folder among them,
  // ends the walk with what was gathered so far.
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    struct stat info {};
    // lstat describes a symbolic link itself, not its target; an entry that vanished during the
    // walk is skipped.
    if (::lstat(it->path().c_str(), &info) != 0) continue;
    std::string description = std::to_string(info.st_mode) + " " + std::to_string(info.st_ino);
    if (S_ISREG(info.st_mode)) {
      std::ifstream in(it->path(), std::ios::binary);
      description += " " + std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    entries.emplace(std::filesystem::relative(it->path(), folder).string(), std::move(description));
  }
  return entries;
}

TemporaryFolder::TemporaryFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vornik-test-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in the string's own buffer, so `pattern` then holds the created
  // path.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary folder");
  }
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ScopedEnvironment::ScopedEnvironment(const char* name, const char* value) : name_(name) {
  // Copied before setenv, since the text getenv points to may not outlive a change.
  if (const char* old = std::getenv(name)) old_ = old;
  if (value != nullptr) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
}

ScopedEnvironment::~ScopedEnvironment() {
  if (old_) {
    ::setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedApplicationContainer::ScopedApplicationContainer(const std::filesystem::path& folder)
    : previous_(platform::setApplicationContainerForTesting(folder)) {}

ScopedApplicationContainer::~ScopedApplicationContainer() { platform::setApplicationContainerForTesting(previous_); }

}  // namespace vornik::testing
