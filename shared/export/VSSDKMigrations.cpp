/*
 * Exposes the migration machinery to C hosts. Results, records, stores, runners, migrations and
 * legacy session data become handles whose `value` holds the C++ object, and host callback tables
 * become C++ `Migration` and `ILegacyTokenReader` objects. Synchronous entry points run their body
 * inside `guarded`, which receives the error out-parameter, or inside `quietly`, which has none.
 * Asynchronous ones validate arguments inside `startAsync`, run a coroutine with `startOnIo`, and
 * hand its outcome to the host's completion. Host callbacks are reached through `awaitHost`, which
 * suspends the coroutine until the host finishes its `VSSDKHostCompletion`. C enums are checked
 * against their `_count` and then cast, so their ordinals must match the C++ enums.
 */
#include "vornik/shared/export/VSSDKMigrations.h"

#include <cstdlib>
#include <cstring>

#include "vornik/shared/common/migrations/InvalidPlatformForLegacyTokenMigration.h"
#include "vornik/shared/common/migrations/Migration.h"
#include "vornik/shared/common/migrations/MigrationRecord.h"
#include "vornik/shared/common/migrations/MigrationResult.h"
#include "vornik/shared/common/migrations/MigrationRunner.h"
#include "vornik/shared/common/migrations/MigrationStore.h"
#include "vornik/shared/common/migrations/PersistedLegacySessionData.h"
#include "vornik/shared/common/persistence/VornikPlatformPersistenceClient.h"
#include "vornik/shared/common/serialization/Json.h"
#include "vornik/shared/common/utils/JsonSerDeHelper.h"
#include "vornik/shared/export/CApiAsync.h"
#include "vornik/shared/export/Handles.h"
#include "vornik/shared/ios/migrations/LegacyTokenReader.h"

using namespace vornik::sdk;
using namespace vornik::sdk::capi;

// A migration outcome; a failure keeps the handle of its error so that the reader answers it
// borrowed. The class name is that of the case.
struct VSSDKMigrationResult final : Object {
  // `Object` receives the case's class name, so the class name on the handle tells a host which
  // case it holds. Only `newFailedResult` passes a non-empty error; the Success and Skipped
  // factories pass `{}`.
  VSSDKMigrationResult(migrations::MigrationResult value, Ref<VornikException> error)
      : Object(classNameOf(value)), value(std::move(value)), error(std::move(error)) {}
  // The names are indexed by the variant's alternative, so the array must follow the order of
  // `MigrationResult`'s alternatives. For example, the third alternative (index 2) yields
  // "VSSDKMigrationResultFailed".
  static const char* classNameOf(const migrations::MigrationResult& value) {
    static constexpr const char* names[] = {"VSSDKMigrationResultSuccess", "VSSDKMigrationResultSkipped",
                                            "VSSDKMigrationResultFailed"};
    return names[value.index()];
  }
  const migrations::MigrationResult value;
  const Ref<VornikException> error;
};

// Each macro defines a C handle whose `value` has the given type. The `shared_ptr` handles share
// their object with C++ code such as the runner, while record and session data handles hold their
// values directly.
VSSDK_DEFINE_HANDLE(VSSDKMigrationRecord, migrations::MigrationRecord);
VSSDK_DEFINE_HANDLE(VSSDKMigrationStore, std::shared_ptr<migrations::MigrationStore>);
VSSDK_DEFINE_HANDLE(VSSDKMigration, std::shared_ptr<migrations::Migration>);
VSSDK_DEFINE_HANDLE(VSSDKMigrationRunner, std::shared_ptr<migrations::MigrationRunner>);
VSSDK_DEFINE_HANDLE(VSSDKPersistedLegacySessionData, migrations::PersistedLegacySessionData);
VSSDK_DEFINE_HANDLE(VSSDKILegacyTokenReader, std::shared_ptr<migrations::ILegacyTokenReader>);

namespace {

// A C enum can carry any int, so the range check comes before the cast. With a count of 3, a
// status of 3 throws "Unknown MigrationStatus 3", and so does -1.
migrations::MigrationStatus statusFrom(VSSDKMigrationStatus status) {
  if (!isEnumValue(status, VSSDKMigrationStatus_count)) {
    throw vornik::platform::InvalidArgumentException("Unknown MigrationStatus " +
                                                     std::to_string(static_cast<int>(status)));
  }
  return static_cast<migrations::MigrationStatus>(status);
}

// Same check as `statusFrom`, for platforms. It is also used when building the invalid-platform
// failure, so a bad platform fails there as well.
data::ClientPlatformType platformFrom(VSSDKClientPlatformType value) {
  if (!isEnumValue(value, VSSDKClientPlatformType_count)) {
    throw vornik::platform::InvalidArgumentException("Unknown ClientPlatformType " +
                                                     std::to_string(static_cast<int>(value)));
  }
  return static_cast<data::ClientPlatformType>(value);
}

data::Vertical verticalFrom(VSSDKVertical value) {
  if (!isEnumValue(value, VSSDKVertical_count)) {
    throw vornik::platform::InvalidArgumentException("Unknown Vertical " + std::to_string(static_cast<int>(value)));
  }
  return static_cast<data::Vertical>(value);
}

// `requireHandle` rejects a NULL failure before anything is built. The variant holds the C++
// exception for comparisons and text, while the retained handle lets the error getter return that
// same object borrowed.
VSSDKMigrationResult* newFailedResult(VornikException* failure) {
  auto* checked = requireHandle(failure, "error");
  return new VSSDKMigrationResult(migrations::MigrationFailed(exceptionOf(checked)),
                                  Ref<VornikException>::retain(checked));
}

// The host's migration: each member asks the host through its callback table.
class CMigration final : public migrations::Migration {
 public:
  // The host table is copied into a `HostTable`. `id` calls the host directly and synchronously,
  // while `isApplicable` and `run` suspend until the host finishes its completion.
  explicit CMigration(const VSSDKMigrationCallbacks& table) : table_(table) {}
  std::int32_t id() const override { return table_->id(table_->context); }
  asio::awaitable<bool> isApplicable() override {
    // A raw pointer to the table is captured, so the lambda handed to `awaitHost` carries only
    // that pointer. `boolOf` reads the host's value as a boolean and names the callback in its
    // error.
    const auto* table = &*table_;
    HostValue value = co_await awaitHost(
        [table](VSSDKHostCompletion* completion) { table->isApplicable(table->context, completion); });
    co_return boolOf(value, "isApplicable");
  }
  asio::awaitable<migrations::MigrationResult> run() override {
    // The host must finish with a `VSSDKMigrationResult` handle. Its variant is copied out, so the
    // runner keeps nothing of the handle, and a failure travels as the C++ exception it wraps.
    const auto* table = &*table_;
    HostValue value =
        co_await awaitHost([table](VSSDKHostCompletion* completion) { table->run(table->context, completion); });
    co_return handleOf<VSSDKMigrationResult>(value, "run")->value;
  }

 private:
  HostTable<VSSDKMigrationCallbacks> table_;
};

// The host's reader: its one member asks the host through the callback table.
class CLegacyTokenReader final : public migrations::ILegacyTokenReader {
 public:
  explicit CLegacyTokenReader(const VSSDKILegacyTokenReaderCallbacks& table) : table_(table) {}
  asio::awaitable<std::optional<migrations::PersistedLegacySessionData>> getExistingSessionData(
      std::string publicToken, std::shared_ptr<persistence::VornikPlatformPersistenceClient> platformPersistenceClient,
      std::shared_ptr<const data::VornikDispatchers> dispatchers, data::ClientPlatformType platform,
      data::Vertical vertical) override {
    // Each non-null C++ argument is wrapped in a fresh handle owned by the `Ref`, which the host
    // only borrows during the call. The handle is released when the coroutine frame ends. A null
    // argument reaches the host as NULL.
    Ref<VSSDKVornikPlatformPersistenceClient> storeHandle;
    if (platformPersistenceClient) {
      storeHandle = Ref<VSSDKVornikPlatformPersistenceClient>::adopt(
          new VSSDKVornikPlatformPersistenceClient(std::move(platformPersistenceClient)));
    }
    Ref<VSSDKVornikDispatchers> dispatchersHandle;
    if (dispatchers) dispatchersHandle = Ref<VSSDKVornikDispatchers>::adopt(new VSSDKVornikDispatchers(dispatchers));
    const auto* table = &*table_;
    // Capturing by reference works because `publicToken` and both handles live in the coroutine
    // frame across the `co_await`. Platform and vertical return to C by plain casts, mirroring
    // `platformFrom` and `verticalFrom`.
    HostValue value = co_await awaitHost([&](VSSDKHostCompletion* completion) {
      table->getExistingSessionData(table->context, publicToken.c_str(), storeHandle.get(), dispatchersHandle.get(),
                                    static_cast<VSSDKClientPlatformType>(platform), static_cast<VSSDKVertical>(vertical),
                                    completion);
    });
    // A host that finishes with nothing produces `std::monostate`, meaning no earlier session. Any
    // other value must be a session data handle, whose value is copied out.
    if (std::holds_alternative<std::monostate>(value)) co_return std::nullopt;
    co_return handleOf<VSSDKPersistedLegacySessionData>(value, "getExistingSessionData")->value;
  }

 private:
  HostTable<VSSDKILegacyTokenReaderCallbacks> table_;
};

}  // namespace

extern "C" {

// Only `getExistingSessionData` is required, because `releaseContext` may be NULL. The handle
// stores the reader as a `shared_ptr` to the interface.
VSSDKILegacyTokenReader* VSSDKILegacyTokenReader_initWithCallbacks(const VSSDKILegacyTokenReaderCallbacks* callbacks,
                                                                  VornikError** error) {
  return guarded(error, [&] {
    const auto& table = requireTable(callbacks);
    requireCallback(reinterpret_cast<const void*>(table.getExistingSessionData), "getExistingSessionData");
    return make<VSSDKILegacyTokenReader>(
        std::shared_ptr<migrations::ILegacyTokenReader>(std::make_shared<CLegacyTokenReader>(table)));
  });
}

VSSDKMigrationResultSuccess* VSSDKMigrationResultSuccess_success(void) {
  // Success carries neither data nor error, so every object made here compares equal to every
  // other through `VSSDKMigrationResult_isEqual`.
  return quietly([] { return new VSSDKMigrationResult(migrations::MigrationSuccess{}, {}); });
}
// This makes a new owned object on each call rather than handing out one instance, so each result
// is released like any other.
VSSDKMigrationResultSuccess* VSSDKMigrationResultSuccess_shared(void) { return VSSDKMigrationResultSuccess_success(); }

VSSDKMigrationResultSkipped* VSSDKMigrationResultSkipped_initWithReason(const char* reason, VornikError** error) {
  return guarded(error, [&] {
    return new VSSDKMigrationResult(migrations::MigrationSkipped(requireText(reason, "reason")), {});
  });
}
// The source is only checked for being a handle. The new skip takes just the given reason, so
// passing a Success or Failed handle still yields a Skipped.
VSSDKMigrationResultSkipped* VSSDKMigrationResultSkipped_doCopyReason(const VSSDKMigrationResultSkipped* result,
                                                                      const char* reason, VornikError** error) {
  return guarded(error, [&] {
    requireHandle(result, "result");
    return new VSSDKMigrationResult(migrations::MigrationSkipped(requireText(reason, "reason")), {});
  });
}
const char* VSSDKMigrationResultSkipped_reason(const VSSDKMigrationResultSkipped* result) {
  return quietly([&]() -> const char* {
    // A NULL result is kept away from `requireHandle`, and `get_if` gives null for a Success or
    // Failed value. Either way, `requireHandle` on the null pointer then ends the lambda inside
    // `quietly` instead of dereferencing.
    const auto* skipped = result == nullptr ? nullptr : std::get_if<migrations::MigrationSkipped>(&requireHandle(result, "result")->value);
    return requireHandle(skipped, "skipped")->reason().c_str();
  });
}
VSSDKMigrationResultFailed* VSSDKMigrationResultFailed_initWithError(VornikException* failure, VornikError** error) {
  // Every failure built here goes through `newFailedResult`, so the retained error handle is
  // always set for this case.
  return guarded(error, [&] { return newFailedResult(failure); });
}
VSSDKMigrationResultFailed* VSSDKMigrationResultFailed_doCopyError(const VSSDKMigrationResultFailed* result,
                                                                   VornikException* failure, VornikError** error) {
  return guarded(error, [&] {
    requireHandle(result, "result");
    return newFailedResult(failure);
  });
}
VornikException* VSSDKMigrationResultFailed_error(const VSSDKMigrationResultFailed* result) {
  // For Success and Skipped the error `Ref` was built empty, so this yields NULL. For Failed it
  // returns the retained handle without adding a reference.
  return quietly([&] { return requireHandle(result, "result")->error.get(); });
}
char* VSSDKMigrationResult_description(const VSSDKMigrationResult* result) {
  // `copyText` turns the variant's `toString` text into an owned C string for the caller.
  return quietly([&]() -> char* { return copyText(migrations::toString(requireHandle(result, "result")->value)); });
}
bool VSSDKMigrationResult_isEqual(const VSSDKMigrationResult* a, const VSSDKMigrationResult* b) {
  // NULLs are settled before any handle is checked: two NULLs compare equal, and one NULL never
  // equals a handle. Otherwise the variants are compared, so values of different cases differ.
  if (a == nullptr || b == nullptr) return a == b;
  return quietly([&] { return requireHandle(a, "a")->value == requireHandle(b, "b")->value; });
}

const char* VSSDKMigrationStatus_name(VSSDKMigrationStatus value) {
  return quietly([&]() -> const char* {
    // The range check comes before the names table is indexed, so a value such as 3 gets NULL
    // instead of an index past the three names.
    if (!isEnumValue(value, VSSDKMigrationStatus_count)) return nullptr;
    return data::EnumTraits<migrations::MigrationStatus>::names[static_cast<std::size_t>(value)].data();
  });
}

VSSDKMigrationRecord* VSSDKMigrationRecord_initWithId_appliedAt_status(int32_t id, int64_t appliedAt,
                                                                       VSSDKMigrationStatus status,
                                                                       VornikError** error) {
  // `statusFrom` runs before the record is built, so a bad status is reported through `error` and
  // no handle is made. `id` and `appliedAt` are taken as given.
  return guarded(error, [&] {
    return make<VSSDKMigrationRecord>(migrations::MigrationRecord(id, appliedAt, statusFrom(status)));
  });
}
VSSDKMigrationRecord* VSSDKMigrationRecord_doCopyId_appliedAt_status(const VSSDKMigrationRecord* record, int32_t id,
                                                                     int64_t appliedAt, VSSDKMigrationStatus status,
                                                                     VornikError** error) {
  return guarded(error, [&] {
    // The source record must be a handle, and its `copy` receives all three fields from the
    // arguments after the status is validated.
    return make<VSSDKMigrationRecord>(requireHandle(record, "record")->value.copy(id, appliedAt, statusFrom(status)));
  });
}
int32_t VSSDKMigrationRecord_id(const VSSDKMigrationRecord* record) {
  return quietly([&] { return requireHandle(record, "record")->value.id(); });
}
int64_t VSSDKMigrationRecord_appliedAt(const VSSDKMigrationRecord* record) {
  return quietly([&] { return requireHandle(record, "record")->value.appliedAt(); });
}
VSSDKMigrationStatus VSSDKMigrationRecord_status(const VSSDKMigrationRecord* record) {
  return quietly([&] {
    // A NULL record yields SUCCESS (0) without calling `requireHandle`. Otherwise the C++ status
    // is cast back by ordinal.
    return record == nullptr ? VSSDKMigrationStatusSUCCESS : static_cast<VSSDKMigrationStatus>(requireHandle(record, "record")->value.status());
  });
}
bool VSSDKMigrationRecord_isEqual(const VSSDKMigrationRecord* a, const VSSDKMigrationRecord* b) {
  if (a == nullptr || b == nullptr) return a == b;
  // Same NULL rule as for results: two NULLs are equal, and a single NULL is unequal to any
  // handle.
  return quietly([&] { return requireHandle(a, "a")->value == requireHandle(b, "b")->value; });
}
int32_t VSSDKMigrationRecord_hash(const VSSDKMigrationRecord* record) {
  return quietly([&] { return requireHandle(record, "record")->value.hash(); });
}
char* VSSDKMigrationRecord_description(const VSSDKMigrationRecord* record) {
  return quietly([&]() -> char* { return copyText(requireHandle(record, "record")->value.toString()); });
}

char* VSSDKMigrationRecord_encodeToJson(const VSSDKMigrationRecord* record) {
  return quietly([&]() -> char* {
    // A NULL record short-circuits to NULL. Otherwise the default Json settings encode through
    // `MigrationRecord`'s serializer, and the text is returned as an owned copy.
    return record == nullptr ? nullptr
                             : copyText(serialization::Json::defaults().encodeToString(
                                   migrations::MigrationRecord::serializer(), requireHandle(record, "record")->value));
  });
}
VSSDKMigrationRecord* VSSDKMigrationRecord_initWithJson(const char* json, VornikError** error) {
  // Decoding uses the same serializer and settings as `VSSDKMigrationRecord_encodeToJson`, so that
  // function's output reads back. Text that does not decode throws, and no handle is made.
  return guarded(error, [&] {
    return make<VSSDKMigrationRecord>(serialization::Json::defaults().decodeFromString(
        migrations::MigrationRecord::serializer(), requireText(json, "json")));
  });
}

VSSDKMigrationStore* VSSDKMigrationStore_initWithNamespace_platformPersistenceClient(
    const char* migrationNamespace, VSSDKVornikPlatformPersistenceClient* platformPersistenceClient,
    VornikError** error) {
  return guarded(error, [&] {
    // Both the namespace and the client are required. The store gets the client's `shared_ptr`, so
    // the client outlives a host release of its own handle.
    return make<VSSDKMigrationStore>(std::make_shared<migrations::MigrationStore>(
        requireText(migrationNamespace, "namespace"),
        requireHandle(platformPersistenceClient, "platformPersistenceClient")->value));
  });
}
bool VSSDKMigrationStore_getAppliedIds(const VSSDKMigrationStore* store, int32_t** ids, size_t* count,
                                       VornikError** error) {
  return guarded(error, [&] {
    // The store is read before `ids` and `count` are checked, and nothing is written through them
    // until both pass. An empty list allocates nothing, so `*ids` is NULL with `*count` 0.
    const auto applied = requireHandle(store, "store")->value->getAppliedIds();
    requireHandle(ids, "ids");
    requireHandle(count, "count");
    int32_t* array = nullptr;
    if (!applied.empty()) {
      // `malloc` keeps the array releasable from C. For example, ids 1, 2 and 5 give a 12-byte
      // array and a count of 3.
      array = static_cast<int32_t*>(std::malloc(applied.size() * sizeof(int32_t)));
      if (array == nullptr) throw std::bad_alloc();
      std::copy(applied.begin(), applied.end(), array);
    }
    *ids = array;
    *count = applied.size();
    return true;
  });
}
bool VSSDKMigrationStore_recordRecord(VSSDKMigrationStore* store, const VSSDKMigrationRecord* record,
                                      VornikError** error) {
  return guarded(error, [&] {
    // Both handles are checked before the store is touched. The record is passed from its handle's
    // value, and anything the store throws while writing is left to `guarded`.
    requireHandle(store, "store")->value->record(requireHandle(record, "record")->value);
    return true;
  });
}

VSSDKMigration* VSSDKMigration_initWithCallbacks(const VSSDKMigrationCallbacks* callbacks, VornikError** error) {
  return guarded(error, [&] {
    const auto& table = requireTable(callbacks);
    // Each of `id`, `isApplicable` and `run` must be non-null, because `CMigration` calls all
    // three without checking. `releaseContext` may be NULL.
    requireCallback(reinterpret_cast<const void*>(table.id), "id");
    requireCallback(reinterpret_cast<const void*>(table.isApplicable), "isApplicable");
    requireCallback(reinterpret_cast<const void*>(table.run), "run");
    return make<VSSDKMigration>(std::shared_ptr<migrations::Migration>(std::make_shared<CMigration>(table)));
  });
}

VSSDKMigrationRunner* VSSDKMigrationRunner_initWithMigrations_store(VSSDKMigration* const* migrations, size_t count,
                                                                    VSSDKMigrationStore* store, VornikError** error) {
  return guarded(error, [&] {
    std::vector<std::shared_ptr<migrations::Migration>> list;
    list.reserve(count);
    // `requireHandles` validates the array and each element. Copying the `shared_ptr`s makes the
    // runner share each migration with its handle, so the host may release the handles afterwards.
    for (const auto* migration : requireHandles(migrations, count, "migrations")) list.push_back(migration->value);
    return make<VSSDKMigrationRunner>(
        std::make_shared<migrations::MigrationRunner>(std::move(list), requireHandle(store, "store")->value));
  });
}

void VSSDKMigrationRunner_runPendingMigrationsWithCompletionHandler(VSSDKMigrationRunner* runner,
                                                                    VSSDKVoidCompletion completion, void* context) {
  startAsync(completion, context, [&](auto deliver) {
    // `keep` is captured by the completion lambda, so the runner stays alive until
    // `runPendingMigrations` ends even if the host releases its handle meanwhile. `deliver`
    // receives a null `exception_ptr` on success.
    auto keep = Ref<VSSDKMigrationRunner>::retain(requireHandle(runner, "runner"));
    startOnIo(keep->value->runPendingMigrations(), [keep, deliver](std::exception_ptr failure) { deliver(failure); });
  });
}

VSSDKPersistedLegacySessionData* VSSDKPersistedLegacySessionData_initWithToken_sessionDataString(
    const char* token, const char* sessionDataString, VornikError** error) {
  return guarded(error, [&] {
    // `token` is required, while `optionalText` maps a NULL `sessionDataString` to an empty
    // optional, which the getter later turns back into NULL.
    return make<VSSDKPersistedLegacySessionData>(
        migrations::PersistedLegacySessionData(requireText(token, "token"), optionalText(sessionDataString)));
  });
}
VSSDKPersistedLegacySessionData* VSSDKPersistedLegacySessionData_doCopyToken_sessionDataString(
    const VSSDKPersistedLegacySessionData* data, const char* token, const char* sessionDataString, VornikError** error) {
  return guarded(error, [&] {
    // The source must be a handle, and both fields of the copy come from the arguments, with the
    // same NULL rules as the initializer.
    return make<VSSDKPersistedLegacySessionData>(
        requireHandle(data, "data")->value.copy(requireText(token, "token"), optionalText(sessionDataString)));
  });
}
const char* VSSDKPersistedLegacySessionData_token(const VSSDKPersistedLegacySessionData* data) {
  // The returned pointer borrows from the handle's string and is valid while the handle lives.
  return quietly([&] { return requireHandle(data, "data")->value.token().c_str(); });
}
const char* VSSDKPersistedLegacySessionData_sessionDataString(const VSSDKPersistedLegacySessionData* data) {
  return quietly([&] {
    // `handleOrNull` lets NULL through instead of failing. Both the handle and the optional are
    // checked before the borrowed `c_str` is taken.
    const auto* record = handleOrNull(data);
    return record == nullptr || !record->value.sessionDataString() ? nullptr : record->value.sessionDataString()->c_str();
  });
}

VSSDKPersistedLegacySessionData* VSSDKPersistedLegacySessionData_initWithJson(const char* json, VornikError** error) {
  return guarded(error, [&] {
    // This reads the JSON form written by
    // `VSSDKJsonSerDeHelper_encodePersistedLegacySessionDataData`, decoded with the default Json
    // settings.
    return make<VSSDKPersistedLegacySessionData>(serialization::Json::defaults().decodeFromString(
        migrations::PersistedLegacySessionData::serializer(), requireText(json, "json")));
  });
}

// The helper is stateless: its handle only has to be there.
char* VSSDKJsonSerDeHelper_encodePersistedLegacySessionDataData(const VSSDKJsonSerDeHelper* helper,
                                                                const VSSDKPersistedLegacySessionData* data,
                                                                VornikError** error) {
  return guarded(error, [&] {
    requireHandle(helper, "helper");
    // A temporary `JsonSerDeHelper` does the encoding, and `copyText` makes the returned text
    // owned by the caller.
    return copyText(utils::JsonSerDeHelper().encodePersistedLegacySessionData(requireHandle(data, "data")->value));
  });
}

VSSDKLegacyTokenReader* VSSDKLegacyTokenReader_init(void) {
  return quietly([] {
    // The typedef makes this reader the same handle type as host readers, so the same
    // `getExistingSessionData` entry point serves both.
    return make<VSSDKILegacyTokenReader>(
        std::shared_ptr<migrations::ILegacyTokenReader>(std::make_shared<migrations::LegacyTokenReader>()));
  });
}

void VSSDKILegacyTokenReader_getExistingSessionDataPublicToken_platformPersistenceClient_dispatchers_platform_vertical_completionHandler(
    VSSDKILegacyTokenReader* reader, const char* publicToken,
    VSSDKVornikPlatformPersistenceClient* platformPersistenceClient, const VSSDKVornikDispatchers* dispatchers,
    VSSDKClientPlatformType platform, VSSDKVertical vertical, VSSDKObjectCompletion completion, void* context) {
  startAsync(
      completion, context,
      [&](auto deliver) {
        // Every argument is checked and both enums are validated before the reader's task is
        // created. An invalid argument therefore ends the call before the reader runs.
        auto keep = Ref<VSSDKILegacyTokenReader>::retain(requireHandle(reader, "reader"));
        auto task = keep->value->getExistingSessionData(
            requireText(publicToken, "publicToken"),
            requireHandle(platformPersistenceClient, "platformPersistenceClient")->value,
            requireHandle(dispatchers, "dispatchers")->value, platformFrom(platform), verticalFrom(vertical));
        // The outer optional is empty when the task failed, and the inner one is empty when there
        // was no session. Only a present session is wrapped in a handle.
        startOnIo(std::move(task),
                  [keep, deliver](std::optional<std::optional<migrations::PersistedLegacySessionData>> value,
                                  std::exception_ptr failure) {
                    Ref<VSSDKPersistedLegacySessionData> result;
                    if (!failure && value && *value) {
                      try {
                        // Wrapping can throw, for example when allocation fails. The exception
                        // becomes the delivered failure instead of escaping the completion lambda.
                        result = Ref<VSSDKPersistedLegacySessionData>::adopt(
                            make<VSSDKPersistedLegacySessionData>(std::move(**value)));
                      } catch (...) {
                        failure = std::current_exception();
                      }
                    }
                    // `result` holds the only reference and drops it after `deliver` returns. The
                    // host therefore sees the session borrowed for the completion's duration and
                    // must retain it to keep it.
                    deliver(failure, static_cast<void*>(result.get()));
                  });
      },
      static_cast<void*>(nullptr));
}

VSSDKInvalidPlatformForLegacyTokenMigration*
VSSDKInvalidPlatformForLegacyTokenMigration_initWithTargetPlatform_actualPlatform_message(
    VSSDKClientPlatformType targetPlatform, VSSDKClientPlatformType actualPlatform, const char* message,
    VornikError** error) {
  return guarded(error, [&] {
    // Both platforms are validated before the failure is made. A NULL message becomes an empty
    // optional, leaving the text to the exception's constructor.
    return newFailure<migrations::InvalidPlatformForLegacyTokenMigration>(
        platformFrom(targetPlatform), platformFrom(actualPlatform), optionalText(message));
  });
}

}  // extern "C"
