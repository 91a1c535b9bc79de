// What a host's migration answers when it has run.
#pragma once

#include <exception>
#include <string>
#include <utility>
#include <variant>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/migrations/MigrationStatus.h"

namespace vornik::sdk::migrations {

/// The migration did its work. One value: every instance equals every other.
struct VORNIK_SDK_EXPORT MigrationSuccess final {
  bool operator==(const MigrationSuccess&) const { return true; }
  /// "Success".
  std::string toString() const { return "Success"; }
};

/// The migration did nothing, for `reason`. Value record; immutable.
class VORNIK_SDK_EXPORT MigrationSkipped final {
 public:
  explicit MigrationSkipped(std::string reason) : reason_(std::move(reason)) {}
  const std::string& reason() const { return reason_; }
  MigrationSkipped copy(std::string reason) const { return MigrationSkipped(std::move(reason)); }
  bool operator==(const MigrationSkipped&) const = default;
  /// "Skipped(reason=<reason>)".
  std::string toString() const { return "Skipped(reason=" + reason_ + ")"; }

 private:
  std::string reason_;
};

/// The migration failed with `error` (never null when the runner makes it). Two values are equal
/// when they hold the same error object. Immutable.
class VORNIK_SDK_EXPORT MigrationFailed final {
 public:
  explicit MigrationFailed(std::exception_ptr error) : error_(std::move(error)) {}
  const std::exception_ptr& error() const { return error_; }
  MigrationFailed copy(std::exception_ptr error) const { return MigrationFailed(std::move(error)); }
  bool operator==(const MigrationFailed& other) const { return error_ == other.error_; }
  /// "Failed(error=<the error's text form>)".
  std::string toString() const;

 private:
  std::exception_ptr error_;
};

/// The closed family of outcomes: Success, Skipped or Failed.
using MigrationResult = std::variant<MigrationSuccess, MigrationSkipped, MigrationFailed>;

/// The text form of any outcome.
VORNIK_SDK_EXPORT std::string toString(const MigrationResult& result);

/// The status that records `result`: SUCCESS, SKIPPED or FAILED.
VORNIK_SDK_EXPORT MigrationStatus statusOf(const MigrationResult& result);

}  // namespace vornik::sdk::migrations
