/*
 * Builds an Error in the authorization domain, with the code widened to 64 bits and the
 * description as its localized text.
 */
#include "vornik/platform/authservices/AuthorizationError.h"

namespace vornik::platform::authservices {

Error authorizationError(AuthorizationErrorCode code, const std::string& description) {
  return Error(kAuthorizationErrorDomain, static_cast<std::int64_t>(code), {{kLocalizedDescriptionKey, description}});
}

}  // namespace vornik::platform::authservices
