#include "vornik/platform/device/SystemControl.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "vornik/platform/device/SystemRoot.h"

namespace vornik::platform::device {
namespace {

bool isNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

}  // namespace

bool isValidSystemControlName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), isNameCharacter) &&
         name.find("..") == std::string_view::npos;
}

std::optional<std::string> systemControlValue(std::string_view name, std::size_t bufferSize) {
  if (!isValidSystemControlName(name) || bufferSize == 0) return std::nullopt;
  std::string relative(name);
  std::replace(relative.begin(), relative.end(), '.', '/');
  const auto path = systemRoot() / "proc" / "sys" / relative;

  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // One byte more than the buffer holds, to tell a value that fits from one that does not; the
  // final line break does not count, so allow for it too.
  std::vector<char> buffer(bufferSize + 1);
  std::size_t length = 0;
  bool failed = false;
  while (length < buffer.size()) {
    const ssize_t count = ::read(fd, buffer.data() + length, buffer.size() - length);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) failed = true;
    if (count <= 0) break;
    length += static_cast<std::size_t>(count);
  }
  ::close(fd);
  if (failed) return std::nullopt;
  std::string value(buffer.data(), length);
  if (!value.empty() && value.back() == '\n') value.pop_back();
  if (value.size() + 1 > bufferSize) return std::nullopt;
  return value;
}

}  // namespace vornik::platform::device
