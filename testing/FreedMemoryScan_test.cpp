// No private key or decrypted secret is left in memory that our code frees, shown from outside:
// every allocation function of the program is replaced, every block freed while a scenario runs is
// recorded as it was at its release, and once the secrets are known each block is searched for
// them. A plain std::vector and std::string holding the secret, freed in the same window, are the
// control: the scan must find them and nothing else. Memory that C libraries free (SQLite,
// OpenSSL) does not pass through these functions and is not ours to wipe.
#include <gtest/gtest.h>
#include <malloc.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vornik/native-utils/VornikEncryptionManager.h"
#include "vornik/native-utils/export/VornikNativeUtilsC.h"
#include "vornik/platform/async/Run.h"
#include "vornik/platform/authservices/Authorization.h"
#include "vornik/platform/authservices/PlatformPasskeyAuthenticator.h"
#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/platform/foundation/Base64.h"
#include "vornik/platform/foundation/UserDefaults.h"
#include "vornik/platform/security/Keychain.h"
#include "vornik/platform/security/SecureRandom.h"
#include "vornik/shared/common/data/VornikDispatchers.h"
#include "vornik/shared/ios/migrations/LegacyTokenReader.h"
#include "vornik/testing/SimulatedBiometryDevice.h"
#include "vornik/testing/TestSupport.h"

namespace {

// The blocks freed while recording: copies in memory of the C allocator, which nothing here frees
// through the replaced functions.
struct FreedBlock {
  unsigned char* bytes;
  std::size_t size;
};
std::atomic<bool> recording{false};
std::atomic_flag recordLock = ATOMIC_FLAG_INIT;
FreedBlock* freedBlocks = nullptr;
std::size_t freedCount = 0;
std::size_t freedCapacity = 0;

void record(const void* memory, std::size_t size) noexcept {
  auto* copy = static_cast<unsigned char*>(std::malloc(size == 0 ? 1 : size));
  if (copy == nullptr) std::abort();
  std::memcpy(copy, memory, size);
  while (recordLock.test_and_set(std::memory_order_acquire)) {
  }
  if (freedCount == freedCapacity) {
    freedCapacity = freedCapacity == 0 ? 4096 : freedCapacity * 2;
    freedBlocks = static_cast<FreedBlock*>(std::realloc(freedBlocks, freedCapacity * sizeof(FreedBlock)));
    if (freedBlocks == nullptr) std::abort();
  }
  freedBlocks[freedCount++] = {copy, size};
  recordLock.clear(std::memory_order_release);
}

// New blocks start zeroed, so that a freed block holds only what was written into it since, never
// what an earlier owner of the memory (a C library among them) left there.
void* allocate(std::size_t size, std::size_t alignment) noexcept {
  if (size == 0) size = 1;
  void* memory = alignment <= alignof(std::max_align_t)
                     ? std::malloc(size)
                     : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  if (memory != nullptr) std::memset(memory, 0, malloc_usable_size(memory));
  return memory;
}

void* allocateOrThrow(std::size_t size, std::size_t alignment = alignof(std::max_align_t)) {
  if (void* memory = allocate(size, alignment)) return memory;
  throw std::bad_alloc();
}

void release(void* memory) noexcept {
  if (memory == nullptr) return;
  if (recording.load(std::memory_order_relaxed)) record(memory, malloc_usable_size(memory));
  std::free(memory);
}

}  // namespace

// All forms, so that no allocation of a library or of the sanitizer's runtime meets a release of
// another allocator.
void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, alignof(std::max_align_t)); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, alignof(std::max_align_t)); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* memory) noexcept { release(memory); }
void operator delete[](void* memory) noexcept { release(memory); }
void operator delete(void* memory, std::size_t) noexcept { release(memory); }
void operator delete[](void* memory, std::size_t) noexcept { release(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { release(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { release(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { release(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { release(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { release(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { release(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept { release(memory); }
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept { release(memory); }

namespace vornik {
namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::Data;
namespace security = platform::security;
namespace authservices = platform::authservices;

// Any 16 bytes in a row of a secret count as a trace of it.
constexpr std::size_t kTraceLength = 16;

struct Secret {
  std::string name;
  Bytes bytes;
};

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes randomBytes(std::size_t size) {
  Bytes bytes(size);
  if (security::randomCopyBytes(bytes) != security::kStatusSuccess) std::abort();
  return bytes;
}

// A token as a server issues them: long, printable.
std::string randomToken(const char* prefix) {
  std::string token = platform::base64Encode(randomBytes(48));
  std::replace(token.begin(), token.end(), '/', '_');
  return prefix + token;
}

// The blocks freed between start() and stop(), searched once the secrets are known.
class FreedBlocks {
 public:
  FreedBlocks() { clear(); }
  ~FreedBlocks() {
    stop();
    clear();
  }
  FreedBlocks(const FreedBlocks&) = delete;
  FreedBlocks& operator=(const FreedBlocks&) = delete;

  void start() { recording = true; }
  void stop() { recording = false; }
  static void clear() {
    for (std::size_t i = 0; i < freedCount; ++i) std::free(freedBlocks[i].bytes);
    freedCount = 0;
  }

  // The secret traces in the blocks: one line per block and secret, and their count.
  std::vector<std::string> traces(const std::vector<Secret>& secrets) const {
    std::vector<std::string> found;
    for (std::size_t i = 0; i < freedCount; ++i) {
      const FreedBlock& block = freedBlocks[i];
      for (const auto& secret : secrets) {
        if (const auto offset = traceIn(block, secret.bytes)) {
          found.push_back(secret.name + " in a freed block of " + std::to_string(block.size) + " bytes at " +
                          std::to_string(*offset));
        }
      }
    }
    return found;
  }

 private:
  static std::optional<std::size_t> traceIn(const FreedBlock& block, const Bytes& secret) {
    for (std::size_t start = 0; start + kTraceLength <= secret.size(); ++start) {
      if (const void* at = memmem(block.bytes, block.size, secret.data() + start, kTraceLength)) {
        return static_cast<std::size_t>(static_cast<const unsigned char*>(at) - block.bytes);
      }
    }
    return std::nullopt;
  }
};

// The control: plain containers holding each secret, freed while recording. Each must be found.
std::size_t freePlainCopies(const std::vector<Secret>& secrets) {
  for (const auto& secret : secrets) {
    Bytes vector = secret.bytes;
    std::string text(secret.bytes.begin(), secret.bytes.end());
    // Both copies are used, so that the compiler keeps their allocations.
    asm volatile("" : : "r"(vector.data()), "r"(text.data()) : "memory");
  }
  return 2 * secrets.size();
}

// Expects the scan to find exactly the control's copies.
void expectOnlyTheControl(const FreedBlocks& blocks, const std::vector<Secret>& secrets, std::size_t controlCopies) {
  const auto traces = blocks.traces(secrets);
  EXPECT_EQ(traces.size(), controlCopies) << "traces found (the control's are " << controlCopies << " of them):\n"
                                          << [&] {
                                               std::string all;
                                               for (const auto& t : traces) all += "  " + t + "\n";
                                               return all;
                                             }();
}

class FreedMemoryScanTest : public ::testing::Test {
 protected:
  testing::TemporaryApplicationContainer container_;
  FreedBlocks freed_;
};

// ---- Passkeys

Data dataOf(std::string_view text) { return Data(text.data(), text.size()); }

// The secrets of the stored passkey: the P-256 private scalar, raw and as the Base64 characters of
// the stored record that encode it alone.
std::vector<Secret> storedPasskeySecrets() {
  security::ItemQuery query;
  query.service = "vornik.platform.passkey:login.example.com";
  query.returnData = true;
  query.returnAttributes = true;
  security::ItemResult result;
  EXPECT_EQ(security::itemCopyMatching(query, &result), security::kStatusSuccess);
  const auto& record = *std::get<security::ItemAttributes>(result).valueData;
  const std::string text(record.begin(), record.end());
  const std::string field = R"("privateKey":")";
  const auto start = text.find(field) + field.size();
  const std::string encoded = text.substr(start, text.find('"', start) - start);
  const auto der = platform::base64Decode(encoded);
  EXPECT_TRUE(der && der->size() > 39) << text;
  if (!der || der->size() <= 39) return {};
  // SEC 1 ECPrivateKey: 30 77 02 01 01 04 20, then the 32-byte scalar. Base64 characters 12 to 51
  // encode bytes 9 to 38, all of them the scalar's.
  return {{"the passkey's private scalar", Bytes(der->begin() + 7, der->begin() + 39)},
          {"the passkey's Base64 private key", bytesOf(encoded.substr(12, 40))}};
}

std::variant<authservices::Authorization, platform::Error> performPasskey(
    const std::shared_ptr<const authservices::AuthorizationRequest>& request) {
  const std::atomic<bool> cancelled{false};
  return authservices::PlatformPasskeyAuthenticator().perform({request}, 0, cancelled);
}

TEST_F(FreedMemoryScanTest, PasskeyRegistrationAndSignInsLeaveNoKeyInFreedMemory) {
  const auto device = std::make_shared<testing::SimulatedBiometryDevice>();
  const testing::ScopedAuthenticationDevice installed(device);
  const auto provider = authservices::PlatformPublicKeyCredentialProvider::create("login.example.com");

  const auto request = provider->createCredentialRegistrationRequest(dataOf("challenge"), "Ada", dataOf("user-1"));
  freed_.start();
  const auto registration = performPasskey(request);
  freed_.stop();
  ASSERT_TRUE(std::holds_alternative<authservices::Authorization>(registration));
  const auto secrets = storedPasskeySecrets();
  ASSERT_EQ(secrets.size(), 2u);
  freed_.start();
  std::size_t control = freePlainCopies(secrets);
  freed_.stop();
  {
    SCOPED_TRACE("registration");
    expectOnlyTheControl(freed_, secrets, control);
  }

  const struct {
    const char* name;
    testing::SimulatedBiometryDevice::Answer answer;
    bool signs;
  } signIns[] = {
      {/*name=*/"sign-in", /*answer=*/testing::SimulatedBiometryDevice::Answer::Approve, /*signs=*/true},
      {"sign-in that the user cancels", testing::SimulatedBiometryDevice::Answer::Cancel, false},
      {"sign-in of a user not verified", testing::SimulatedBiometryDevice::Answer::Refuse, false},
  };
  for (const auto& c : signIns) {
    SCOPED_TRACE(c.name);
    device->setAnswer(c.answer);
    const auto assertion = provider->createCredentialAssertionRequest(dataOf("challenge"));
    freed_.clear();
    freed_.start();
    const auto outcome = performPasskey(assertion);
    control = freePlainCopies(secrets);
    freed_.stop();
    EXPECT_EQ(std::holds_alternative<authservices::Authorization>(outcome), c.signs);
    expectOnlyTheControl(freed_, secrets, control);
  }
}

// ---- The native utilities' C interface

// A host that wipes every buffer it gets before it frees it.
void freeWiped(VornikBytes& bytes) {
  if (bytes.bytes != nullptr) explicit_bzero(bytes.bytes, bytes.length);
  VornikFree(bytes.bytes);
  bytes = {nullptr, 0};
}

Bytes bytesOf(const VornikBytes& bytes) { return Bytes(bytes.bytes, bytes.bytes + bytes.length); }

TEST_F(FreedMemoryScanTest, TheManagersCInterfaceLeavesNoKeyOrPlainTextInFreedMemory) {
  const Bytes plainText = randomBytes(64);
  const Bytes challenge = bytesOf("challenge");
  VornikEncryptionManager* manager = VornikEncryptionManager_init();
  ASSERT_NE(manager, nullptr);
  VornikBytes key{}, sealed{}, opened{}, publicKey{}, privateKey{}, signature{}, derived{};
  VornikError* error = nullptr;

  freed_.start();
  ASSERT_TRUE(VornikEncryptionManager_getEncryptionKeyWithName_error(manager, "master", &key, &error));
  // Read again: the second call answers the stored key.
  VornikBytes again{};
  ASSERT_TRUE(VornikEncryptionManager_getEncryptionKeyWithName_error(manager, "master", &again, &error));
  ASSERT_TRUE(VornikEncryptionManager_encryptDataWithPlainText_withKeyData_error(
      manager, plainText.data(), plainText.size(), key.bytes, key.length, &sealed, &error));
  ASSERT_TRUE(VornikEncryptionManager_decryptDataWithEncryptedData_withKeyData_error(
      manager, sealed.bytes, sealed.length, key.bytes, key.length, &opened, &error));
  ASSERT_TRUE(VornikEncryptionManager_generateEd25519KeyPair(manager, &publicKey, &privateKey));
  ASSERT_TRUE(VornikEncryptionManager_signEd25519WithKey_challenge_error(
      manager, privateKey.bytes, privateKey.length, challenge.data(), challenge.size(), &signature, &error));
  ASSERT_TRUE(VornikEncryptionManager_deriveEd25519PublicKeyFromPrivateKeyBytesWithPrivateKeyData_error(
      manager, privateKey.bytes, privateKey.length, &derived, &error));
  freed_.stop();

  EXPECT_EQ(bytesOf(again), bytesOf(key));
  EXPECT_EQ(bytesOf(opened), plainText);
  EXPECT_EQ(bytesOf(derived), bytesOf(publicKey));
  const std::vector<Secret> secrets = {{"the master key", bytesOf(key)},
                                       {"the plain text", plainText},
                                       {"the Ed25519 seed", bytesOf(privateKey)}};
  freed_.start();
  const std::size_t control = freePlainCopies(secrets);
  for (auto* buffer : {&key, &again, &sealed, &opened, &publicKey, &privateKey, &signature, &derived}) {
    freeWiped(*buffer);
  }
  VornikRelease(manager);
  freed_.stop();
  expectOnlyTheControl(freed_, secrets, control);
}

// ---- The legacy token reader

TEST_F(FreedMemoryScanTest, TheLegacyTokenReaderLeavesNoKeyOrTokenInFreedMemory) {
  native::VornikEncryptionManager manager;
  const Bytes nativeKey = randomBytes(32);
  const Bytes crossPlatformKey = randomBytes(32);
  const std::string nativeToken = randomToken("native-");
  const std::string sessionObject = R"({"session":{"token":")" + randomToken("object-") + R"("}})";
  const std::string crossPlatformToken = randomToken("rn-");
  const std::string otherToken = randomToken("refresh-");
  const auto addKey = [](const char* service, const char* account, const Bytes& key) {
    security::ItemQuery item;
    item.service = service;
    item.account = account;
    item.valueData = platform::secretCopy(key);
    ASSERT_EQ(security::itemAdd(item), security::kStatusSuccess);
  };
  const auto plant = [&](const char* suite, const std::string& name, const std::string& plain, const Bytes& key) {
    const auto sealed = manager.encryptData(bytesOf(plain), key);
    platform::UserDefaults::withSuiteName(suite)->setObject(Data(sealed), name);
  };
  addKey("vornik_encryption_key", "EncryptedUserDefaultsKey", nativeKey);
  addKey("Vornik", "EncryptedUserDefaults", crossPlatformKey);
  plant(sdk::migrations::kLegacyNativeSuiteName, sdk::migrations::kLegacyNativeSessionTokenKey, nativeToken, nativeKey);
  plant(sdk::migrations::kLegacyNativeSuiteName, sdk::migrations::kLegacyNativeConsumerSessionKey, sessionObject,
        nativeKey);
  // The earlier SDK's state holds more than the session token, other tokens among it.
  plant(sdk::migrations::kLegacyCrossPlatformSuiteName,
        std::string(sdk::migrations::kLegacyCrossPlatformStateKeyPrefix) + "public-token-test-1",
        R"({"user":{"id":"user-1"},"session_token":")" + crossPlatformToken + R"(","refresh_token":")" + otherToken +
            R"(","expires":1.5e9})",
        crossPlatformKey);

  sdk::migrations::LegacyTokenReader reader(manager);
  const auto dispatchers = sdk::createVornikDispatchers();
  const auto read = [&](sdk::data::ClientPlatformType platformType) {
    return platform::async::runBlocking(
        platform::dispatch::mainDispatcher(),
        reader.getExistingSessionData("public-token-test-1", nullptr, dispatchers, platformType,
                                      sdk::data::Vertical::CONSUMER));
  };
  const std::vector<Secret> secrets = {{"the native legacy key", nativeKey},
                                       {"the cross-platform legacy key", crossPlatformKey},
                                       {"the native token", bytesOf(nativeToken)},
                                       {"the session object", bytesOf(sessionObject)},
                                       {"the cross-platform token", bytesOf(crossPlatformToken)},
                                       {"the state's other token", bytesOf(otherToken)}};
  freed_.start();
  // The answers are the caller's: they live until the scan is done.
  const auto native = read(sdk::data::ClientPlatformType::IOS);
  const auto crossPlatform = read(sdk::data::ClientPlatformType::REACTNATIVE);
  const std::size_t control = freePlainCopies(secrets);
  freed_.stop();
  ASSERT_EQ(native, sdk::migrations::PersistedLegacySessionData(nativeToken, sessionObject));
  ASSERT_EQ(crossPlatform, sdk::migrations::PersistedLegacySessionData(crossPlatformToken, std::nullopt));
  expectOnlyTheControl(freed_, secrets, control);
}

}  // namespace
}  // namespace vornik
