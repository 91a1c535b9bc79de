#include "vornik/telemetry/crypto/AesCbc.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "vornik/telemetry/crypto/CryptoFailure.h"
#include "vornik/telemetry/crypto/Md5.h"

namespace vornik::dfp {
namespace {

std::vector<std::uint8_t> bytes(const std::string& hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t k = 0; k + 1 < hex.size(); k += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(k, 2), nullptr, 16)));
  return out;
}

// NIST SP 800-38A, F.2.5 CBC-AES256.Encrypt.
const auto kKey = bytes("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const auto kIv = bytes("000102030405060708090a0b0c0d0e0f");
const auto kPlaintext = bytes(
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
const auto kCiphertext = bytes(
    "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
    "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");

TEST(AesCbcTest, MatchesNistVectorsInOneCall) {
  AesContext context;
  aesInitContext(context, kKey.data(), kIv.data());
  EXPECT_EQ(std::vector<std::uint8_t>(context.iv.begin(), context.iv.end()), kIv);
  auto buffer = kPlaintext;
  aesCbcEncrypt(context, buffer.data(), buffer.size());
  EXPECT_EQ(buffer, kCiphertext);
  EXPECT_EQ(std::vector<std::uint8_t>(context.iv.begin(), context.iv.end()),
            std::vector<std::uint8_t>(kCiphertext.end() - 16, kCiphertext.end()));
}

TEST(AesCbcTest, ChainingValueCarriesAcrossCalls) {
  AesContext context;
  aesInitContext(context, kKey.data(), kIv.data());
  auto buffer = kPlaintext;
  for (std::size_t block = 0; block < buffer.size(); block += 16) {
    aesCbcEncrypt(context, buffer.data() + block, 16);
    EXPECT_EQ(std::vector<std::uint8_t>(context.iv.begin(), context.iv.end()),
              std::vector<std::uint8_t>(buffer.begin() + block, buffer.begin() + block + 16));
  }
  EXPECT_EQ(buffer, kCiphertext);
}

TEST(AesCbcTest, LeavesPartialBlocksAndUninitialisedContextsAlone) {
  AesContext context;
  auto buffer = kPlaintext;
  aesCbcEncrypt(context, buffer.data(), 16);  // never initialised
  EXPECT_EQ(buffer, kPlaintext);
  aesInitContext(context, kKey.data(), kIv.data());
  aesCbcEncrypt(context, buffer.data(), 15);  // not a whole block
  EXPECT_EQ(buffer, kPlaintext);
  AesContext moved = std::move(context);
  aesCbcEncrypt(moved, buffer.data(), buffer.size());
  EXPECT_EQ(buffer, kCiphertext);
}

// Runs `body` in a child process and answers its wait status.
template <typename Body>
int statusOfChild(Body&& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST(AesCbcTest, AnOpenSslThatCannotEncryptOrHashIsAnErrorOfTheCall) {
  // In a child, so that no other test sees an OpenSSL without algorithms: every fetch of an
  // algorithm fails once the default properties ask for a provider that does not exist.
  const int status = statusOfChild([] {
    if (EVP_set_default_properties(nullptr, "provider=absent") != 1) return 10;
    int failures = 0;
    AesContext context;
    try {
      aesInitContext(context, kKey.data(), kIv.data());
    } catch (const CryptoFailure& failure) {
      if (std::string(failure.what()).find("AES-256-CBC key set-up failed") != std::string::npos) ++failures;
    }
    Md5Digest digest{};
    try {
      md5Digest("abc", 3, digest);
    } catch (const CryptoFailure&) {
      ++failures;
    }
    auto buffer = kPlaintext;
    aesCbcEncrypt(context, buffer.data(), buffer.size());  // the context stayed uninitialised
    return failures == 2 && buffer == kPlaintext ? 0 : 20 + failures;
  });
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace vornik::dfp
