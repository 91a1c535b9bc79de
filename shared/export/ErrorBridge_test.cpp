/*
 * Checks that bridgeError fills in the domain, code and user information, and that asVornikError
 * finds the carried SDK error only when there is one, whether it is given the platform error or
 * that error thrown as a failure.
 */
#include "vornik/shared/export/ErrorBridge.h"

#include <gtest/gtest.h>

#include "vornik/shared/common/data/SSOError.h"

namespace vornik::sdk {
namespace {

TEST(ErrorBridgeTest, BridgedSdkErrorReadsBack) {
  const auto error = bridgeError(std::make_exception_ptr(data::VornikNetworkError("Unknown error occurred")));
  EXPECT_EQ(error.domain(), "BridgedException");
  EXPECT_EQ(error.code(), 0);
  // Three entries: the failure, the empty origin text and the description.
  ASSERT_EQ(error.userInfo().size(), 3u);
  EXPECT_EQ(std::get<std::string>(*error.find("BridgedExceptionOrigin")), "");
  EXPECT_EQ(error.localizedDescription(), "Unknown error occurred");
  const auto* carried = asVornikError(error);
  ASSERT_NE(carried, nullptr);
  EXPECT_EQ(carried->message(), "Unknown error occurred");
  EXPECT_NE(dynamic_cast<const data::VornikNetworkError*>(carried), nullptr);
}

TEST(ErrorBridgeTest, ErrorWithoutMessageLeavesDescriptionOut) {
  const auto error = bridgeError(std::make_exception_ptr(data::VornikAPIError(401, "r", "m", "t", "u")));
  // Two entries: this API error has no message, so the description key is absent.
  EXPECT_EQ(error.userInfo().size(), 2u);
  EXPECT_EQ(error.find(platform::kLocalizedDescriptionKey), nullptr);
  const auto* carried = dynamic_cast<const data::VornikAPIError*>(asVornikError(error));
  ASSERT_NE(carried, nullptr);
  EXPECT_EQ(carried->requestId(), "r");
}

TEST(ErrorBridgeTest, NothingWithoutAnSdkErrorObject) {
  const platform::Error withoutUserInfo("d", 1);
  // The key is right, but its value is a string rather than an exception_ptr.
  const platform::Error hostMade("BridgedException", 0, {{"BridgedException", std::string("not an object")}});
  // These are bridged, yet neither failure is in the VornikError family, so nothing is read back.
  const auto sso = bridgeError(std::make_exception_ptr(data::SSOError::UserCanceled()));
  const auto invalid = bridgeError(std::make_exception_ptr(platform::InvalidArgumentException("x")));
  EXPECT_EQ(asVornikError(withoutUserInfo), nullptr);
  EXPECT_EQ(asVornikError(hostMade), nullptr);
  EXPECT_EQ(asVornikError(sso), nullptr);
  EXPECT_EQ(asVornikError(invalid), nullptr);
  EXPECT_EQ(asVornikError(std::exception_ptr()), nullptr);
  EXPECT_EQ(asVornikError(std::make_exception_ptr(std::runtime_error("plain"))), nullptr);
}

TEST(ErrorBridgeTest, ThrownPlatformErrorIsReadToo) {
  // The platform error itself is thrown, so the exception_ptr overload reaches the carried error
  // through it.
  const auto thrown = std::make_exception_ptr(bridgeError(std::make_exception_ptr(data::VornikSDKError("x", nullptr))));
  const auto* carried = asVornikError(thrown);
  ASSERT_NE(carried, nullptr);
  EXPECT_EQ(carried->message(), "x");
}

}  // namespace
}  // namespace vornik::sdk
