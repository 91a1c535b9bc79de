/*
 * Answers device facts from uname and the firmware's sysfs table, and keeps one identifier per
 * vendor on disk. identifierForVendor derives the vendor, tries to read the stored file, and
 * otherwise creates the folder and stores a new identifier. A process-wide mutex orders callers
 * within a process. Between processes, linking a temporary file into place lets exactly one writer
 * win and the others read its value.
 */
#include "vornik/platform/device/Device.h"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

#include "vornik/platform/foundation/ApplicationContainer.h"
#include "vornik/platform/foundation/UUID.h"

namespace vornik::platform::device {
namespace {

// The 32 hex digits in groups of 8-4-4-4-12 plus four hyphens make 36 characters.
constexpr std::size_t kUuidLength = 36;

struct utsname systemNames() {
  struct utsname names {};
  // On failure every field is an empty string, which callers see as "" (systemName then falls back
  // to "Linux").
  if (::uname(&names) != 0) return {};
  return names;
}

// Only ASCII letters, digits, '.', '-' and '_' are allowed, so the vendor can never hold '/' or
// name the folder itself or its parent.
bool isSafeFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                         c == '.' || c == '-' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

bool isUuidText(const std::string& text) {
  if (text.size() != kUuidLength) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Hyphens must sit at offsets 8, 13, 18 and 23; every other character is a hex digit of either
    // case.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

std::string vendorName() {
  if (const auto bundle = mainBundleIdentifier()) {
    const auto dot = bundle->rfind('.');
    // "com.example.app" gives "com.example". A name with no dot, or whose only dot is at offset 0
    // such as ".app", is kept whole.
    return dot == std::string::npos || dot == 0 ? *bundle : bundle->substr(0, dot);
  }
  return applicationContainer().filename().string();
}

// The stored identifier, or nothing when the file is missing, unreadable or not a UUID. Without
// O_NONBLOCK the open of a FIFO would wait for a writer for ever; it reads as empty instead.
std::optional<std::string> readIdentifier(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  // The buffer holds two bytes more than a UUID, so a longer file reads as 37 or 38 characters and
  // fails the length check; a UUID followed by "0" is rejected this way.
  std::array<char, kUuidLength + 2> buffer{};
  ssize_t count;
  do {
    count = ::read(fd, buffer.data(), buffer.size());
  } while (count < 0 && errno == EINTR);
  ::close(fd);
  if (count < 0) return std::nullopt;
  std::string text(buffer.data(), static_cast<std::size_t>(count));
  if (!isUuidText(text)) return std::nullopt;
  return text;
}

bool writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t count = ::write(fd, text.data() + done, text.size() - done);
    if (count < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure so the loop cannot spin for ever.
    if (count <= 0) return false;
    done += static_cast<std::size_t>(count);
  }
  // The data is flushed before link makes the file visible, so a reader never finds a short file.
  return ::fsync(fd) == 0;
}

// Writes a new identifier to a temporary file, then links it into place: the link fails when
// another process stored one first, and then that one wins. A corrupt file is replaced.
std::optional<std::string> storeNewIdentifier(const std::filesystem::path& file) {
  const std::string identifier = randomUUIDString();
  // The temporary name carries the new identifier, so processes racing here write to different
  // files.
  const auto temporary = file.parent_path() / (std::string(".") + file.filename().string() + "." + identifier + ".tmp");
  // O_EXCL fails rather than reuse a file that already exists; 0600 keeps the file readable only
  // by its owner.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  const bool written = writeAll(fd, identifier);
  ::close(fd);
  std::optional<std::string> answer;
  if (written) {
    if (::link(temporary.c_str(), file.c_str()) == 0) {
      answer = identifier;
    } else if (errno == EEXIST) {
      // Another writer won, so its value is used. If that value is unreadable or no UUID, rename
      // replaces it with ours in one step.
      answer = readIdentifier(file);
      if (!answer && ::rename(temporary.c_str(), file.c_str()) == 0) answer = identifier;
    }
  }
  ::unlink(temporary.c_str());
  // After a link or rename, the folder is flushed so the new directory entry lasts.
  if (answer) {
    const int folder = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      ::fsync(folder);
      ::close(folder);
    }
  }
  return answer;
}

}  // namespace

std::string systemName() {
  const auto names = systemNames();
  return names.sysname[0] != '\0' ? names.sysname : "Linux";
}

std::string systemVersion() { return systemNames().release; }

std::string deviceName() { return systemNames().nodename; }

std::string model() {
  constexpr std::size_t kLimit = 256;
  std::ifstream file("/sys/class/dmi/id/product_name", std::ios::binary);
  std::string line;
  if (file && std::getline(file, line)) {
    // The line is cut to 256 bytes, then trailing blanks are trimmed; a line of blanks alone
    // becomes empty and falls through to the hardware type.
    if (line.size() > kLimit) line.resize(kLimit);
    const auto end = line.find_last_not_of(" \t\r");
    line.erase(end == std::string::npos ? 0 : end + 1);
    if (!line.empty()) return line;
  }
  std::string machine = systemNames().machine;
  // When uname also fails, the answer is "unknown", so the result is never empty.
  return machine.empty() ? std::string("unknown") : machine;
}

std::optional<std::string> identifierForVendor() {
  static std::mutex mutex;  // one first use at a time within the process
  const std::lock_guard lock(mutex);
  const std::string vendor = vendorName();
  if (!isSafeFileName(vendor)) return std::nullopt;
  const auto folder = applicationContainer() / "Library" / "IdentifierForVendor";
  const auto file = folder / vendor;
  // When the stored value is valid, nothing is created or written.
  if (auto stored = readIdentifier(file)) return stored;
  std::error_code error;
  // Failure, for example a regular file standing where a folder is needed, gives nothing rather
  // than an exception.
  std::filesystem::create_directories(folder, error);
  if (error) return std::nullopt;
  return storeNewIdentifier(file);
}

std::string advertisingIdentifier() { return "00000000-0000-0000-0000-000000000000"; }

std::optional<std::string> ubiquityIdentityToken() { return std::nullopt; }

}  // namespace vornik::platform::device
