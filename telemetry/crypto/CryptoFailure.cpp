#include "vornik/telemetry/crypto/CryptoFailure.h"

#include <openssl/err.h>

namespace vornik::dfp {

std::string CryptoFailure::qualifiedName() const { return "vornik.dfp.CryptoFailure"; }

void raiseCryptoFailure(const char* what) {
  std::string text = what;
  const char* separator = ": ";
  while (const unsigned long code = ERR_get_error()) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    text += separator;
    text += buffer;
    separator = "; ";
  }
  throw CryptoFailure(text);
}

}  // namespace vornik::dfp
