#include "vornik/platform/webkit/WebView.h"

#include <gtest/gtest.h>

#include <memory>

namespace vornik::platform::webkit {
namespace {

TEST(WebViewTest, NoWebEngineHasNoWebView) { EXPECT_EQ(noWebEngine()->makeWebView(), nullptr); }

TEST(WebViewTest, InstalledEngineServesTheProcessUntilRemoved) {
  ASSERT_NE(defaultWebEngine(), nullptr);
  EXPECT_EQ(currentWebEngine(), defaultWebEngine());
  setWebEngine(noWebEngine());
  EXPECT_EQ(currentWebEngine(), noWebEngine());
  EXPECT_EQ(currentWebEngine()->makeWebView(), nullptr);
  setWebEngine(nullptr);
  EXPECT_EQ(currentWebEngine(), defaultWebEngine());
}

}  // namespace
}  // namespace vornik::platform::webkit
