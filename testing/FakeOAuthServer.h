// An identity provider's sign-in pages, served over HTTPS on loopback, for browser flows.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "vornik/testing/TestCertificateAuthority.h"

namespace vornik::testing {

/// Serves, with the shared test CA's "localhost" certificate:
/// - GET /oauth/start: a sign-in page whose form (ids "user", "password", "sign-in") posts to
///   /oauth/login; it keeps the start URL's "code_challenge" and "public_token" in the form;
/// - POST /oauth/login: for the password "secret", a 302 redirect to
///   "<callbackScheme>://oauth?token=<token>" with a new token; for the user "no-token", a redirect
///   to "<callbackScheme>://oauth?state=signed-in" without a token; otherwise the page again.
/// One request per connection, so that stopping never waits for an idle browser connection.
/// Raises std::runtime_error when it cannot start. Thread-safe.
class FakeOAuthServer {
 public:
  explicit FakeOAuthServer(std::string callbackScheme);
  /// The same with another server certificate.
  FakeOAuthServer(std::string callbackScheme, const TlsIdentity& identity);
  ~FakeOAuthServer();
  FakeOAuthServer(const FakeOAuthServer&) = delete;
  FakeOAuthServer& operator=(const FakeOAuthServer&) = delete;

  /// "https://localhost:<port>/oauth/start".
  std::string startUrl() const;
  /// The code challenge and public token of the sign-in that was issued `token`; nothing for an
  /// unknown token.
  std::optional<std::string> challengeOfToken(const std::string& token) const;
  std::optional<std::string> publicTokenOfToken(const std::string& token) const;

  /// A script that fills the sign-in form with `user` and `password` and submits it.
  static std::string signInScript(const std::string& user, const std::string& password);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vornik::testing
