/*
 * Builds the host's configuration record. Each short constructor delegates to the primary one,
 * filling in what it leaves out: no endpoint options, no session duration and the default store
 * name. The primary constructor stores everything as given, except that it replaces a null options
 * pointer with new default options. Nothing is validated here.
 */
#include "vornik/shared/common/data/VornikClientConfiguration.h"

#include <utility>

namespace vornik::sdk::data {
namespace {

// Makes a new shared object on each call, so two configurations built with defaults never share
// one options object.
std::shared_ptr<const EndpointOptions> defaultEndpointOptions() {
  return std::make_shared<const EndpointOptions>(EndpointOptions::defaults());
}

}  // namespace

VornikClientConfiguration::VornikClientConfiguration(std::string publicToken)
    : VornikClientConfiguration(std::move(publicToken), nullptr, std::nullopt, kDefaultPersistenceFileName) {}

VornikClientConfiguration::VornikClientConfiguration(std::string publicToken,
                                                     std::shared_ptr<const EndpointOptions> endpointOptions)
    : VornikClientConfiguration(std::move(publicToken), std::move(endpointOptions), std::nullopt,
                                kDefaultPersistenceFileName) {}

VornikClientConfiguration::VornikClientConfiguration(std::string publicToken, std::int32_t defaultSessionDuration)
    : VornikClientConfiguration(std::move(publicToken), nullptr, defaultSessionDuration, kDefaultPersistenceFileName) {}

VornikClientConfiguration::VornikClientConfiguration(std::string publicToken, std::string nsUserDefaultsSuiteName)
    : VornikClientConfiguration(std::move(publicToken), nullptr, std::nullopt, std::move(nsUserDefaultsSuiteName)) {}

// Because a null endpointOptions is replaced before it is stored, endpointOptions() is never null
// afterwards. A duration of 0 or a negative duration is kept unchanged, and so is an empty store
// name.
VornikClientConfiguration::VornikClientConfiguration(std::string publicToken,
                                                     std::shared_ptr<const EndpointOptions> endpointOptions,
                                                     std::optional<std::int32_t> defaultSessionDuration,
                                                     std::string persistenceFileName)
    : publicToken_(std::move(publicToken)),
      endpointOptions_(endpointOptions ? std::move(endpointOptions) : defaultEndpointOptions()),
      defaultSessionDuration_(defaultSessionDuration),
      persistenceFileName_(std::move(persistenceFileName)) {}

}  // namespace vornik::sdk::data
