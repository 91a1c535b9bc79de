/*
 * Binds the bootstrap operation once, through the factory, at construction; each getBootstrapData
 * call then fills the publicToken path parameter and awaits the bound call, passing its result on
 * unchanged.
 */
#include "vornik/shared/common/networking/SharedAPI.h"

namespace vornik::sdk::networking {

SharedAPI::SharedAPI(const ApiFactory& factory)
    : getBootstrapData_(factory.create(ApiOperation("GET", "sdk/v1/projects/bootstrap/{publicToken}"),
                                       data::BootstrapResponse::serializer())) {}

asio::awaitable<data::VornikDataResponse<data::BootstrapResponse>> SharedAPI::getBootstrapData(
    std::string publicToken) const {
  PathParameters parameters{{"publicToken", std::move(publicToken)}};
  co_return co_await getBootstrapData_(std::move(parameters));
}

}  // namespace vornik::sdk::networking
