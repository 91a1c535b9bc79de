// Small helpers shared by the unit tests.
#pragma once

#include <filesystem>

namespace vornik::testing {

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
