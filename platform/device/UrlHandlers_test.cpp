/*
 * Tests canOpenURL against association files in a temporary folder. All four XDG variables point
 * into that folder, so the user's real settings cannot change the result. The rows cover adding
 * and removing groups, spacing, CRLF endings, empty values, case and invalid schemes.
 */
#include "vornik/platform/device/UrlHandlers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "vornik/testing/TestSupport.h"

namespace vornik::platform::device {
namespace {

using vornik::testing::ScopedEnvironment;

class UrlHandlersTest : public ::testing::Test {
 protected:
  // root_ is declared before the ScopedEnvironment members, so it exists when these initialisers
  // call root_.path().
  UrlHandlersTest()
      : configHome_("XDG_CONFIG_HOME", (root_.path() / "config").c_str()),
        configDirs_("XDG_CONFIG_DIRS", (root_.path() / "etc-xdg").c_str()),
        dataHome_("XDG_DATA_HOME", (root_.path() / "data").c_str()),
        dataDirs_("XDG_DATA_DIRS", (root_.path() / "share").c_str()) {}

  void write(const std::filesystem::path& relative, const std::string& text) {
    const auto path = root_.path() / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }

  vornik::testing::TemporaryFolder root_;
  ScopedEnvironment configHome_, configDirs_, dataHome_, dataDirs_;
};

TEST_F(UrlHandlersTest, SchemesWithARegisteredApplicationCanBeOpened) {
  // https is under Default Applications, while ftp appears only under Removed Associations, which
  // must not count.
  write("config/mimeapps.list",
        "[Default Applications]\nx-scheme-handler/https=browser.desktop\n"
        "[Removed Associations]\nx-scheme-handler/ftp=files.desktop\n");
  // Spaces around '=' and a trailing ';' must still match.
  write("etc-xdg/mimeapps.list", "[Added Associations]\nx-scheme-handler/mailto = mail.desktop;\n");
  // An entry with no application named must not count.
  write("data/applications/mimeapps.list", "[Default Applications]\nx-scheme-handler/empty=\n");
  // CRLF endings in a mimeinfo.cache under the data folders.
  write("share/applications/mimeinfo.cache", "[MIME Cache]\r\nx-scheme-handler/tel=phone.desktop;\r\n");
  struct Case {
    const char* url;
    bool canOpen;
  };
  // Upper-case schemes match, since the scheme is lower-cased. Empty schemes, schemes starting
  // with a digit, spaces and plain paths never get as far as the files.
  const Case cases[] = {
      {/*url=*/"https://example.com/", /*canOpen=*/true},
      {"HTTPS://EXAMPLE.COM/", true},  // schemes are case-insensitive
      {"mailto:someone@example.com", true},
      {"tel:+15551234", true},
      {"http://example.com/", false},         // nobody registered
      {"ftp://example.com/", false},          // only a removal
      {"empty:x", false},                     // no application named
      {"", false},                            // no scheme
      {"://example.com", false},              // empty scheme
      {"1http://example.com", false},         // a scheme starts with a letter
      {"ht tps://example.com", false},        // a space
      {"/usr/bin/browser", false},            // a path
  };
  for (const auto& c : cases) {
    EXPECT_EQ(canOpenURL(c.url), c.canOpen) << c.url;
  }
}

}  // namespace
}  // namespace vornik::platform::device
