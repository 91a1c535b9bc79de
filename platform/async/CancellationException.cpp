#include "platform/async/CancellationException.h"

namespace vornik::platform {

std::string CancellationException::qualifiedName() const { return "vornik.platform.CancellationException"; }

}  // namespace vornik::platform
