// save + get of a 43-character text through VornikPersistenceClient (JSON, AES-GCM under the
// master key, Base64, the user-defaults file written atomically under its lock, and the hops to
// the client's dispatcher) against the same work done raw in one run: OpenSSL EVP AES-256-GCM,
// Base64, the same atomic file write (temporary file, fsync, rename, fsync of the folder) and the
// read back. The last line is "ratio persistence_save_get <client time / raw time>", from the
// fastest repetition of each; the line before it gives the kernel CPU time and context switches per
// save+get of both, which tell the cost of the hand-offs between threads apart from the work. The
// first line names the file system the files were written on (a folder beside the executable, or
// $VORNIK_BENCH_DIR).
#include <benchmark/benchmark.h>

#include "RatioReporter.h"
#include <fcntl.h>
#include <sys/vfs.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "vornik/platform/async/Run.h"
#include "vornik/platform/foundation/ApplicationContainer.h"
#include "vornik/shared/common/persistence/VornikPersistenceClient.h"
#include "vornik/shared/common/encryption/VornikEncryptionClient.h"
#include "vornik/shared/common/persistence/VornikPlatformPersistenceClient.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A PKCE verifier's shape: 43 URL-safe characters.
const std::string kValue = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
const std::string kKey = "PKCE_CODE_VERIFIER";

void fail(const char* what) {
  std::fprintf(stderr, "bench_persistence: %s\n", what);
  std::exit(1);
}

// The folder the files are written in: $VORNIK_BENCH_DIR, else a folder beside the executable (in
// the build tree, on disk), never the temporary folder, which may be a memory file system where a
// sync costs nothing.
fs::path scratchFolder() {
  static const fs::path folder = [] {
    fs::path base;
    if (const char* chosen = std::getenv("VORNIK_BENCH_DIR"); chosen != nullptr && chosen[0] != '\0') {
      base = chosen;
    } else {
      std::error_code error;
      base = fs::read_symlink("/proc/self/exe", error).parent_path();
      if (error || base.empty()) fail("cannot find the executable's folder");
    }
    std::string pattern = (base / "vornik-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) fail("mkdtemp");
    return fs::path(pattern);
  }();
  return folder;
}

// The name of the file system that holds `folder`.
std::string fileSystemName(const fs::path& folder) {
  struct statfs info {};
  if (::statfs(folder.c_str(), &info) != 0) return "unknown";
  static const std::map<unsigned long, const char*> names{
      {0xEF53, "ext2/3/4"},     {0x01021994, "tmpfs"}, {0x58465342, "xfs"},   {0x9123683E, "btrfs"},
      {0x794c7630, "overlayfs"}, {0x6969, "nfs"},       {0x2FC12FC1, "zfs"},   {0xF2F52010, "f2fs"},
      {0x65735546, "fuse"},     {0x858458f6, "ramfs"},  {0x4d44, "vfat"},      {0x5346544e, "ntfs"},
  };
  const auto found = names.find(static_cast<unsigned long>(info.f_type));
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(info.f_type));
  return found == names.end() ? std::string("unknown ") + hex : std::string(found->second) + " (" + hex + ")";
}

// ---- Raw baseline.

const Bytes& rawKey() {
  static const Bytes key = [] {
    Bytes bytes(32);
    if (RAND_bytes(bytes.data(), 32) != 1) fail("RAND_bytes");
    return bytes;
  }();
  return key;
}

Bytes rawSeal(const std::string& plain) {
  Bytes out(12 + plain.size() + 16);
  if (RAND_bytes(out.data(), 12) != 1) fail("RAND_bytes");
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  int written = 0;
  int finalLength = 0;
  if (EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, rawKey().data(), out.data()) != 1 ||
      EVP_EncryptUpdate(context, out.data() + 12, &written, reinterpret_cast<const std::uint8_t*>(plain.data()),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(context, out.data() + 12 + written, &finalLength) != 1 ||
      EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, out.data() + 12 + plain.size()) != 1) {
    fail("raw seal");
  }
  EVP_CIPHER_CTX_free(context);
  return out;
}

std::string rawOpen(const Bytes& sealed) {
  std::string out(sealed.size() - 28, '\0');
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  int written = 0;
  int finalLength = 0;
  const bool ok =
      EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, rawKey().data(), sealed.data()) == 1 &&
      EVP_DecryptUpdate(context, reinterpret_cast<std::uint8_t*>(out.data()), &written, sealed.data() + 12,
                        static_cast<int>(out.size())) == 1 &&
      EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, 16, const_cast<std::uint8_t*>(sealed.data() + sealed.size() - 16)) == 1 &&
      EVP_DecryptFinal_ex(context, reinterpret_cast<std::uint8_t*>(out.data()) + written, &finalLength) == 1;
  EVP_CIPHER_CTX_free(context);
  if (!ok) fail("raw open");
  return out;
}

std::string rawBase64(const Bytes& bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  text.resize(static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                                       static_cast<int>(bytes.size()))));
  return text;
}

Bytes rawUnbase64(const std::string& text) {
  Bytes bytes(3 * text.size() / 4 + 3);
  const int length = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                     static_cast<int>(text.size()));
  if (length < 0) fail("raw base64");
  std::size_t padding = 0;
  for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it) ++padding;
  bytes.resize(static_cast<std::size_t>(length) - padding);
  return bytes;
}

const char kHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n\t<key>";

void rawAtomicWrite(const fs::path& file, const std::string& bytes) {
  std::string name = (file.parent_path() / ".raw.tmp-XXXXXX").string();
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::fsync(fd) != 0 ||
      ::close(fd) != 0 || ::rename(name.c_str(), file.c_str()) != 0) {
    fail("raw write");
  }
  const int folder = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0 || ::fsync(folder) != 0) fail("raw folder sync");
  ::close(folder);
}

std::string rawRead(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("raw read");
  std::string bytes(4096, '\0');
  const ssize_t got = ::read(fd, bytes.data(), bytes.size());
  ::close(fd);
  if (got <= 0) fail("raw read");
  bytes.resize(static_cast<std::size_t>(got));
  return bytes;
}

// Per save+get: the process's CPU time in the kernel ("kernel_us") and its context switches
// ("switches") since `before`.
void reportUsage(benchmark::State& state, const vornik::bench::ProcessUsage& before) {
  const auto after = vornik::bench::ProcessUsage::now();
  state.counters["kernel_us"] =
      benchmark::Counter((after.kernelSeconds - before.kernelSeconds) * 1e6, benchmark::Counter::kAvgIterations);
  state.counters["switches"] = benchmark::Counter(after.switches - before.switches, benchmark::Counter::kAvgIterations);
}

void RawSaveGet(benchmark::State& state) {
  const fs::path file = scratchFolder() / "raw.plist";
  const auto before = vornik::bench::ProcessUsage::now();
  for (auto _ : state) {
    // save: JSON text, seal, Base64, the file.
    const std::string stored = rawBase64(rawSeal("\"" + kValue + "\""));
    rawAtomicWrite(file, kHead + kKey + "</key>\n\t<string>" + stored + "</string>\n</dict>\n</plist>\n");
    // get: the file, Base64, open, JSON text.
    const std::string contents = rawRead(file);
    const auto begin = contents.find("<string>") + 8;
    const std::string plain = rawOpen(rawUnbase64(contents.substr(begin, contents.find("</string>") - begin)));
    const std::string value = plain.substr(1, plain.size() - 2);
    if (value != kValue) fail("raw round trip");
    benchmark::DoNotOptimize(value.data());
  }
  reportUsage(state, before);
}

// ---- The persistence client, awaited from a task on the main dispatcher as a caller would.

void ClientSaveGet(benchmark::State& state) {
  vornik::platform::setApplicationContainerForTesting(scratchFolder() / "container");
  using namespace vornik::sdk;
  const auto client = std::make_shared<persistence::VornikPersistenceClient>(
      vornik::platform::dispatch::ioDispatcher(), std::make_shared<encryption::VornikEncryptionClient>(),
      std::make_shared<persistence::VornikPlatformPersistenceClient>(persistence::VORNIK_PERSISTENCE_FILE_NAME));
  vornik::platform::async::runBlocking(
      vornik::platform::dispatch::mainDispatcher(),
      [](benchmark::State& s, persistence::VornikPersistenceClient& c) -> asio::awaitable<void> {
        const auto before = vornik::bench::ProcessUsage::now();
        for (auto _ : s) {
          co_await c.save(kKey, kValue);
          const std::optional<std::string> value = co_await c.get(kKey);
          if (value != kValue) fail("client round trip");
        }
        reportUsage(s, before);
      }(state, *client));
}

constexpr int kRepetitions = 8;
BENCHMARK(RawSaveGet)->Repetitions(kRepetitions)->MinTime(0.2)->UseRealTime();
BENCHMARK(ClientSaveGet)->Repetitions(kRepetitions)->MinTime(0.2)->UseRealTime();


}  // namespace

int main(int argc, char** argv) {
  const std::string fileSystem = fileSystemName(scratchFolder());
  std::printf("file system %s at %s\n", fileSystem.c_str(), scratchFolder().c_str());
  if (fileSystem.starts_with("tmpfs") || fileSystem.starts_with("ramfs")) {
    // A sync costs nothing there, which flatters the client's extra work.
    std::printf("note: a memory file system; set VORNIK_BENCH_DIR to a folder on disk for the figure that counts\n");
  }
  vornik::bench::RatioReporter reporter;
  vornik::bench::runInterleaved(argc, argv, reporter);
  std::error_code ignored;
  fs::remove_all(scratchFolder(), ignored);
  std::printf("per save+get, median of the repetitions: kernel CPU %.1f us raw, %.1f us client; context switches "
              "%.2f raw, %.2f client\n",
              reporter.medianOfCounter("RawSaveGet", "kernel_us"), reporter.medianOfCounter("ClientSaveGet", "kernel_us"),
              reporter.medianOfCounter("RawSaveGet", "switches"), reporter.medianOfCounter("ClientSaveGet", "switches"));
  std::printf("ratio persistence_save_get %.3f\n", reporter.best("ClientSaveGet") / reporter.best("RawSaveGet"));
  benchmark::Shutdown();
  return 0;
}
