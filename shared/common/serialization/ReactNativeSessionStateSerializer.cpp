// Field table of the earlier cross-platform SDK's session state.
#include "vornik/platform/foundation/NoDestructor.h"
#include "vornik/shared/common/data/ReactNativeSessionState.h"
#include "vornik/shared/common/serialization/BuiltinSerializers.h"
#include "vornik/shared/common/serialization/RecordSerializer.h"

namespace vornik::sdk::data {

const serialization::Serializer<ReactNativeSessionState>& ReactNativeSessionState::serializer() {
  using namespace serialization;
  static const platform::NoDestructor serializer(recordSerializer<ReactNativeSessionState>(
      "com.vornik.sdk.data.ReactNativeSessionState",
      required("session_token", &ReactNativeSessionState::sessionToken, StringSerializer::instance())));
  return *serializer;
}

}  // namespace vornik::sdk::data
