/*
 * Wipes the record's cipher S buffer and its non-empty byte buffer when the session is destroyed.
 */
#include "vornik/telemetry/collect/DfpSession.h"

#include <openssl/crypto.h>

namespace vornik::dfp {

DfpSession::~DfpSession() {
  OPENSSL_cleanse(record.cipher.S.data(), record.cipher.S.size());
  if (!record.bytes.empty()) OPENSSL_cleanse(record.bytes.data(), record.bytes.size());
}

}  // namespace vornik::dfp
