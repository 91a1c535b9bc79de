// Field table of the device information: six required texts under their camel-case names.
#include <memory>

#include "vornik/platform/foundation/NoDestructor.h"
#include "vornik/shared/common/data/DeviceInfo.h"
#include "vornik/shared/common/serialization/BuiltinSerializers.h"
#include "vornik/shared/common/serialization/RecordSerializer.h"

namespace vornik::sdk::data {

// Builds the table once on first call and returns the same object afterwards. Every entry is
// required, so a body missing any of the six keys fails to decode.
const serialization::Serializer<std::shared_ptr<const DeviceInfo>>& DeviceInfo::serializer() {
  using namespace serialization;
  // One process-wide text serializer serves all six entries.
  const auto& text = StringSerializer::instance();
  // The serial name comes from DeviceInfo::kSerialName rather than from a literal here.
  static const platform::NoDestructor serializer(recordSerializer<std::shared_ptr<const DeviceInfo>>(
      DeviceInfo::kSerialName,  //
      required("applicationPackageName", &DeviceInfo::applicationPackageName, text),
      required("applicationVersion", &DeviceInfo::applicationVersion, text),
      required("osName", &DeviceInfo::osName, text),
      required("osVersion", &DeviceInfo::osVersion, text),
      required("deviceName", &DeviceInfo::deviceName, text),
      required("screenSize", &DeviceInfo::screenSize, text)));
  return *serializer;
}

}  // namespace vornik::sdk::data
