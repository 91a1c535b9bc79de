/*
 * Defines the interface's virtual destructor out of line, so deleting through a base pointer runs
 * the derived destructor.
 */
#include "vornik/shared/common/oauth/IOAuthProvider.h"

namespace vornik::sdk::oauth {

IOAuthProvider::~IOAuthProvider() = default;

}  // namespace vornik::sdk::oauth
