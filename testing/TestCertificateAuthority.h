// A certificate authority made for one test run, with server certificates for loopback servers.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vornik::testing {

/// A certificate and its private key, as PEM files.
struct TlsIdentity {
  std::filesystem::path certificateFile;
  std::filesystem::path keyFile;
};

/// A self-signed CA (P-256, SHA-256) generated with OpenSSL when the object is made, and a server
/// certificate that it issued for "localhost" and 127.0.0.1. Files are PEM; keys are written
/// unencrypted with mode 0600. Every failure raises std::runtime_error with OpenSSL's error text.
/// Not thread-safe while issuing; the const accessors may be used from any thread.
class TestCertificateAuthority {
 public:
  /// Writes into a new temporary folder, removed when the object dies.
  TestCertificateAuthority();
  /// Writes into `folder`, which must exist; the files stay.
  explicit TestCertificateAuthority(std::filesystem::path folder);
  ~TestCertificateAuthority();
  TestCertificateAuthority(const TestCertificateAuthority&) = delete;
  TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

  /// One authority for the whole process, made on first use; its folder is removed at exit.
  static const TestCertificateAuthority& shared();

  const std::filesystem::path& folder() const;
  /// The CA certificate: the file to trust.
  const std::filesystem::path& caCertificateFile() const;
  /// Server identity for "localhost" and 127.0.0.1 (files "server.pem", "server-key.pem").
  const TlsIdentity& serverIdentity() const;

  /// Issues another server certificate for the given DNS names and IP addresses (both may be
  /// empty), written as "<stem>.pem" and "<stem>-key.pem"; an existing pair is overwritten.
  TlsIdentity issueServerIdentity(const std::string& stem, const std::vector<std::string>& dnsNames,
                                  const std::vector<std::string>& ipAddresses) const;

 private:
  void initialize();

  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vornik::testing
