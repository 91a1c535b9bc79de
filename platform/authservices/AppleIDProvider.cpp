/*
 * Builds Apple ID requests and credentials. AppleIDProvider is the only maker of requests, since
 * AppleIDRequest's constructor is private and names the provider a friend.
 */
#include "vornik/platform/authservices/AppleIDProvider.h"

#include <utility>

namespace vornik::platform::authservices {

std::shared_ptr<AppleIDRequest> AppleIDProvider::createRequest() const {
  // std::make_shared cannot reach the private constructor, so the request is made with new.
  return std::shared_ptr<AppleIDRequest>(new AppleIDRequest());
}

AppleIDCredential::AppleIDCredential(std::string user, std::optional<Data> identityToken,
                                     std::optional<Data> authorizationCode,
                                     std::optional<PersonNameComponents> fullName, std::optional<std::string> email)
    : user_(std::move(user)),
      identityToken_(std::move(identityToken)),
      authorizationCode_(std::move(authorizationCode)),
      fullName_(std::move(fullName)),
      email_(std::move(email)) {}

}  // namespace vornik::platform::authservices
