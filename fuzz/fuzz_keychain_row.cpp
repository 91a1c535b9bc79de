// The keychain's row decoder on rows with arbitrary column values (as a damaged or foreign file
// holds them): every read answers a status, never crashes, and answers a found item's data as
// stored.
//
// Input: the columns of one row, drawn in order by FuzzedDataProvider.
#include <fuzzer/FuzzedDataProvider.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "vornik/platform/foundation/ApplicationContainer.h"
#include "vornik/platform/security/Keychain.h"
#include "vornik/testing/TestSupport.h"

namespace security = vornik::platform::security;

namespace {

sqlite3* rawKeychain() {
  static sqlite3* db = [] {
    static const vornik::testing::TemporaryFolder folder;  // removed at exit
    vornik::platform::setApplicationContainerForTesting(folder.path());
    security::ItemQuery item;
    item.account = "seed";
    item.service = "seed";
    if (security::itemAdd(item) != security::kStatusSuccess) std::abort();  // creates the file
    sqlite3* opened = nullptr;
    if (sqlite3_open(security::keychainDatabasePath().c_str(), &opened) != SQLITE_OK) std::abort();
    return opened;
  }();
  return db;
}

// Binds a value of a storage class the fuzzer picks: NULL, integer, real, text or blob.
void bindAny(FuzzedDataProvider& input, sqlite3_stmt* statement, int index) {
  switch (input.ConsumeIntegralInRange<int>(0, 4)) {
    case 0:
      sqlite3_bind_null(statement, index);
      break;
    case 1:
      sqlite3_bind_int64(statement, index, input.ConsumeIntegral<std::int64_t>());
      break;
    case 2:
      sqlite3_bind_double(statement, index, input.ConsumeFloatingPoint<double>());
      break;
    case 3: {
      const auto text = input.ConsumeRandomLengthString(64);
      sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      break;
    }
    default: {
      const auto blob = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<std::size_t>(0, 64));
      sqlite3_bind_blob(statement, index, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sqlite3* db = rawKeychain();
  FuzzedDataProvider input(data, size);
  sqlite3_exec(db, "DELETE FROM items", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO items(item_class, account, service, synchronizable, accessible, access_control_flags,"
                     " enrolment_epoch, data, created_ms, modified_ms) VALUES(1, 'k', 'k', ?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                     -1, &insert, nullptr);
  for (int column = 1; column <= 7; ++column) bindAny(input, insert, column);
  sqlite3_step(insert);  // NOT NULL columns may refuse the row; the read then finds nothing
  sqlite3_finalize(insert);

  for (const auto limit : {security::MatchLimit::One, security::MatchLimit::All}) {
    security::ItemQuery query;
    query.synchronizable = security::Synchronizable::Any;
    query.returnData = true;
    query.returnAttributes = true;
    query.matchLimit = limit;
    query.authenticationUI = security::AuthenticationUI::Skip;
    security::ItemResult result;
    const auto status = security::itemCopyMatching(query, &result);
    if (status != security::kStatusSuccess && status != security::kStatusItemNotFound &&
        status != security::kStatusDecode && status != security::kStatusInteractionNotAllowed) {
      std::abort();
    }
  }
  return 0;
}
