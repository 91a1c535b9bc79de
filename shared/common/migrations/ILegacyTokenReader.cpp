/*
 * Defines the interface's virtual destructor out of line.
 */
#include "vornik/shared/common/migrations/ILegacyTokenReader.h"

namespace vornik::sdk::migrations {

ILegacyTokenReader::~ILegacyTokenReader() = default;

}  // namespace vornik::sdk::migrations
