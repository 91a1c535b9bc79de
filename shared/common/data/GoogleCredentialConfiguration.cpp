/*
 * Stores the Google client ID and the auto-select flag exactly as given, moving the ID string in.
 */
#include "vornik/shared/common/data/GoogleCredentialConfiguration.h"

#include <utility>

namespace vornik::sdk::data {

GoogleCredentialConfiguration::GoogleCredentialConfiguration(std::string googleClientId, bool autoSelectEnabled)
    : googleClientId_(std::move(googleClientId)), autoSelectEnabled_(autoSelectEnabled) {}

}  // namespace vornik::sdk::data
