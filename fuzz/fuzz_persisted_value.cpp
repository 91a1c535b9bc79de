// The persistence client's read of a stored value (Base64, AES-GCM open under the master key,
// UTF-8 JSON, the text decoder) on arbitrary stored texts: it answers a value, the default, or
// fails with VornikSDKError, and never crashes.
//
// Input: the first byte chooses what the rest is: the stored text itself (odd), or a plaintext
// that is sealed under the master key and stored as the client stores it (even), so that the
// steps after a successful open are reached.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/io_context.hpp>

#include "vornik/platform/async/Run.h"
#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/platform/foundation/ApplicationContainer.h"
#include "vornik/platform/foundation/Base64.h"
#include "vornik/shared/common/data/VornikError.h"
#include "vornik/shared/common/persistence/VornikPersistenceClient.h"
#include "vornik/shared/common/encryption/VornikEncryptionClient.h"
#include "vornik/shared/common/persistence/VornikPlatformPersistenceClient.h"
#include "vornik/testing/TestSupport.h"

namespace {

using namespace vornik::sdk;

struct Fixture {
  // The client's work runs on the fuzzing thread, inside each run: nothing is allocated or freed
  // by another thread between runs, which the fuzzer's leak check would take for a leak.
  asio::io_context io;
  vornik::platform::dispatch::Dispatcher dispatcher{io.get_executor()};
  Fixture() {
    static const vornik::testing::TemporaryFolder folder;  // removed at exit
    vornik::platform::setApplicationContainerForTesting(folder.path());
    encryption = std::make_shared<encryption::VornikEncryptionClient>();
    store = std::make_shared<persistence::VornikPlatformPersistenceClient>("Fuzz");
    client = std::make_shared<persistence::VornikPersistenceClient>(dispatcher, encryption, store);
  }
  std::shared_ptr<encryption::VornikEncryptionClient> encryption;
  std::shared_ptr<persistence::VornikPlatformPersistenceClient> store;
  std::shared_ptr<persistence::VornikPersistenceClient> client;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture* fixture = new Fixture();
  if (size == 0) return 0;
  const std::vector<std::uint8_t> rest(data + 1, data + size);
  std::string stored;
  if (data[0] % 2 == 1) {
    stored.assign(rest.begin(), rest.end());
  } else {
    stored = vornik::platform::base64Encode(fixture->encryption->encrypt(rest));
  }
  try {
    fixture->store->saveData("value", stored);
  } catch (...) {
    return 0;  // a stored text that is not UTF-8 cannot be written
  }
  std::exception_ptr failure;
  bool answered = false;
  vornik::platform::async::runWithCompletion<std::optional<std::string>>(
      fixture->dispatcher, fixture->client->get("value", std::string("default")),
      [&](std::optional<std::optional<std::string>> value, std::exception_ptr error) {
        answered = true;
        failure = error;
        if (value && !*value) std::abort();  // the default is never absent
      });
  fixture->io.restart();
  fixture->io.run();
  if (!answered) std::abort();
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const data::VornikSDKError&) {
    }
  }
  return 0;
}
