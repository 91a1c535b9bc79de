/*
 * Defines the five SSO error cases. Each case's constructor hands a fixed English message to the
 * private base constructor, and each case reports its own qualified name. UnknownError is the only
 * case that takes its message from the caller.
 */
#include "vornik/shared/common/data/SSOError.h"

#include <utility>

namespace vornik::sdk::data {

// Reached only from the nested cases. The base calls Throwable with the message alone, so no cause
// is recorded and cause() stays empty for every case.
SSOError::SSOError(std::string message) : Throwable(std::move(message)) {}
SSOError::~SSOError() = default;

SSOError::NoBrowserFound::NoBrowserFound() : SSOError("No supported browser was found on this device") {}
std::string SSOError::NoBrowserFound::qualifiedName() const { return "com.vornik.sdk.data.SSOError.NoBrowserFound"; }

SSOError::NoTokenFound::NoTokenFound() : SSOError("No token could be found in the bundle") {}
std::string SSOError::NoTokenFound::qualifiedName() const { return "com.vornik.sdk.data.SSOError.NoTokenFound"; }

SSOError::NoURIFound::NoURIFound() : SSOError("No OAuth URI could be found in the bundle") {}
std::string SSOError::NoURIFound::qualifiedName() const { return "com.vornik.sdk.data.SSOError.NoURIFound"; }

SSOError::UserCanceled::UserCanceled() : SSOError("The user canceled the OAuth flow") {}
std::string SSOError::UserCanceled::qualifiedName() const { return "com.vornik.sdk.data.SSOError.UserCanceled"; }

// The caller's message is kept exactly as given, an empty one included.
SSOError::UnknownError::UnknownError(std::string message) : SSOError(std::move(message)) {}
std::string SSOError::UnknownError::qualifiedName() const { return "com.vornik.sdk.data.SSOError.UnknownError"; }

}  // namespace vornik::sdk::data
