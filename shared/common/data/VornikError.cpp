/*
 * Implements the error family. The base renders an 84-character-wide box from the message, the
 * cause and the details. The API error keeps the server's fields, reports them as details and
 * classifies its type.
 */
#include "vornik/shared/common/data/VornikError.h"

#include <array>
#include <string_view>

namespace vornik::sdk::data {
namespace {

// The title is padded to 80 so that "│ " + title + " │" is 84 characters wide, matching a border
// of 82 rules plus its two corners.
constexpr std::size_t kTitleWidth = 80;
constexpr std::size_t kBorderWidth = 82;

// Builds one border line from two corner characters around 82 horizontal rules.
std::string border(std::string_view left, std::string_view right) {
  std::string line(left);
  for (std::size_t i = 0; i < kBorderWidth; ++i) line += "\u2500";
  line += right;
  return line;
}

}  // namespace

VornikError::VornikError(std::optional<std::string> message, std::exception_ptr cause)
    : Throwable(std::move(message), std::move(cause)) {}

VornikError::~VornikError() = default;

std::vector<ErrorDetail> VornikError::additionalErrorDetails() const { return {}; }

std::string VornikError::qualifiedName() const { return "com.vornik.sdk.data.VornikError"; }

// Example: for VornikAPIError the 14-character title gets 66 spaces of padding. A title of 80 or
// more characters is kept whole, so its line is wider than the borders.
std::string VornikError::richErrorDescription() const {
  std::string title = simpleName();
  if (title.empty()) title = "Vornik Error";
  // Titles are ASCII type names, so bytes count as characters here.
  if (title.size() < kTitleWidth) title.append(kTitleWidth - title.size(), ' ');

  const auto m = message();
  const auto c = cause();
  std::string text = border("\u250c", "\u2510");
  text += "\n\u2502 " + title + " \u2502";
  // Appended piece by piece: g++ 12 at -O3 warns falsely on "literal" + std::string&&.
  text += "\n";
  text += border("\u251c", "\u2524");
  text += "\n\u2502 Message: ";
  // An absent message or cause prints as null, so each box has both lines; VornikAPIError leaves
  // both absent.
  text += m ? *m : std::string("null");
  text += "\n\u2502 Cause: ";
  text += c ? platform::describeException(c) : std::string("null");
  text += "\n";
  text += border("\u251c", "\u2524");
  // The virtual call picks up a subclass's details. When there are none, the bottom border follows
  // the middle one directly.
  for (const auto& [name, value] : additionalErrorDetails()) {
    text += "\n\u2502 " + name + ": " + value;
  }
  text += "\n";
  text += border("\u2514", "\u2518");
  return text;
}

// The defaults are computed from fields already set: additionalErrorDetails_ is declared after the
// four strings, so it is initialized after them.
VornikAPIError::VornikAPIError(std::int32_t statusCode, std::string requestId, std::string errorMessage,
                               std::string errorType, std::string errorUrl)
    : statusCode_(statusCode),
      requestId_(std::move(requestId)),
      errorMessage_(std::move(errorMessage)),
      errorType_(std::move(errorType)),
      errorUrl_(std::move(errorUrl)),
      additionalErrorDetails_(defaultErrorDetails()) {}

// Details given here replace the four defaults rather than being added to them.
VornikAPIError::VornikAPIError(std::int32_t statusCode, std::string requestId, std::string errorMessage,
                               std::string errorType, std::string errorUrl,
                               std::vector<ErrorDetail> additionalErrorDetails)
    : statusCode_(statusCode),
      requestId_(std::move(requestId)),
      errorMessage_(std::move(errorMessage)),
      errorType_(std::move(errorType)),
      errorUrl_(std::move(errorUrl)),
      additionalErrorDetails_(std::move(additionalErrorDetails)) {}

std::vector<ErrorDetail> VornikAPIError::additionalErrorDetails() const { return additionalErrorDetails_; }

std::vector<ErrorDetail> VornikAPIError::defaultErrorDetails() const {
  return {{"error_type", errorType_},
          {"request_id", requestId_},
          {"error_message", errorMessage_},
          {"error_url", errorUrl_}};
}

// A linear search over four fixed types. Any other type, including an empty one, counts as
// recoverable.
bool VornikAPIError::isUnrecoverableError() const {
  static constexpr std::array<std::string_view, 4> kUnrecoverable = {
      "unauthorized_credentials", "user_unauthenticated", "invalid_secret_authentication", "session_not_found"};
  for (const auto type : kUnrecoverable) {
    if (errorType_ == type) return true;
  }
  return false;
}

std::string VornikAPIError::qualifiedName() const { return "com.vornik.sdk.data.VornikAPIError"; }

VornikNetworkError::VornikNetworkError(std::optional<std::string> message, std::exception_ptr cause)
    : VornikError(std::move(message), std::move(cause)) {}

std::string VornikNetworkError::qualifiedName() const { return "com.vornik.sdk.data.VornikNetworkError"; }

VornikSDKError::VornikSDKError(std::optional<std::string> message, std::exception_ptr cause)
    : VornikError(std::move(message), std::move(cause)) {}

std::string VornikSDKError::qualifiedName() const { return "com.vornik.sdk.data.VornikSDKError"; }

}  // namespace vornik::sdk::data
