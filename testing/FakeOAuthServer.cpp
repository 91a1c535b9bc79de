/*
 * Runs an httplib HTTPS server on a loopback port in its own thread, serving a sign-in form and a
 * login handler that issues numbered tokens and redirects them to the callback scheme. State lives
 * behind a unique_ptr so the handlers can capture it by reference at a fixed address. Its mutex
 * guards the issued map and the token counter, which the listener thread writes and the lookups
 * read. The constructor binds, starts the listener and waits until it accepts; the destructor
 * stops the server and joins the thread.
 */
#include "vornik/testing/FakeOAuthServer.h"

#include <httplib.h>

#include <csignal>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "vornik/testing/TestCertificateAuthority.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::testing {
namespace {

// Escapes the characters that could end a double-quoted attribute or open markup; the page quotes
// every attribute with double quotes.
std::string escapeHtml(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The challenge and public token go into hidden fields, so the form's POST carries them on to
// /oauth/login.
std::string signInPage(const std::string& challenge, const std::string& publicToken) {
  return "<!doctype html><html><head><title>Sign in</title></head><body>"
         "<form id=\"form\" method=\"post\" action=\"/oauth/login\">"
         "<input id=\"user\" name=\"user\"><input id=\"password\" name=\"password\" type=\"password\">"
         "<input type=\"hidden\" name=\"code_challenge\" value=\"" + escapeHtml(challenge) + "\">"
         "<input type=\"hidden\" name=\"public_token\" value=\"" + escapeHtml(publicToken) + "\">"
         "<button id=\"sign-in\" type=\"submit\">Sign in</button></form></body></html>";
}

}  // namespace

struct FakeOAuthServer::State {
  std::string callbackScheme;
  httplib::SSLServer server;
  std::thread listener;
  int port = -1;
  mutable std::mutex mutex;
  std::map<std::string, std::pair<std::string, std::string>> issued;  // token -> (challenge, public token)
  // Starts at 1, so the first successful login by "ada" gets "token-1-ada".
  int nextToken = 1;

  State(std::string scheme, const TlsIdentity& identity)
      : callbackScheme(std::move(scheme)),
        server(identity.certificateFile.c_str(), identity.keyFile.c_str()) {}
};

FakeOAuthServer::FakeOAuthServer(std::string callbackScheme)
    : FakeOAuthServer(std::move(callbackScheme), TestCertificateAuthority::shared().serverIdentity()) {}

FakeOAuthServer::FakeOAuthServer(std::string callbackScheme, const TlsIdentity& identity)
    : state_(std::make_unique<State>(std::move(callbackScheme), identity)) {
  // Writing to a socket the peer has closed would otherwise raise SIGPIPE and end the whole test
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  State& s = *state_;
  if (!s.server.is_valid()) throw std::runtime_error("fake OAuth server: cannot load the TLS identity");
  s.server.set_tcp_nodelay(true);
  // Allows one request per connection, so stop() never waits on a browser's idle keep-alive
  // connection.
  s.server.set_keep_alive_max_count(1);
  s.server.Get("/oauth/start", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content(signInPage(request.get_param_value("code_challenge"), request.get_param_value("public_token")),
                         "text/html; charset=utf-8");
  });
  s.server.Post("/oauth/login", [&s](const httplib::Request& request, httplib::Response& response) {
    const auto user = request.get_param_value("user");
    const auto challenge = request.get_param_value("code_challenge");
    // Checked before the password, so "no-token" is redirected whatever password it sends.
    if (user == "no-token") {
      response.set_redirect(s.callbackScheme + "://oauth?state=signed-in", 302);
      return;
    }
    // A wrong password gets the form again, with the same challenge and public token, and issues
    // no token.
    if (request.get_param_value("password") != "secret") {
      response.set_content(signInPage(challenge, request.get_param_value("public_token")), "text/html; charset=utf-8");
      return;
    }
    std::string token;
    {
      const std::lock_guard lock(s.mutex);
      token = "token-" + std::to_string(s.nextToken++) + "-" + user;
      s.issued[token] = {challenge, request.get_param_value("public_token")};
    }
    // The token is percent-encoded, so a user name with '&' or '=' cannot split the query.
    response.set_redirect(s.callbackScheme + "://oauth?token=" + httplib::detail::encode_query_param(token), 302);
  });
  s.server.set_socket_options(exclusiveListenerOptions);
  // The OS picks a free port; a result of zero or less means binding failed.
  s.port = s.server.bind_to_any_port("127.0.0.1");
  if (s.port <= 0) throw std::runtime_error("fake OAuth server: cannot bind to loopback");
  // The listener uses s by reference; this is valid because the destructor joins it before state_
  // is destroyed.
  s.listener = std::thread([&s] { s.server.listen_after_bind(); });
  // A stop() that comes before the accept loop runs would be ignored and the join would hang.
  while (!s.server.is_running()) std::this_thread::yield();
}

FakeOAuthServer::~FakeOAuthServer() {
  // stop() must come before join(), because listen_after_bind returns only once the server is
  // stopped.
  state_->server.stop();
  if (state_->listener.joinable()) state_->listener.join();
}

std::string FakeOAuthServer::startUrl() const {
  return "https://localhost:" + std::to_string(state_->port) + "/oauth/start";
}

// Gives the challenge recorded when the token was issued at login.
std::optional<std::string> FakeOAuthServer::challengeOfToken(const std::string& token) const {
  const std::lock_guard lock(state_->mutex);
  const auto found = state_->issued.find(token);
  if (found == state_->issued.end()) return std::nullopt;
  return found->second.first;
}

std::optional<std::string> FakeOAuthServer::publicTokenOfToken(const std::string& token) const {
  const std::lock_guard lock(state_->mutex);
  const auto found = state_->issued.find(token);
  if (found == state_->issued.end()) return std::nullopt;
  return found->second.second;
}

std::string FakeOAuthServer::signInScript(const std::string& user, const std::string& password) {
  // The values travel as JSON string literals: quotes and backslashes in them stay data.
  auto literal = [](const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
      // The backslash escape keeps a quote in the value from ending the string literal.
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out + "\"";
  };
  // The final `true` makes the script's completion value a boolean rather than whatever click()
  // returns.
  return "document.getElementById('user').value = " + literal(user) +
         ";document.getElementById('password').value = " + literal(password) +
         ";document.getElementById('sign-in').click();true";
}

}  // namespace vornik::testing
