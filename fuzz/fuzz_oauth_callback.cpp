// Callback URLs as a browser delivers them: every text gives a result, never a crash, and a
// token only when the URL parses and its first "token" item carries that value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

#include "vornik/platform/foundation/URLComponents.h"
#include "vornik/shared/ios/oauth/OAuthCallback.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vornik;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const sdk::oauth::OAuthResult result = sdk::oauth::oauthResultOfSession(text, std::nullopt);
  if (const auto* token = std::get_if<sdk::oauth::ClassicToken>(&result)) {
    const auto url = platform::URLComponents::parse(text);
    if (!url || !url->queryItems()) std::abort();
    const auto items = *url->queryItems();
    bool found = false;
    for (const auto& item : items) {
      if (item.name != "token") continue;
      if (item.value != token->token()) std::abort();
      found = true;
      break;
    }
    if (!found) std::abort();
    // A parsed URL rebuilds to the text it came from.
    if (url->string() != text) std::abort();
  } else if (!std::holds_alternative<sdk::oauth::Error>(result)) {
    std::abort();
  }
  return 0;
}
