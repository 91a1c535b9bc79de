// A private folder for a fuzz target's files, made once per process and removed at its exit.
// It lies in memory (/dev/shm) where the system offers it, so that the durable writes of the code
// under test (an fsync per save) do not bound the runs per second; otherwise in /tmp.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string makeScratchFolder(const char* name) {
  static std::string made;
  for (const char* parent : {"/dev/shm", "/tmp"}) {
    std::string pattern = std::string(parent) + "/" + name + "-XXXXXX";
    if (::access(parent, W_OK) == 0 && ::mkdtemp(pattern.data()) != nullptr) {
      made = pattern;
      std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(made, ignored);
      });
      return pattern;
    }
  }
  std::abort();
}
