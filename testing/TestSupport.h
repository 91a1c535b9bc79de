// Small helpers shared by the unit tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vornik/platform/foundation/SecretBytes.h"

namespace vornik::platform {

/// Lets tests compare a secret with the plain bytes they expect (found by argument-dependent
/// lookup); the libraries themselves never compare secrets this way.
inline bool operator==(const SecretBytes& secret, const std::vector<std::uint8_t>& plain) {
  return std::equal(secret.begin(), secret.end(), plain.begin(), plain.end());
}

}  // namespace vornik::platform

namespace vornik::testing {

/// The bytes of a text, for tests that build byte inputs from readable literals.
inline std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

/// Runs `command` through the shell and waits for it. Answers its exit status (-1 when it did not
/// exit normally or could not start) and what it wrote to its standard output and error.
std::pair<int, std::string> runCommand(const std::string& command);

/// Socket options of a test server's listening socket: SO_REUSEADDR only, so that a port that
/// another server listens on fails to bind instead of being shared with it (cpp-httplib's default
/// sets SO_REUSEPORT, with which the kernel hands each connection to either server).
void exclusiveListenerOptions(int socket);

/// Every entry under `folder`, by its path relative to `folder`, with its kind, permission bits,
/// inode and, for a file, its bytes: two snapshots differ when anything under the folder was
/// created, removed, moved, replaced or written. Empty when the folder does not exist.
std::map<std::string, std::string> folderSnapshot(const std::filesystem::path& folder);

/// A fresh, empty folder under the system's temporary folder, removed when the object dies.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

/// Sets (or, with a null `value`, removes) an environment variable for the life of the object and
/// then puts the old state back. Use it only while no other thread reads the environment.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

/// Points the process's application container at a folder for the object's lifetime and puts the
/// previous one back when it dies. Guards nest; destroy them in reverse order (scopes do).
class ScopedApplicationContainer {
 public:
  explicit ScopedApplicationContainer(const std::filesystem::path& folder);
  ~ScopedApplicationContainer();
  ScopedApplicationContainer(const ScopedApplicationContainer&) = delete;
  ScopedApplicationContainer& operator=(const ScopedApplicationContainer&) = delete;

 private:
  std::filesystem::path previous_;
};

/// A fresh temporary folder that is the application container while the object lives.
class TemporaryApplicationContainer {
 public:
  TemporaryApplicationContainer() : guard_(folder_.path()) {}
  const std::filesystem::path& path() const { return folder_.path(); }

 private:
  TemporaryFolder folder_;
  ScopedApplicationContainer guard_;
};

}  // namespace vornik::testing
