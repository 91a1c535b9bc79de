// The presentation context of flows whose parameters bring none.
#pragma once

#include "vornik/platform/authservices/AuthorizationController.h"
#include "vornik/platform/authservices/WebAuthenticationSession.h"
#include "vornik/shared/Export.h"

namespace vornik::sdk::oauth {

/// Answers a new, empty window on every call, to the browser session and to the authorization
/// controller alike. Stateless; any thread.
class VORNIK_SDK_EXPORT DefaultPresenterContext final
    : public platform::authservices::WebAuthenticationPresentationContextProviding,
      public platform::authservices::AuthorizationControllerPresentationContextProviding {
 public:
  platform::authservices::PresentationAnchor presentationAnchorForWebAuthenticationSession(
      platform::authservices::WebAuthenticationSession& session) override;
  platform::authservices::PresentationAnchor presentationAnchorForAuthorizationController(
      platform::authservices::AuthorizationController& controller) override;
};

}  // namespace vornik::sdk::oauth
