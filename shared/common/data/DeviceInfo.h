#pragma once

#include <string>

#include "vornik/shared/Export.h"

namespace vornik::sdk::data {

/// Application and device facts sent in the client-information header. Plain record.
class VORNIK_SDK_EXPORT DeviceInfo final {
 public:
  static constexpr const char* kSerialName = "com.vornik.sdk.data.DeviceInfo";

  DeviceInfo(std::string applicationPackageName, std::string applicationVersion, std::string osName,
             std::string osVersion, std::string deviceName, std::string screenSize);

  const std::string& applicationPackageName() const { return applicationPackageName_; }
  const std::string& applicationVersion() const { return applicationVersion_; }
  const std::string& osName() const { return osName_; }
  const std::string& osVersion() const { return osVersion_; }
  const std::string& deviceName() const { return deviceName_; }
  const std::string& screenSize() const { return screenSize_; }

 private:
  std::string applicationPackageName_;
  std::string applicationVersion_;
  std::string osName_;
  std::string osVersion_;
  std::string deviceName_;
  std::string screenSize_;
};

}  // namespace vornik::sdk::data
