/*
 * Gives the interface's virtual destructor one out-of-line definition.
 */
#include "vornik/shared/common/biometrics/IBiometricsProvider.h"

namespace vornik::sdk::biometrics {

IBiometricsProvider::~IBiometricsProvider() = default;

}  // namespace vornik::sdk::biometrics
