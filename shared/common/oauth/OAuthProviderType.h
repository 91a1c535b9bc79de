// The identity providers of browser sign-ins.
#pragma once

#include <array>
#include <string_view>

#include "vornik/shared/common/data/Enum.h"

namespace vornik::sdk::oauth {

/// Entries in ordinal order. JSON form: the entry's name as a JSON string ("GOOGLE"), read
/// case-sensitively; serializer `serialization::EnumSerializer<OAuthProviderType>::instance()`.
/// Only APPLE changes what the OAuth provider does.
enum class OAuthProviderType {
  APPLE,
  AMAZON,
  BITBUCKET,
  COINBASE,
  DISCORD,
  FACEBOOK,
  FIGMA,
  GITHUB,
  GITLAB,
  GOOGLE,
  LINKEDIN,
  MICROSOFT,
  SALESFORCE,
  SLACK,
  SNAPCHAT,
  TIKTOK,
  TWITCH,
  TWITTER,
  YAHOO,
};

/// The provider's lower-case name ("google"). For the host; the core does not read it.
constexpr std::string_view hostName(OAuthProviderType type);

}  // namespace vornik::sdk::oauth

namespace vornik::sdk::data {

template <>
struct EnumTraits<oauth::OAuthProviderType> {
  static constexpr std::string_view serialName = "com.vornik.sdk.oauth.OAuthProviderType";
  static constexpr std::array<std::string_view, 19> names = {
      "APPLE",  "AMAZON",   "BITBUCKET", "COINBASE",   "DISCORD", "FACEBOOK", "FIGMA",
      "GITHUB", "GITLAB",   "GOOGLE",    "LINKEDIN",   "MICROSOFT", "SALESFORCE", "SLACK",
      "SNAPCHAT", "TIKTOK", "TWITCH",    "TWITTER",    "YAHOO"};
};

}  // namespace vornik::sdk::data

namespace vornik::sdk::oauth {

constexpr std::string_view hostName(OAuthProviderType type) {
  constexpr std::array<std::string_view, 19> hostNames = {
      "apple",  "amazon", "bitbucket", "coinbase", "discord",  "facebook", "figma",
      "github", "gitlab", "google",    "linkedin", "microsoft", "salesforce", "slack",
      "snapchat", "tiktok", "twitch",  "twitter",  "yahoo"};
  return hostNames[static_cast<std::size_t>(type)];
}

}  // namespace vornik::sdk::oauth
