/*
 * Checks getPublicTokenInfo in three ways: both kinds are accepted and classified with the token
 * kept verbatim, every malformed variant throws with the token in its message, and concurrent
 * first calls agree.
 */
#include "vornik/shared/common/data/PublicTokenInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "vornik/platform/foundation/Throwable.h"
#include "vornik/DeploymentSettings.h"

namespace vornik::sdk::data {
namespace {

// Built from the same deployment prefix that the pattern uses, so these tests follow whatever
// prefix is configured.
const std::string kPrefix = deployment::kPublicTokenPrefix;
const std::string kUuid = "3fa85f64-5717-4562-b3fc-2c963f66afa6";

TEST(PublicTokenInfoTest, ClassifiesTestAndLiveTokens) {
  const auto test = getPublicTokenInfo(kPrefix + "test-" + kUuid);
  EXPECT_TRUE(test.isTestToken());
  EXPECT_EQ(test.publicToken(), kPrefix + "test-" + kUuid);
  const auto live = getPublicTokenInfo(kPrefix + "live-" + kUuid);
  EXPECT_FALSE(live.isTestToken());
  EXPECT_EQ(live.publicToken(), kPrefix + "live-" + kUuid);
}

TEST(PublicTokenInfoTest, RejectsMalformedTokensNamingThem) {
  // Each entry breaks one part of the pattern. The leading and trailing blanks, the line feed and
  // the embedded NUL show that regex_match needs the whole text to match, not just a substring.
  const std::string rejected[] = {
      "",                                                          // empty
      kPrefix + "test-" + "3FA85F64-5717-4562-B3FC-2C963F66AFA6",  // upper-case digits
      kPrefix + "test-" + "3fa85f64-5717-4562-2c963f66afa6",       // a group missing
      kPrefix + "test-" + "3fa85f6-5717-4562-b3fc-2c963f66afa6",   // a group too short
      kPrefix + "test-" + kUuid + "0",                             // a group too long
      " " + kPrefix + "test-" + kUuid,                             // leading blank
      kPrefix + "test-" + kUuid + " ",                             // trailing blank
      kPrefix + "test-" + kUuid + "\n",                            // trailing line feed
      "secret-token-test-" + kUuid,                                // another prefix
      kPrefix + "prod-" + kUuid,                                   // another kind
      kPrefix + "TEST-" + kUuid,                                   // kind in upper case
      kPrefix + "test" + kUuid,                                    // hyphen after the kind missing
      kPrefix + "test-" + kUuid + std::string("\0", 1),            // embedded NUL
  };
  for (const auto& token : rejected) {
    // ADD_FAILURE records an accepted token without stopping the loop. An exception of any other
    // type escapes and fails the test.
    try {
      getPublicTokenInfo(token);
      ADD_FAILURE() << "accepted: " << token;
    } catch (const platform::InvalidArgumentException& e) {
      // The message must carry the token byte for byte, including the blanks and the NUL.
      EXPECT_EQ(e.message(), "Invalid public token provided: " + token);
    }
  }
}

// The first calls race to build the cached pattern, and all of them must classify the live token
// the same way.
TEST(PublicTokenInfoTest, ConcurrentFirstCallsAgree) {
  std::vector<std::thread> threads;
  // Slots start at -1, so a thread that never wrote its result is caught. A false isTestToken is
  // stored as 0.
  std::vector<int> results(8, -1);
  for (int i = 0; i < 8; ++i) {
    // Each thread writes only its own slot, so no locking is needed. The joins below make the
    // writes visible before they are read.
    threads.emplace_back([&, i] { results[i] = getPublicTokenInfo(kPrefix + "live-" + kUuid).isTestToken(); });
  }
  for (auto& t : threads) t.join();
  for (int r : results) EXPECT_EQ(r, 0);
}

}  // namespace
}  // namespace vornik::sdk::data
