// Public-token check on arbitrary text: it either classifies the token or rejects it, never crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vornik/platform/foundation/Throwable.h"
#include "vornik/shared/common/data/PublicTokenInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string token(reinterpret_cast<const char*>(data), size);
  try {
    const auto info = vornik::sdk::data::getPublicTokenInfo(token);
    if (info.publicToken() != token) std::abort();
  } catch (const vornik::platform::InvalidArgumentException& e) {
    if (e.message() != "Invalid public token provided: " + token) std::abort();
  }
  return 0;
}
