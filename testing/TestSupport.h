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

}  // namespace vornik::testing
