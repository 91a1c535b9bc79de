/*
 * Decides whether an application claims a URL's scheme. The scheme is lower-cased and turned into
 * the type "x-scheme-handler/<scheme>". Association files are listed in XDG order: config home,
 * config folders, data home, then data folders. The first file with a non-empty entry for that
 * type in an adding group answers true. The files are read afresh on every call.
 */
#include "vornik/platform/device/UrlHandlers.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace vornik::platform::device {
namespace {

// The lower-cased scheme of `url`, or nothing when it does not start with one.
std::optional<std::string> schemeOf(std::string_view url) {
  const auto colon = url.find(':');
  // A colon at position 0 means the scheme is empty.
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    // The first character must be a letter, so "1http" fails at once. The c > 0x7f check refuses
    // non-ASCII bytes even where isalpha would accept them.
    const bool allowed = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
    if (!allowed || c > 0x7f) return std::nullopt;
    scheme += static_cast<char>(std::tolower(c));
  }
  return scheme;
}

std::filesystem::path homeFolder() {
  const char* home = std::getenv("HOME");
  // A relative HOME is ignored, so no folder is built on it.
  return home != nullptr && home[0] == '/' ? std::filesystem::path(home) : std::filesystem::path();
}

// An absolute folder from `variable`, else `fallback` under the home folder.
std::filesystem::path userFolder(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  // A relative value is ignored in favour of the fallback under home. With no absolute home
  // either, the path is empty.
  if (value != nullptr && value[0] == '/') return value;
  const auto home = homeFolder();
  return home.empty() ? std::filesystem::path() : home / fallback;
}

std::vector<std::filesystem::path> folderList(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  // An unset or empty variable uses the fallback, so "/usr/local/share:/usr/share" yields two
  // folders.
  std::string list = value != nullptr && value[0] != '\0' ? value : fallback;
  std::vector<std::filesystem::path> folders;
  std::size_t start = 0;
  // The `<=` also takes the entry after the last colon. For "/x:", this yields "/x", then an empty
  // entry that is skipped, and start becomes 4, which ends the loop.
  while (start <= list.size()) {
    auto end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    const std::string folder = list.substr(start, end - start);
    if (!folder.empty() && folder.front() == '/') folders.emplace_back(folder);
    start = end + 1;
  }
  return folders;
}

// The files that associate schemes with applications, in the XDG lookup order.
std::vector<std::filesystem::path> associationFiles() {
  std::vector<std::filesystem::path> files;
  std::vector<std::filesystem::path> configFolders{userFolder("XDG_CONFIG_HOME", ".config")};
  for (auto& folder : folderList("XDG_CONFIG_DIRS", "/etc/xdg")) configFolders.push_back(std::move(folder));
  std::vector<std::filesystem::path> dataFolders{userFolder("XDG_DATA_HOME", ".local/share")};
  for (auto& folder : folderList("XDG_DATA_DIRS", "/usr/local/share:/usr/share")) dataFolders.push_back(std::move(folder));
  for (const auto& folder : configFolders) {
    // An empty folder means neither the variable nor HOME gave an absolute path, so that folder
    // has no file.
    if (!folder.empty()) files.push_back(folder / "mimeapps.list");
  }
  for (const auto& folder : dataFolders) {
    if (folder.empty()) continue;
    files.push_back(folder / "applications" / "mimeapps.list");
    // Each data folder contributes both files.
    files.push_back(folder / "applications" / "mimeinfo.cache");
  }
  return files;
}

// True when `file` has, in a group that adds associations, "<type>=<one or more applications>".
bool associates(const std::filesystem::path& file, const std::string& type) {
  std::ifstream input(file);
  std::string line;
  bool inAddingGroup = false;
  while (std::getline(input, line)) {
    // Files with CRLF line endings are read like LF ones.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      // Any other group, such as [Removed Associations], turns adding off until the next header,
      // so its lines are ignored.
      inAddingGroup = line == "[Default Applications]" || line == "[Added Associations]" || line == "[MIME Cache]";
      continue;
    }
    if (!inAddingGroup) continue;
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    auto key = line.substr(0, equals);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    if (key != type) continue;
    const auto value = line.substr(equals + 1);
    // A value of only spaces and semicolons names no application, so "type=" gives false and the
    // search goes on.
    if (value.find_first_not_of(" ;") != std::string::npos) return true;
  }
  return false;
}

}  // namespace

bool canOpenURL(std::string_view url) {
  const auto scheme = schemeOf(url);
  if (!scheme) return false;
  const std::string type = "x-scheme-handler/" + *scheme;
  for (const auto& file : associationFiles()) {
    // The first file that associates the type ends the search.
    if (associates(file, type)) return true;
  }
  return false;
}

}  // namespace vornik::platform::device
