// MD5 digest (RFC 1321) of the telemetry library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>


namespace vornik::dfp {

using Md5Digest = std::array<std::uint8_t, 16>;

/// The MD5 digest of `count` bytes at `bytes` (which may be null when `count` is 0). Any thread.
/// Raises CryptoFailure (CryptoFailure.h) when OpenSSL cannot compute it.
void md5Digest(const void* bytes, std::size_t count, Md5Digest& digest);

/// The MD5 digest of the characters of the NUL-terminated `text`, the terminator excluded.
/// Does nothing when `text` or `digest` is null. Raises as md5Digest does.
void md5Text(const char* text, std::uint8_t* digest);

}  // namespace vornik::dfp
