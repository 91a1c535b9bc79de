/*
 * Builds a throwaway certificate authority with OpenSSL: a self-signed P-256 CA certificate and
 * server identities it signs, each written as PEM files into one folder. The constructors fix the
 * folder and call initialize(), which makes the CA key and certificate, writes ca.pem and issues
 * the default "server" identity for localhost and 127.0.0.1. State keeps the CA key and
 * certificate in memory so issueServerIdentity() can sign more certificates later. Any OpenSSL
 * failure becomes std::runtime_error carrying the OpenSSL error queue.
 */
#include "vornik/testing/TestCertificateAuthority.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <utility>

#include "vornik/platform/foundation/COwned.h"
#include "vornik/testing/TestSupport.h"

namespace vornik::testing {

namespace {

using platform::COwned;
using KeyPtr = COwned<EVP_PKEY, EVP_PKEY_free>;
using CertificatePtr = COwned<X509, X509_free>;

// Drains OpenSSL's error queue into the message, leaving the queue empty, with each entry after a
// semicolon.
[[noreturn]] void fail(const std::string& what) {
  std::string text = what;
  while (const unsigned long code = ERR_get_error()) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    text += "; ";
    text += buffer;
  }
  throw std::runtime_error(text);
}

void check(bool ok, const char* what) {
  if (!ok) fail(std::string("test CA: ") + what);
}

KeyPtr newKey() {
  KeyPtr key(EVP_EC_gen("P-256"));
  check(key != nullptr, "cannot generate a P-256 key");
  return key;
}

void addExtension(X509* certificate, X509V3_CTX* context, int nid, const std::string& value) {
  COwned<X509_EXTENSION, X509_EXTENSION_free> extension(X509V3_EXT_conf_nid(nullptr, context, nid, value.c_str()));
  check(extension != nullptr, "cannot make a certificate extension");
  // -1 appends the extension after any already present.
  check(X509_add_ext(certificate, extension.get(), -1) == 1, "cannot add a certificate extension");
}

// A certificate for `key` named `commonName`, signed by `issuerKey` (the issuer certificate is
// the new certificate itself when `issuer` is null).
CertificatePtr makeCertificate(EVP_PKEY* key, const std::string& commonName, X509* issuer, EVP_PKEY* issuerKey,
                               const std::vector<std::pair<int, std::string>>& extensions) {
  CertificatePtr certificate(X509_new());
  check(certificate != nullptr, "cannot allocate a certificate");
  // Version value 2 is X.509 v3, which the extensions below need.
  check(X509_set_version(certificate.get(), 2) == 1, "cannot set the version");
  COwned<BIGNUM, BN_free> serial(BN_new());
  // 127 random bits with no top-bit rule give a positive serial of at most 16 bytes, drawn anew
  // for every certificate.
  check(serial && BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
            BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate.get())) != nullptr,
        "cannot draw a serial number");
  // Valid from an hour ago (clock skew) for a week: far longer than any test run.
  check(X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600) != nullptr &&
            X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 7L * 24 * 3600) != nullptr,
        "cannot set the validity");
  X509_NAME* name = X509_get_subject_name(certificate.get());
  check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Vornik tests"),
                                   -1, -1, 0) == 1 &&
            X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0) == 1,
        "cannot set the subject");
  // For a self-signed certificate the issuer name becomes the certificate's own subject.
  X509* signer = issuer != nullptr ? issuer : certificate.get();
  check(X509_set_issuer_name(certificate.get(), X509_get_subject_name(signer)) == 1, "cannot set the issuer");
  check(X509_set_pubkey(certificate.get(), key) == 1, "cannot set the public key");

  X509V3_CTX context;
  // The context names the signer as issuer so the key identifier extensions can be derived from
  // it.
  X509V3_set_ctx(&context, signer, certificate.get(), nullptr, nullptr, 0);
  for (const auto& [nid, value] : extensions) addExtension(certificate.get(), &context, nid, value);
  // The subject key identifier is derived from the public key set above and added before the
  // authority key identifier, which for the self-signed CA takes it from this same certificate.
  addExtension(certificate.get(), &context, NID_subject_key_identifier, "hash");
  addExtension(certificate.get(), &context, NID_authority_key_identifier, "keyid:always");
  // X509_sign answers the signature length, so any positive value is success.
  check(X509_sign(certificate.get(), issuerKey, EVP_sha256()) > 0, "cannot sign the certificate");
  return certificate;
}

void writePem(const std::filesystem::path& file, const std::function<int(BIO*)>& write, bool secret) {
  if (secret) {
    // Created private before any byte of the key is written.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    check(fd >= 0, "cannot create a key file");
    const bool private_ = ::fchmod(fd, 0600) == 0;  // also when the file existed before
    ::close(fd);
    check(private_, "cannot restrict a key file");
  }
  // BIO_new_file reopens and truncates the same path; a key file keeps the 0600 mode set above.
  COwned<BIO, BIO_free> bio(BIO_new_file(file.c_str(), "w"));
  check(bio != nullptr, "cannot create a PEM file");
  // The PEM writers answer 1 on success.
  check(write(bio.get()) == 1, "cannot write a PEM file");
}

}  // namespace

struct TestCertificateAuthority::State {
  // Set only by the default constructor, tying the folder object's life to the authority's.
  std::unique_ptr<TemporaryFolder> ownFolder;
  std::filesystem::path folder;
  std::filesystem::path caCertificateFile;
  TlsIdentity server;
  KeyPtr caKey;
  CertificatePtr caCertificate;
};

TestCertificateAuthority::TestCertificateAuthority() : state_(std::make_unique<State>()) {
  state_->ownFolder = std::make_unique<TemporaryFolder>();
  state_->folder = state_->ownFolder->path();
  initialize();
}

TestCertificateAuthority::TestCertificateAuthority(std::filesystem::path folder) : state_(std::make_unique<State>()) {
  state_->folder = std::move(folder);
  initialize();
}

TestCertificateAuthority::~TestCertificateAuthority() = default;

void TestCertificateAuthority::initialize() {
  State& s = *state_;
  s.caKey = newKey();
  s.caCertificate = makeCertificate(s.caKey.get(), "Vornik Test CA", nullptr, s.caKey.get(),
                                    {{NID_basic_constraints, "critical,CA:TRUE"},
                                     {NID_key_usage, "critical,keyCertSign,cRLSign"}});
  s.caCertificateFile = s.folder / "ca.pem";
  writePem(s.caCertificateFile, [&](BIO* bio) { return PEM_write_bio_X509(bio, s.caCertificate.get()); }, false);
  // Writes server.pem and server-key.pem into the folder.
  s.server = issueServerIdentity("server", {"localhost"}, {"127.0.0.1"});
}

const TestCertificateAuthority& TestCertificateAuthority::shared() {
  // Built once on first use; C++ makes that initialisation thread-safe, and every caller shares
  // the same folder and CA.
  static const TestCertificateAuthority authority;
  return authority;
}

const std::filesystem::path& TestCertificateAuthority::folder() const { return state_->folder; }

const std::filesystem::path& TestCertificateAuthority::caCertificateFile() const { return state_->caCertificateFile; }

const TlsIdentity& TestCertificateAuthority::serverIdentity() const { return state_->server; }

TlsIdentity TestCertificateAuthority::issueServerIdentity(const std::string& stem,
                                                          const std::vector<std::string>& dnsNames,
                                                          const std::vector<std::string>& ipAddresses) const {
  std::string alternativeNames;
  for (const auto& name : dnsNames) alternativeNames += (alternativeNames.empty() ? "DNS:" : ",DNS:") + name;
  for (const auto& address : ipAddresses) alternativeNames += (alternativeNames.empty() ? "IP:" : ",IP:") + address;
  std::vector<std::pair<int, std::string>> extensions = {{NID_basic_constraints, "critical,CA:FALSE"},
                                                         {NID_key_usage, "critical,digitalSignature"},
                                                         {NID_ext_key_usage, "serverAuth"}};
  if (!alternativeNames.empty()) extensions.emplace_back(NID_subject_alt_name, alternativeNames);
  // The common name is the first DNS name, else the first address, else the stem.
  const std::string commonName = !dnsNames.empty() ? dnsNames.front() : !ipAddresses.empty() ? ipAddresses.front() : stem;

  KeyPtr key = newKey();
  CertificatePtr certificate =
      makeCertificate(key.get(), commonName, state_->caCertificate.get(), state_->caKey.get(), extensions);
  // Each call draws a new key; a stem used twice overwrites the earlier files.
  TlsIdentity identity{state_->folder / (stem + ".pem"), state_->folder / (stem + "-key.pem")};
  // The key file is written with secret set, so it is created with mode 0600 before the key goes
  // in.
  writePem(identity.keyFile, [&](BIO* bio) {
    return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  }, true);
  writePem(identity.certificateFile, [&](BIO* bio) { return PEM_write_bio_X509(bio, certificate.get()); }, false);
  return identity;
}

}  // namespace vornik::testing
