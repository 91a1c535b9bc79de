/*
 * Implements the DFP configuration value record. copy builds a new record from its arguments alone
 * and reads nothing from this one. The hash and the text are both built from the two fields, so
 * they agree with the defaulted field-wise equality.
 */
#include "vornik/shared/common/data/DFPConfiguration.h"

#include "vornik/shared/common/data/HashCode.h"

namespace vornik::sdk::data {

DFPConfiguration::DFPConfiguration(bool dfpProtectedAuthEnabled, DFPProtectedAuthMode dfpProtectedAuthMode)
    : dfpProtectedAuthEnabled_(dfpProtectedAuthEnabled), dfpProtectedAuthMode_(dfpProtectedAuthMode) {}

DFPConfiguration DFPConfiguration::copy(bool dfpProtectedAuthEnabled, DFPProtectedAuthMode dfpProtectedAuthMode) const {
  return DFPConfiguration(dfpProtectedAuthEnabled, dfpProtectedAuthMode);
}

// Combines the flag's hash with the hash of the mode's name, so equal records always hash equally.
std::int32_t DFPConfiguration::hash() const {
  return combineHash(booleanHash(dfpProtectedAuthEnabled_), enumHash(dfpProtectedAuthMode_));
}

std::string DFPConfiguration::toString() const {
  return std::string("DFPConfiguration(dfpProtectedAuthEnabled=") + (dfpProtectedAuthEnabled_ ? "true" : "false") +
         ", dfpProtectedAuthMode=" + std::string(name(dfpProtectedAuthMode_)) + ")";
}

}  // namespace vornik::sdk::data
