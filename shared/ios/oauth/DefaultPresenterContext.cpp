/*
 * Both providers build a new Window on each call and ignore the session or controller passed in,
 * so no anchor is shared between flows.
 */
#include "vornik/shared/ios/oauth/DefaultPresenterContext.h"

namespace vornik::sdk::oauth {

platform::authservices::PresentationAnchor DefaultPresenterContext::presentationAnchorForWebAuthenticationSession(
    platform::authservices::WebAuthenticationSession&) {
  return platform::authservices::Window::create();
}

platform::authservices::PresentationAnchor DefaultPresenterContext::presentationAnchorForAuthorizationController(
    platform::authservices::AuthorizationController&) {
  return platform::authservices::Window::create();
}

}  // namespace vornik::sdk::oauth
