// The recorded outcome of one migration.
#pragma once

#include <array>
#include <string_view>

#include "vornik/shared/common/data/Enum.h"

namespace vornik::sdk::migrations {

/// Entries in ordinal order; written in JSON as the entry's name ("SUCCESS").
/// Serializer: `serialization::EnumSerializer<MigrationStatus>::instance()`.
enum class MigrationStatus { SUCCESS, SKIPPED, FAILED };

}  // namespace vornik::sdk::migrations

namespace vornik::sdk::data {

template <>
struct EnumTraits<migrations::MigrationStatus> {
  static constexpr std::string_view serialName = "com.vornik.sdk.migrations.MigrationStatus";
  static constexpr std::array<std::string_view, 3> names = {"SUCCESS", "SKIPPED", "FAILED"};
};

}  // namespace vornik::sdk::data
