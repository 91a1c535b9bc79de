// Marker interfaces that type the answers and states the host handles.
#pragma once

#include <cstdint>
#include <string>

#include "vornik/shared/Export.h"

namespace vornik::sdk::data {

/// Every answer type of the authentication API.
class VORNIK_SDK_EXPORT VornikAPIResponse {
 public:
  virtual ~VornikAPIResponse();
};

/// An answer that carries the request id and the HTTP status code.
class VORNIK_SDK_EXPORT BasicResponse : public VornikAPIResponse {
 public:
  ~BasicResponse() override;
  virtual const std::string& requestId() const = 0;
  virtual std::int32_t statusCode() const = 0;
};

/// The host's authentication states.
class VORNIK_SDK_EXPORT AuthenticationState {
 public:
  virtual ~AuthenticationState();
};

/// A script-side resource that can be stopped. The core never calls it; offered to the host.
class VORNIK_SDK_EXPORT JsCleanup {
 public:
  virtual ~JsCleanup();
  virtual void stop() = 0;
};

}  // namespace vornik::sdk::data

namespace vornik::sdk {

/// Offered to the host; nothing in the core implements it.
class VORNIK_SDK_EXPORT VornikClient {
 public:
  virtual ~VornikClient();
};

}  // namespace vornik::sdk
