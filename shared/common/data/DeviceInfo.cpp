/*
 * Builds the device-information record by moving each of the six strings into its own field. With
 * only const getters, the fields never change afterwards.
 */
#include "vornik/shared/common/data/DeviceInfo.h"

#include <utility>

namespace vornik::sdk::data {

DeviceInfo::DeviceInfo(std::string applicationPackageName, std::string applicationVersion, std::string osName,
                       std::string osVersion, std::string deviceName, std::string screenSize)
    : applicationPackageName_(std::move(applicationPackageName)),
      applicationVersion_(std::move(applicationVersion)),
      osName_(std::move(osName)),
      osVersion_(std::move(osVersion)),
      deviceName_(std::move(deviceName)),
      screenSize_(std::move(screenSize)) {}

}  // namespace vornik::sdk::data
