/*
 * Defines the interface's virtual destructor out of line.
 */
#include "vornik/shared/common/migrations/Migration.h"

namespace vornik::sdk::migrations {

Migration::~Migration() = default;

}  // namespace vornik::sdk::migrations
