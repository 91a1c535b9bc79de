#include "vornik/shared/common/data/MarkerInterfaces.h"

// Out-of-line destructors anchor each interface's type information in this library.
namespace vornik::sdk::data {
VornikAPIResponse::~VornikAPIResponse() = default;
BasicResponse::~BasicResponse() = default;
AuthenticationState::~AuthenticationState() = default;
JsCleanup::~JsCleanup() = default;
}  // namespace vornik::sdk::data

namespace vornik::sdk {
VornikClient::~VornikClient() = default;
}  // namespace vornik::sdk
