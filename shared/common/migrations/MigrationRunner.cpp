#include "vornik/shared/common/migrations/MigrationRunner.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <utility>

#include <asio/cancellation_state.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "vornik/platform/async/CancellationException.h"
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
  // Sorted by id, then by position in the list: a stable sort (std::stable_sort would need the
  // standard library's deprecated temporary buffer).
  struct Entry {
    std::int32_t id;
    std::size_t position;
    std::shared_ptr<Migration> migration;
  };
  std::vector<Entry> ordered;
  ordered.reserve(migrations_.size());
  for (const auto& migration : migrations_) {
    if (!migration) throw platform::InvalidArgumentException(std::string("a migration is null"));
    ordered.push_back(Entry{migration->id(), ordered.size(), migration});
  }
  std::sort(ordered.begin(), ordered.end(), [](const Entry& left, const Entry& right) {
    return left.id != right.id ? left.id < right.id : left.position < right.position;
  });

  for (const Entry& entry : ordered) {
    if (applied.contains(entry.id)) continue;
    const MigrationResult result = co_await outcomeOf(*entry.migration);
    const MigrationRecord record(entry.id, nowInMilliseconds(), statusOf(result));
    store_->record(record);
    // Once the caller is cancelled every later migration would fail at its first await and be
    // recorded FAILED for good; the run ends here instead, so they run next time, and the caller
    // learns of its cancellation even when nothing was left to run. A cancellation reaches the
    // task through its executor: one requested while the migration held the thread without
    // awaiting is still queued, so the run lets the queue through before it looks.
    asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
    if (state.cancelled() == asio::cancellation_type::none) {
      co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
      state = co_await asio::this_coro::cancellation_state;
    }
    if (state.cancelled() != asio::cancellation_type::none) throw platform::CancellationException();
  }
}

}  // namespace vornik::sdk::migrations
