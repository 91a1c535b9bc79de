// The JSON forms that the C interface reads from the host (the availability family and its
// Unavailable case, the data envelope, the two enumerations) on arbitrary text: each answers a
// value that writes back and reads again as an equal one, or an error; never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vornik/shared/export/VSSDKData.h"
#include "vornik/shared/export/VSSDKNetworking.h"
#include "vornik/shared/export/VSSDKOAuth.h"
#include "vornik/shared/export/VSSDKSignIn.h"

namespace {

// Either both succeed or `error` holds the failure; a read value writes back and reads again.
template <class Encode, class Decode, class Equal>
void roundTrip(const std::string& text, Decode decode, Encode encode, Equal equal) {
  VornikError* error = nullptr;
  auto* value = decode(text.c_str(), &error);
  if (value == nullptr) {
    if (error == nullptr) std::abort();
    VornikRelease(error);
    return;
  }
  char* written = encode(value);
  if (written == nullptr) std::abort();
  auto* again = decode(written, nullptr);
  if (again == nullptr || !equal(value, again)) std::abort();
  VornikFree(written);
  VornikRelease(again);
  VornikRelease(value);
}

template <class Enum, class Decode, class Encode>
void enumRoundTrip(const std::string& text, Decode decode, Encode encode) {
  Enum value{};
  VornikError* error = nullptr;
  if (!decode(text.c_str(), &value, &error)) {
    if (error == nullptr) std::abort();
    VornikRelease(error);
    return;
  }
  char* written = encode(value);
  Enum again{};
  if (written == nullptr || !decode(written, &again, nullptr) || again != value) std::abort();
  VornikFree(written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (text.find('\0') != std::string::npos) return 0;  // a C text ends at its first NUL
  roundTrip(text, VSSDKBiometricsAvailability_initWithJson, VSSDKBiometricsAvailability_encodeToJson,
            VSSDKBiometricsAvailability_isEqual);
  roundTrip(text, VSSDKBiometricsAvailabilityUnavailable_initWithJson,
            VSSDKBiometricsAvailabilityUnavailable_encodeToJson, VSSDKBiometricsAvailability_isEqual);
  roundTrip(text, VSSDKVornikDataResponse_initWithJson, VSSDKVornikDataResponse_encodeToJson,
            [](const VSSDKVornikDataResponse* a, const VSSDKVornikDataResponse* b) {
              char* left = VSSDKVornikDataResponse_data(a);
              char* right = VSSDKVornikDataResponse_data(b);
              const bool same = left != nullptr && right != nullptr && std::string(left) == right;
              VornikFree(left);
              VornikFree(right);
              return same;
            });
  enumRoundTrip<VSSDKDFPProtectedAuthMode>(text, VSSDKDFPProtectedAuthMode_initWithJson,
                                           VSSDKDFPProtectedAuthMode_encodeToJson);
  enumRoundTrip<VSSDKOAuthProviderType>(text, VSSDKOAuthProviderType_initWithJson, VSSDKOAuthProviderType_encodeToJson);
  return 0;
}
