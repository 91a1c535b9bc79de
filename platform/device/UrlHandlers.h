// Whether some installed application handles a URL's scheme.
#pragma once

#include <string_view>

#include "vornik/platform/Export.h"

namespace vornik::platform::device {

/// True when an application is registered for the scheme of `url` ("x-scheme-handler/<scheme>" in
/// a mimeapps.list of the XDG configuration and data folders, or in an applications folder's
/// mimeinfo.cache). The URL is not opened. False for a text without a valid scheme (RFC 3986:
/// a letter, then letters, digits, '+', '-', '.', then ':'). Thread-safe as long as nobody changes
/// the XDG variables at the same time.
VORNIK_PLATFORM_EXPORT bool canOpenURL(std::string_view url);

}  // namespace vornik::platform::device
