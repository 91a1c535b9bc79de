/*
 * Turns a security-services status into text and into a platform error. statusError builds its
 * description from statusMessage, so the two agree on every code.
 */
#include "vornik/platform/security/OSStatus.h"

namespace vornik::platform::security {

std::string statusMessage(OSStatus status) {
  switch (status) {
    case kStatusSuccess: return "No error.";
    case kStatusIO: return "I/O error.";
    case kStatusParam: return "One or more parameters passed to a function were not valid.";
    case kStatusAllocate: return "Failed to allocate memory.";
    case kStatusUserCanceled: return "User canceled the operation.";
    case kStatusNotAvailable: return "No keychain is available.";
    case kStatusAuthFailed: return "The user name or passphrase you entered is not correct.";
    case kStatusDuplicateItem: return "The specified item already exists in the keychain.";
    case kStatusItemNotFound: return "The specified item could not be found in the keychain.";
    case kStatusInteractionNotAllowed: return "User interaction is not allowed.";
    case kStatusDecode: return "Unable to decode the provided data.";
    // A code without a case of its own still gets a message built from the bare number, so the
    // text is never empty. For example, status -1 gives "OSStatus -1".
    default: return "OSStatus " + std::to_string(status);
  }
}

Error statusError(OSStatus status) {
  // The status itself becomes the error's code, so a caller can still compare it with the kStatus
  // constants.
  return Error(kOSStatusErrorDomain, status, {{kLocalizedDescriptionKey, statusMessage(status)}});
}

}  // namespace vornik::platform::security
