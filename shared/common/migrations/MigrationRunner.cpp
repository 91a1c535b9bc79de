#include "vornik/shared/common/migrations/MigrationRunner.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <utility>

#include "vornik/platform/foundation/Throwable.h"

namespace vornik::sdk::migrations {
namespace {

std::int64_t nowInMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The outcome of one migration; ordinary failures become Failed, fatal ones pass.
asio::awaitable<MigrationResult> outcomeOf(Migration& migration) {
  std::exception_ptr failure;
  try {
    if (!co_await migration.isApplicable()) co_return MigrationResult(MigrationSkipped("not applicable"));
    co_return co_await migration.run();
  } catch (...) {
    failure = std::current_exception();
  }
  if (platform::isFatalError(failure)) std::rethrow_exception(failure);
  co_return MigrationResult(MigrationFailed(failure));
}

}  // namespace

MigrationRunner::MigrationRunner(std::vector<std::shared_ptr<Migration>> migrations,
                                 std::shared_ptr<MigrationStore> store)
    : migrations_(std::move(migrations)), store_(std::move(store)) {
  if (!store_) throw platform::InvalidArgumentException(std::string("a migration runner needs a store"));
}

asio::awaitable<void> MigrationRunner::runPendingMigrations() const {
  const std::set<std::int32_t> applied = store_->getAppliedIds();

  // Each id is read once, for the sort; a null migration or a failing id ends the run here.
  std::vector<std::pair<std::int32_t, std::shared_ptr<Migration>>> ordered;
  ordered.reserve(migrations_.size());
  for (const auto& migration : migrations_) {
    if (!migration) throw platform::InvalidArgumentException(std::string("a migration is null"));
    ordered.emplace_back(migration->id(), migration);
  }
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& left, const auto& right) { return left.first < right.first; });

  for (const auto& [id, migration] : ordered) {
    if (applied.contains(id)) continue;
    const MigrationResult result = co_await outcomeOf(*migration);
    const MigrationRecord record(id, nowInMilliseconds(), statusOf(result));
    store_->record(record);
  }
}

}  // namespace vornik::sdk::migrations
