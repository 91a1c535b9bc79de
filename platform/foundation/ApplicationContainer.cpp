/*
 * Locates the folder that holds the application's files and reads bundle information from an
 * Info.plist beside the executable, found through /proc/self/exe. Each main-bundle reader parses
 * that file on its first call and keeps the result in a static that is never destroyed.
 * applicationContainer picks, in order, a test override held in a process setting, the data home
 * joined with the bundle identifier, the executable's file name, or "vornik". The identifier is
 * accepted only when it is safe as a single path component. createPrivateFolders makes missing
 * folders with mode 0700, parents first.
 */
#include "vornik/platform/foundation/ApplicationContainer.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>
#include <variant>

#include "vornik/platform/foundation/NoDestructor.h"
#include "vornik/platform/foundation/PropertyListSerialization.h"
#include "vornik/platform/foundation/NoDestructor.h"
#include "vornik/platform/foundation/ProcessSetting.h"

namespace vornik::platform {
namespace {

// On Linux the /proc/self/exe link names the running executable. On failure the empty path tells
// callers there is no Info.plist to read.
std::filesystem::path executablePath() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

// Accepts only ASCII letters, digits, '.' and '-', so no '/' or NUL can appear. For example,
// "com.example.app" passes, while "a/b", "..", "" and "café" fail.
bool isSafeBundleIdentifier(const std::string& identifier) {
  if (identifier.empty() || identifier == "." || identifier == "..") return false;
  for (const char c : identifier) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                         c == '.' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

// The bytes of the Info.plist beside the executable, or nothing when there is none.
std::optional<std::string> readInfoPlist() {
  const auto executable = executablePath();
  if (executable.empty()) return std::nullopt;
  std::ifstream file(executable.parent_path() / "Info.plist", std::ios::binary);
  if (!file) return std::nullopt;
  // The whole file is read in binary mode; the size limit is applied by the callers.
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::optional<std::string> readBundleIdentifier() {
  const auto contents = readInfoPlist();
  return contents ? bundleIdentifierFromInfoPlist(*contents) : std::nullopt;
}

std::optional<std::string> readBundleExecutable() {
  const auto contents = readInfoPlist();
  // An Info.plist is small; anything larger is not one.
  if (!contents || contents->size() > (std::size_t{1} << 20)) return std::nullopt;
  const auto dictionary = PropertyListSerialization::dictionaryWithData(*contents);
  if (!dictionary) return std::nullopt;
  const auto found = dictionary->find("CFBundleExecutable");
  if (found == dictionary->end()) return std::nullopt;
  const auto* name = std::get_if<std::string>(&found->second);
  return name ? std::optional<std::string>(*name) : std::nullopt;
}

// An Info.plist is small; anything larger is not one.
constexpr std::size_t kMaximumInfoPlistSize = std::size_t{1} << 20;

std::filesystem::path dataHome() {
  // XDG_DATA_HOME counts only when it is absolute. Otherwise HOME counts if it is absolute, then
  // the password entry's home, then "/". For example, an unset XDG_DATA_HOME with HOME=/home/u
  // gives /home/u/.local/share.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') return xdg;
  std::filesystem::path home;
  if (const char* variable = std::getenv("HOME"); variable != nullptr && variable[0] == '/') {
    home = variable;
  } else if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    home = entry->pw_dir;
  } else {
    home = "/";
  }
  return home / ".local" / "share";
}

// The folder tests put in place of the container; empty when none is set.
ProcessSetting<std::filesystem::path>& containerSetting() {
  // Function-local static initialization is thread-safe, and NoDestructor keeps the setting alive
  // for the process's whole life.
  static NoDestructor<ProcessSetting<std::filesystem::path>> setting;
  return *setting;
}

}  // namespace

std::optional<PropertyListDictionary> infoDictionaryFromInfoPlist(std::string_view contents) {
  // The size is checked before parsing: 1 << 20 is 1048576 bytes, so a 1048577-byte input gives
  // nothing without being parsed.
  if (contents.size() > kMaximumInfoPlistSize) return std::nullopt;
  return PropertyListSerialization::dictionaryWithData(contents);
}

std::optional<std::string> bundleIdentifierFromInfoPlist(std::string_view contents) {
  const auto dictionary = infoDictionaryFromInfoPlist(contents);
  if (!dictionary) return std::nullopt;
  const auto found = dictionary->find("CFBundleIdentifier");
  if (found == dictionary->end()) return std::nullopt;
  const auto* identifier = std::get_if<std::string>(&found->second);
  if (identifier == nullptr || !isSafeBundleIdentifier(*identifier)) return std::nullopt;
  return *identifier;
}

std::optional<std::string> mainBundleIdentifier() {
  // Never destroyed, as the texts below: read on dispatcher threads while the process exits.
  static const NoDestructor<std::optional<std::string>> identifier(readBundleIdentifier());
  return *identifier;
}

std::optional<PropertyListDictionary> mainBundleInfoDictionary() {
  static const NoDestructor<std::optional<PropertyListDictionary>> dictionary([] {
    const auto contents = readInfoPlist();
    return contents ? infoDictionaryFromInfoPlist(*contents) : std::nullopt;
  }());
  return *dictionary;
}

std::optional<std::string> mainBundleExecutableName() {
  static const NoDestructor<std::optional<std::string>> name(readBundleExecutable());
  return *name;
}

std::filesystem::path applicationContainer() {
  // The override is read on every call, unlike the cached identifier, so a change takes effect at
  // once.
  if (auto forTesting = containerSetting().get(); !forTesting.empty()) return forTesting;
  if (auto identifier = mainBundleIdentifier()) return dataHome() / *identifier;
  auto name = executablePath().filename();
  return dataHome() / (name.empty() ? std::filesystem::path("vornik") : name);
}

std::filesystem::path setApplicationContainerForTesting(const std::filesystem::path& folder) {
  return containerSetting().exchange(folder);
}

}  // namespace vornik::platform

namespace vornik::platform::detail {

bool createPrivateFolders(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return true;
  // Only ENOENT, a missing parent, leads to recursion. It stops at the root or at a relative path
  // with no parent. For example, with /a missing, creating /a/b/c fails, recurses to create /a
  // then /a/b, then retries /a/b/c.
  if (errno != ENOENT || folder.parent_path() == folder || folder.parent_path().empty()) return false;
  // Parents first, then this one; the common case (parents present) costs one call.
  if (!createPrivateFolders(folder.parent_path())) return false;
  // EEXIST also counts as success here when another thread or process created the folder between
  // the two calls.
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace vornik::platform::detail
