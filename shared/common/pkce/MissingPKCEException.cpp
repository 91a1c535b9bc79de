/*
 * Defines the defaulted constructor and destructor, and the fixed dotted name the exception
 * reports as its qualified name.
 */
#include "vornik/shared/common/pkce/MissingPKCEException.h"

namespace vornik::sdk::pkce {

MissingPKCEException::MissingPKCEException() = default;

MissingPKCEException::~MissingPKCEException() = default;

std::string MissingPKCEException::qualifiedName() const { return "com.vornik.sdk.pkce.MissingPKCEException"; }

}  // namespace vornik::sdk::pkce
