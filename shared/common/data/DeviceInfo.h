#pragma once

#include <memory>
#include <string>

#include "vornik/shared/Export.h"

namespace vornik::sdk::serialization {
template <class T>
class Serializer;
}

namespace vornik::sdk::data {

/// Application and device facts sent in the client-information header. Plain record: held by
/// `std::shared_ptr<const DeviceInfo>` and compared by identity; immutable, readable from any thread.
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

  /// The six keys "applicationPackageName", "applicationVersion", "osName", "osVersion",
  /// "deviceName" and "screenSize", all required and always written, in that order. Decoding
  /// raises MissingFieldException naming the absent keys and the serial name. The core itself
  /// never writes this form; it is offered to the host. Process-wide; never destroyed.
  static const serialization::Serializer<std::shared_ptr<const DeviceInfo>>& serializer();

 private:
  std::string applicationPackageName_;
  std::string applicationVersion_;
  std::string osName_;
  std::string osVersion_;
  std::string deviceName_;
  std::string screenSize_;
};

}  // namespace vornik::sdk::data
