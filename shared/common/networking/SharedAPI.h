// The core's own API operations.
#pragma once

#include <string>

#include <asio/awaitable.hpp>

#include "vornik/shared/Export.h"
#include "vornik/shared/common/data/BootstrapResponse.h"
#include "vornik/shared/common/data/VornikDataResponse.h"
#include "vornik/shared/common/networking/ApiFactory.h"

namespace vornik::sdk::networking {

/// The bootstrap endpoint: GET base URL + "sdk/v1/projects/bootstrap/" + the public token
/// (percent-encoded for a path).
class VORNIK_SDK_EXPORT SharedAPI {
 public:
  explicit SharedAPI(const ApiFactory& factory);

  asio::awaitable<data::VornikDataResponse<data::BootstrapResponse>> getBootstrapData(std::string publicToken) const;

 private:
  ApiCall<data::BootstrapResponse> getBootstrapData_;
};

}  // namespace vornik::sdk::networking
