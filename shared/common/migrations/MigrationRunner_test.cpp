/*
 * Tests MigrationRunner against a real MigrationStore on a temporary platform store. Scripted
 * migrations write each isApplicable call ("1?") and each run call ("1!") into a shared log, and
 * the stored JSON is read back as "id:STATUS" pairs. Each `run` call builds a fresh runner over
 * the same store, so the records of one run decide what the next run skips. The cancellation test
 * starts the runner with runWithCompletion and uses promises to cancel it exactly while migration
 * 1 is under way. Last, MigrationResult's text form, status and equality are checked.
 */
#include "vornik/shared/common/migrations/MigrationRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "vornik/platform/async/CancellationException.h"
#include "vornik/platform/async/Delay.h"
#include "vornik/platform/async/Run.h"
#include "vornik/platform/dispatch/Dispatcher.h"
#include "vornik/platform/foundation/Throwable.h"
#include "vornik/shared/common/persistence/VornikPlatformPersistenceClient.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::sdk::migrations {
namespace {

// A scripted migration that writes what it is asked into a shared log ("1?" asked, "1!" run).
class ScriptedMigration final : public Migration {
 public:
  // Steers one ScriptedMigration; the defaults give an applicable migration that succeeds.
  struct Script {
    bool applicable = true;
    bool failApplicable = false;
    bool failRun = false;
    std::optional<MigrationResult> result = std::nullopt;  // Success when not given
    // Set: run() fulfils it and then waits until its task is cancelled, or, when `blocksUntil` is
    // valid, holds its thread until that is ready and succeeds.
    std::shared_ptr<std::promise<void>> waitsForCancellation = nullptr;
    // Blocking the thread keeps a cancellation from reaching this migration, so it still answers
    // its result; without it, the long delay below is what the cancellation interrupts.
    std::shared_future<void> blocksUntil = {};
  };

  // Every migration made by the fixture shares one log, so the log shows the order of calls across
  // all of them.
  ScriptedMigration(std::int32_t id, std::shared_ptr<std::vector<std::string>> log, Script script)
      : id_(id), log_(std::move(log)), script_(std::move(script)) {}

  std::int32_t id() const override { return id_; }

  asio::awaitable<bool> isApplicable() override {
    log_->push_back(std::to_string(id_) + "?");
    // A failure here comes before any run, so the migration is recorded FAILED without "N!" in the
    // log.
    if (script_.failApplicable) throw std::runtime_error("cannot tell");
    co_return script_.applicable;
  }

  asio::awaitable<MigrationResult> run() override {
    log_->push_back(std::to_string(id_) + "!");
    // IllegalStateException lets the test show that a failure type other than std::runtime_error
    // is also recorded as FAILED.
    if (script_.failRun) throw platform::IllegalStateException(std::string("broken"));
    if (script_.waitsForCancellation) {
      // This tells the test thread that the migration is under way. The promise can be fulfilled
      // only once, and a second set_value raises. The rerun after cancellation never reaches this
      // line, because migration 1 is then on record.
      script_.waitsForCancellation->set_value();
      if (script_.blocksUntil.valid()) {
        script_.blocksUntil.wait();
      } else {
        // A year stands for "until cancelled": the cancellation surfaces from the delay as a
        // failure of run, and the migration is recorded FAILED.
        co_await platform::async::delay(std::chrono::hours(24 * 365));
      }
    }
    // With no scripted result, the migration answers Success and is recorded SUCCESS.
    co_return script_.result.value_or(MigrationResult(MigrationSuccess()));
  }

 private:
  std::int32_t id_;
  std::shared_ptr<std::vector<std::string>> log_;
  Script script_;
};

// Its id() raises, so the test can check that the runner reads ids before it asks or records
// anything.
class ThrowingIdMigration final : public Migration {
 public:
  std::int32_t id() const override { throw std::runtime_error("no id"); }
  asio::awaitable<bool> isApplicable() override { co_return true; }
  asio::awaitable<MigrationResult> run() override { co_return MigrationResult(MigrationSuccess()); }
};

// The fixture owns the temporary container, the platform store, the migration store under
// namespace "host" and the shared log. A new fixture is made for each test, so each test starts
// with no records.
class MigrationRunnerTest : public ::testing::Test {
 protected:
  std::shared_ptr<Migration> migration(std::int32_t id, ScriptedMigration::Script script = {}) {
    return std::make_shared<ScriptedMigration>(id, log_, std::move(script));
  }

  // Blocks the test thread until the run ends, and rethrows what the run raises.
  void run(std::vector<std::shared_ptr<Migration>> migrations) {
    const MigrationRunner runner(std::move(migrations), store_);
    platform::async::runBlocking(platform::dispatch::ioDispatcher(), runner.runPendingMigrations());
  }

  // The stored records as "id:STATUS" in recording order.
  std::vector<std::string> records() const {
    std::vector<std::string> result;
    // With no stored text, the empty string gives no matches and so no records.
    const std::string text = platformStore_->getData(store_->recordKey()).value_or("");
    // Walks every "id": in stored order. For {"id":2,"appliedAt":5,"status":"FAILED"}, the id runs
    // from at+5 up to the next comma ("2"), and the status starts 10 characters after "status":"
    // and ends at the next quote, giving "2:FAILED".
    for (std::size_t at = text.find("\"id\":"); at != std::string::npos; at = text.find("\"id\":", at + 1)) {
      const auto status = text.find("\"status\":\"", at) + 10;
      result.push_back(text.substr(at + 5, text.find(',', at) - at - 5) + ":" +
                       text.substr(status, text.find('"', status) - status));
    }
    return result;
  }

  testing::TemporaryApplicationContainer container_;
  std::shared_ptr<persistence::VornikPlatformPersistenceClient> platformStore_ =
      std::make_shared<persistence::VornikPlatformPersistenceClient>("MigrationRunnerTest");
  std::shared_ptr<MigrationStore> store_ = std::make_shared<MigrationStore>("host", platformStore_);
  std::shared_ptr<std::vector<std::string>> log_ = std::make_shared<std::vector<std::string>>();
};

using Log = std::vector<std::string>;

TEST_F(MigrationRunnerTest, AnEmptyListWritesNothing) {
  run({});
  EXPECT_EQ(platformStore_->getData(store_->recordKey()), std::nullopt);
}

TEST_F(MigrationRunnerTest, RunsInIdOrderOnceAndRecordsEachOutcome) {
  // Listed out of order on purpose. Sorted, they run as 1 (not applicable: SKIPPED), 2 (run
  // raises: FAILED), 3 (SUCCESS), 4 (isApplicable raises: FAILED, never run), 5 (answers Skipped:
  // SKIPPED) and 6 (answers Failed: FAILED).
  const std::vector<std::shared_ptr<Migration>> migrations = {
      migration(3), migration(1, {.applicable = false}), migration(2, {.failRun = true}),
      migration(5, {.result = MigrationResult(MigrationSkipped("nothing left"))}),
      migration(4, {.failApplicable = true}),
      migration(6, {.result = MigrationResult(MigrationFailed(std::make_exception_ptr(std::runtime_error("x"))))})};
  run(migrations);
  // Not applicable: never run. A failure does not stop the run.
  EXPECT_EQ(*log_, (Log{"1?", "2?", "2!", "3?", "3!", "4?", "5?", "5!", "6?", "6!"}));
  EXPECT_EQ(records(), (Log{"1:SKIPPED", "2:FAILED", "3:SUCCESS", "4:FAILED", "5:SKIPPED", "6:FAILED"}));

  // Every recorded id counts as applied, whatever its status; a new id still runs.
  log_->clear();
  auto more = migrations;
  more.push_back(migration(0));
  // Ids 1 to 6 are all on record, so only 0 is asked and run, and the count of records grows from
  // 6 to 7.
  run(more);
  EXPECT_EQ(*log_, (Log{"0?", "0!"}));
  EXPECT_EQ(records().size(), 7u);
}

TEST_F(MigrationRunnerTest, EqualIdsKeepTheirOrderAndBothRun) {
  auto first = std::make_shared<ScriptedMigration>(1, log_, ScriptedMigration::Script{});
  auto second = std::make_shared<ScriptedMigration>(1, log_, ScriptedMigration::Script{.applicable = false});
  // A stable sort keeps `second` before `first`. The applied ids are read once before the run, so
  // the record of the first id 1 does not stop the second id 1 from running.
  run({second, migration(0), first});
  EXPECT_EQ(*log_, (Log{"0?", "0!", "1?", "1?", "1!"}));
  EXPECT_EQ(records(), (Log{"0:SUCCESS", "1:SKIPPED", "1:SUCCESS"}));
}

TEST_F(MigrationRunnerTest, UnreadableRecordsMakeEveryMigrationRunAgain) {
  // This record lacks "status", so the whole list reads as no records. Both migrations run, and
  // the first new record replaces the old text.
  platformStore_->saveData(store_->recordKey(), R"([{"id":1,"appliedAt":1}])");
  run({migration(2), migration(1)});
  EXPECT_EQ(*log_, (Log{"1?", "1!", "2?", "2!"}));
  EXPECT_EQ(records(), (Log{"1:SUCCESS", "2:SUCCESS"}));
}

TEST_F(MigrationRunnerTest, AFailingIdOrANullMigrationEndsTheRunBeforeAnyRecord) {
  // Both calls end before any migration is asked, so the log stays empty and nothing is stored.
  EXPECT_THROW(run({migration(1), std::make_shared<ThrowingIdMigration>()}), std::runtime_error);
  EXPECT_THROW(run({migration(1), nullptr}), platform::InvalidArgumentException);
  EXPECT_TRUE(log_->empty());
  EXPECT_EQ(platformStore_->getData(store_->recordKey()), std::nullopt);
}

// The migration under way is on record with its outcome: FAILED when the cancellation ended its
// wait, SUCCESS when it held its thread and never saw it; those after it are not asked and run next
// time; the caller sees its cancellation even when nothing was left to run.
TEST_F(MigrationRunnerTest, ACancelledCallerSeesItsCancellationAndTheRestRunNextTime) {
  // `after` is listed as 3, 2 so that the rerun also shows id order (2 before 3). `nextRun` is the
  // log of that rerun.
  const struct {
    const char* name;
    bool blocks;
    std::vector<std::int32_t> after;
    Log nextRun;
  } cases[] = {
      {/*name=*/"the waiting migration is the last", /*blocks=*/false, /*after=*/{}, /*nextRun=*/{}},
      {"two migrations follow", false, {3, 2}, {"2?", "2!", "3?", "3!"}},
      {"the migration holds its thread, the last", true, {}, {}},
      {"the migration holds its thread, two follow", true, {3, 2}, {"2?", "2!", "3?", "3!"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The store outlives the loop, so each case starts by clearing the records and the log.
    platformStore_->removeData(store_->recordKey());
    log_->clear();
    auto waiting = std::make_shared<std::promise<void>>();
    std::promise<void> release;
    ScriptedMigration::Script first{.waitsForCancellation = waiting};
    // The shared future makes the migration hold its thread until the test releases it after
    // cancelling.
    if (c.blocks) first.blocksUntil = release.get_future().share();
    std::vector<std::shared_ptr<Migration>> migrations = {migration(1, first)};
    for (const auto id : c.after) migrations.push_back(migration(id));
    const MigrationRunner runner(migrations, store_);

    std::promise<std::exception_ptr> ended;
    // The completion callback receives the exception that ended the run, or null. The promise
    // hands it to the test thread.
    auto job = platform::async::runWithCompletion<void>(
        platform::dispatch::ioDispatcher(), runner.runPendingMigrations(),
        [&ended](std::exception_ptr error) { ended.set_value(error); });
    // Cancelling only after migration 1 is under way makes it the migration in progress when the
    // cancellation arrives.
    waiting->get_future().wait();
    job.cancel();
    // The release comes after cancel(), so the held migration finishes with Success only once the
    // cancellation is pending.
    if (c.blocks) release.set_value();
    // Blocks until the run has ended and recorded its outcome.
    const std::exception_ptr error = ended.get_future().get();
    ASSERT_NE(error, nullptr);
    EXPECT_THROW(std::rethrow_exception(error), platform::CancellationException);
    EXPECT_EQ(*log_, (Log{"1?", "1!"}));
    EXPECT_EQ(records(), (Log{c.blocks ? "1:SUCCESS" : "1:FAILED"}));

    log_->clear();
    // Migration 1 is on record whatever its status, so only the migrations after it run, in id
    // order.
    run(migrations);
    EXPECT_EQ(*log_, c.nextRun);
    // One record for migration 1 plus one for each migration that ran in the rerun: 1 or 3.
    EXPECT_EQ(records().size(), 1 + c.after.size());
  }
}

// Checks each result kind's text, the status it maps to, and equality.
TEST(MigrationResultTest, TextFormsEqualityAndStatus) {
  const auto error = std::make_exception_ptr(platform::IllegalStateException(std::string("broken")));
  const struct {
    MigrationResult result;
    const char* text;
    MigrationStatus status;
  } cases[] = {
      {MigrationSuccess(), "Success", MigrationStatus::SUCCESS},
      {MigrationSkipped("not applicable"), "Skipped(reason=not applicable)", MigrationStatus::SKIPPED},
      {MigrationFailed(error), "Failed(error=vornik.platform.IllegalStateException: broken)", MigrationStatus::FAILED},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toString(c.result), c.text);
    EXPECT_EQ(statusOf(c.result), c.status);
  }
  EXPECT_EQ(MigrationResult(MigrationSkipped("a")), MigrationResult(MigrationSkipped("a")));
  EXPECT_NE(MigrationResult(MigrationSkipped("a")), MigrationResult(MigrationSkipped("b")));
  // A Failed result compares by the identity of its exception_ptr, so the same pointer is equal.
  EXPECT_EQ(MigrationResult(MigrationFailed(error)), MigrationResult(MigrationFailed(error)));
  // Another error object with the same text is another error.
  EXPECT_NE(MigrationResult(MigrationFailed(error)),
            MigrationResult(MigrationFailed(std::make_exception_ptr(platform::IllegalStateException(std::string("broken"))))));
}

}  // namespace
}  // namespace vornik::sdk::migrations
