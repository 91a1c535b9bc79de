/*
 * Out-of-line definition of the passkey provider interface's virtual destructor.
 */
#include "vornik/shared/common/passkeys/IPasskeyProvider.h"

namespace vornik::sdk::passkeys {

IPasskeyProvider::~IPasskeyProvider() = default;

}  // namespace vornik::sdk::passkeys
