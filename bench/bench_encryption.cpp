// Sealing and opening through VornikEncryptionManager (its exported selector form, as the
// encryption client calls it) against raw OpenSSL EVP AES-256-GCM on the same buffers, in one run.
// The last lines are "ratio <name> <manager time / raw time>", from the fastest repetition of each.
#include <benchmark/benchmark.h>

#include "RatioReporter.h"
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "vornik/native-utils/VornikEncryptionManager.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using vornik::native::VornikEncryptionManager;
using vornik::platform::Data;

// One 32-byte AES-256 key, built once and used by both the raw and the manager paths, so the two
// sides encrypt under the same key.
const Bytes& key() {
  static const Bytes bytes(32, 0x42);
  return bytes;
}

Bytes plainTextOf(std::size_t size) { return Bytes(size, 0x61); }

// Exits the process with status 1, so a failed call ends the whole run instead of being timed as
// if it had worked.
void fail(const char* what) {
  std::fprintf(stderr, "bench_encryption: %s\n", what);
  std::exit(1);
}

// Raw seal: fresh random nonce, one context per call, output written into a caller's buffer.
void rawSeal(const Bytes& plainText, Bytes& out) {
  // The output layout is a 12-byte nonce, then the ciphertext (as long as the plain text under
  // GCM), then a 16-byte tag. So `out` must hold plainText.size() + 28 bytes: for 64 bytes of text
  // that is 92, with the tag at offset 76.
  if (RAND_bytes(out.data(), 12) != 1) fail("RAND_bytes");
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  int written = 0;
  int finalLength = 0;
  if (EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, key().data(), out.data()) != 1 ||
      EVP_EncryptUpdate(context, out.data() + 12, &written, plainText.data(), static_cast<int>(plainText.size())) != 1 ||
      EVP_EncryptFinal_ex(context, out.data() + 12 + written, &finalLength) != 1 ||
      EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, out.data() + 12 + plainText.size()) != 1) {
    fail("raw seal");
  }
  EVP_CIPHER_CTX_free(context);
}

bool rawOpen(const Bytes& sealed, Bytes& out) {
  // Expects rawSeal's layout. 28 bytes of nonce and tag are dropped, so 92 sealed bytes give 64
  // bytes of ciphertext, read from offset 12.
  const int length = static_cast<int>(sealed.size() - 28);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  int written = 0;
  int finalLength = 0;
  // The expected tag must be set before EVP_DecryptFinal_ex, which returns a value other than 1
  // when the tag does not match. The && chain stops at the first failing step, and the context is
  // freed either way.
  const bool ok = EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, key().data(), sealed.data()) == 1 &&
                  EVP_DecryptUpdate(context, out.data(), &written, sealed.data() + 12, length) == 1 &&
                  EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, 16,
                                      const_cast<std::uint8_t*>(sealed.data() + sealed.size() - 16)) == 1 &&
                  EVP_DecryptFinal_ex(context, out.data() + written, &finalLength) == 1;
  EVP_CIPHER_CTX_free(context);
  return ok;
}

void RawSeal(benchmark::State& state) {
  const auto plainText = plainTextOf(static_cast<std::size_t>(state.range(0)));
  // Allocated once before the loop, so each timed iteration only seals, with a fresh random nonce
  // each time.
  Bytes out(plainText.size() + 28);
  for (auto _ : state) {
    rawSeal(plainText, out);
    benchmark::DoNotOptimize(out.data());
  }
}

void ManagerSeal(benchmark::State& state) {
  auto& manager = VornikEncryptionManager::shared();
  // The plain text and the key are wrapped in Data once, outside the timed loop, as the raw side
  // builds its buffers once.
  const Data plainText(plainTextOf(static_cast<std::size_t>(state.range(0))));
  const Data keyData(key());
  for (auto _ : state) {
    std::optional<vornik::platform::Error> error;
    auto sealed = manager.encryptDataWithPlainText(plainText, keyData, &error);
    if (!sealed) fail("manager seal");
    benchmark::DoNotOptimize(sealed->bytes());
  }
}

void RawOpen(benchmark::State& state) {
  const auto plainText = plainTextOf(static_cast<std::size_t>(state.range(0)));
  Bytes sealed(plainText.size() + 28);
  rawSeal(plainText, sealed);
  Bytes out(plainText.size());
  for (auto _ : state) {
    if (!rawOpen(sealed, out)) fail("raw open");
    benchmark::DoNotOptimize(out.data());
  }
}

void ManagerOpen(benchmark::State& state) {
  auto& manager = VornikEncryptionManager::shared();
  const auto plainText = plainTextOf(static_cast<std::size_t>(state.range(0)));
  Bytes sealedBytes(plainText.size() + 28);
  // Sealed once by rawSeal. The run fails unless the manager opens that same nonce, ciphertext and
  // tag layout under the same key.
  rawSeal(plainText, sealedBytes);
  const Data sealed(std::move(sealedBytes));
  const Data keyData(key());
  for (auto _ : state) {
    std::optional<vornik::platform::Error> error;
    auto opened = manager.decryptDataWithEncryptedData(sealed, keyData, &error);
    if (!opened) fail("manager open");
    benchmark::DoNotOptimize(opened->bytes());
  }
}

// Short repetitions in random interleaved order (see main), so that drift of a shared machine hits
// the manager and the raw baseline alike; the fastest repetition of each counts.
constexpr int kRepetitions = 12;
// Each Arg yields a run named "RawSeal/64" and so on. main looks these names up in the reporter,
// so the two must stay in step.
BENCHMARK(RawSeal)->Arg(64)->Arg(1024)->Arg(16384)->Repetitions(kRepetitions)->MinTime(0.05);
BENCHMARK(ManagerSeal)->Arg(64)->Arg(1024)->Arg(16384)->Repetitions(kRepetitions)->MinTime(0.05);
BENCHMARK(RawOpen)->Arg(64)->Arg(1024)->Arg(16384)->Repetitions(kRepetitions)->MinTime(0.05);
BENCHMARK(ManagerOpen)->Arg(64)->Arg(1024)->Arg(16384)->Repetitions(kRepetitions)->MinTime(0.05);


}  // namespace

int main(int argc, char** argv) {
  vornik::bench::RatioReporter reporter;
  vornik::bench::runInterleaved(argc, argv, reporter);
  // Each pair holds the argument as it appears in the run name and the label printed in the ratio
  // line.
  const std::pair<const char*, const char*> sizes[] = {{"64", "64B"}, {"1024", "1KiB"}, {"16384", "16KiB"}};
  for (const char* operation : {"Seal", "Open"}) {
    for (const auto& [arg, label] : sizes) {
      const double manager = reporter.best(std::string("Manager") + operation + "/" + arg);
      const double raw = reporter.best(std::string("Raw") + operation + "/" + arg);
      // Fastest manager time over fastest raw time. A manager at 2.4 µs against raw at 2.0 µs
      // prints 1.200. If either run is missing, best gives NaN, and so does the ratio.
      std::printf("ratio %s_%s %.3f\n", operation[0] == 'S' ? "seal" : "open", label, manager / raw);
    }
  }
  benchmark::Shutdown();
  return 0;
}
