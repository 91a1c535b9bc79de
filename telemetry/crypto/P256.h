// Elliptic-curve operations of the telemetry library on NIST P-256: key pairs, ECDH, ECDSA.
//
// Byte formats: private keys are 32-byte big-endian scalars 1..n-1 (n = the curve order); public
// keys are 64 bytes, the affine X then Y coordinates, big-endian, with no format byte; shared
// secrets are the 32-byte X coordinate of d*Q; signatures are r then s, 32 bytes each.
// Every operation may run on any thread; none keeps state besides the curve, chosen once.
// Private keys and shared secrets live in SecretBytes, wiped when freed; an operation answers
// false for one whose length is not 32, and for a failure of OpenSSL.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vornik/platform/foundation/SecretBytes.h"

namespace vornik::dfp {

/// Length of a private key and of a shared secret.
inline constexpr std::size_t kP256ScalarSize = 32;

using P256PrivateKey = platform::SecretBytes;
using P256PublicKey = std::array<std::uint8_t, 64>;
using P256SharedSecret = platform::SecretBytes;
using P256Signature = std::array<std::uint8_t, 64>;

/// Makes a key pair with a private key drawn from readRandomBytes by rejection sampling; the
/// private key gets 32 bytes. False when the random device fails; the outputs are then not to be
/// used.
bool makeKeyPair(P256PublicKey& publicKey, P256PrivateKey& privateKey);

/// d*G for the private key d. False for a zero key or one not below the curve order.
bool computePublicKey(const P256PrivateKey& privateKey, P256PublicKey& publicKey);

/// The X coordinate of d*Q for the own private key d and the peer's public key Q, used directly as
/// key material (32 bytes). False when the peer key is not a point of the curve, the private key is out of
/// range, the product is the point at infinity, or the random device fails.
bool computeSharedSecret(const P256PublicKey& peerPublicKey, const P256PrivateKey& privateKey,
                                           P256SharedSecret& sharedSecret);

/// ECDSA (FIPS 186-4) over a digest that is used as it is: at most its first 32 bytes are read as
/// a big-endian integer, with no further hashing (a 16-byte MD5 digest gives a 128-bit value).
/// The per-signature nonce comes from readRandomBytes. False when the random device fails, the
/// private key is out of range, `digest` is null while `count` is not 0, or no valid signature
/// came out of 64 nonces.
bool signDigest(const P256PrivateKey& privateKey, const std::uint8_t* digest, std::size_t count,
                                  P256Signature& signature);

}  // namespace vornik::dfp
