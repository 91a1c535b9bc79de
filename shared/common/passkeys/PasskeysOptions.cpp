#include "vornik/shared/common/passkeys/PasskeysOptions.h"

#include <array>
#include <string_view>
#include <utility>

#include "vornik/shared/common/data/HashCode.h"
#include "vornik/shared/common/serialization/BuiltinSerializers.h"
#include "vornik/shared/common/serialization/ObjectCodec.h"

namespace vornik::sdk::passkeys {
namespace {

using data::combineHash;
using data::textHash;
using serialization::Json;
using serialization::JsonElement;
using serialization::ObjectReader;
using serialization::ObjectWriter;
using serialization::StringSerializer;

class PasskeysUserSerializer final : public serialization::Serializer<PasskeysUser> {
 public:
  std::string_view serialName() const override { return "com.vornik.sdk.passkeys.PasskeysUser"; }
  JsonElement encode(const PasskeysUser& value, const Json& json) const override {
    ObjectWriter out(json);
    out.required("displayName", StringSerializer::instance(), value.displayName());
    out.required("id", StringSerializer::instance(), value.id());
    return std::move(out).finish();
  }
  PasskeysUser decode(const JsonElement& element, const Json& json) const override {
    static constexpr std::array<std::string_view, 2> kKeys = {"displayName", "id"};
    ObjectReader in(element, json, serialName(), kKeys);
    auto displayName = in.required("displayName", StringSerializer::instance());
    auto id = in.required("id", StringSerializer::instance());
    in.finish();
    return PasskeysUser(std::move(*displayName), std::move(*id));
  }
};

class PasskeysRegisterResponseSerializer final : public serialization::Serializer<PasskeysRegisterResponse> {
 public:
  std::string_view serialName() const override { return "com.vornik.sdk.passkeys.PasskeysRegisterResponse"; }
  JsonElement encode(const PasskeysRegisterResponse& value, const Json& json) const override {
    ObjectWriter out(json);
    out.required("challenge", StringSerializer::instance(), value.challenge());
    out.required("user", PasskeysUser::serializer(), value.user());
    return std::move(out).finish();
  }
  PasskeysRegisterResponse decode(const JsonElement& element, const Json& json) const override {
    static constexpr std::array<std::string_view, 2> kKeys = {"challenge", "user"};
    ObjectReader in(element, json, serialName(), kKeys);
    auto challenge = in.required("challenge", StringSerializer::instance());
    auto user = in.required("user", PasskeysUser::serializer());
    in.finish();
    return PasskeysRegisterResponse(std::move(*challenge), std::move(*user));
  }
};

class PasskeysAuthenticateResponseSerializer final : public serialization::Serializer<PasskeysAuthenticateResponse> {
 public:
  std::string_view serialName() const override { return "com.vornik.sdk.passkeys.PasskeysAuthenticateResponse"; }
  JsonElement encode(const PasskeysAuthenticateResponse& value, const Json& json) const override {
    ObjectWriter out(json);
    out.required("challenge", StringSerializer::instance(), value.challenge());
    out.nullable("userId", StringSerializer::instance(), value.userId(), !value.userId());
    return std::move(out).finish();
  }
  PasskeysAuthenticateResponse decode(const JsonElement& element, const Json& json) const override {
    static constexpr std::array<std::string_view, 2> kKeys = {"challenge", "userId"};
    ObjectReader in(element, json, serialName(), kKeys);
    auto challenge = in.required("challenge", StringSerializer::instance());
    auto userId = in.nullable<std::string>("userId", StringSerializer::instance(), std::nullopt);
    in.finish();
    return PasskeysAuthenticateResponse(std::move(*challenge), std::move(userId));
  }
};

}  // namespace

PasskeysUser::PasskeysUser(std::string displayName, std::string id)
    : displayName_(std::move(displayName)), id_(std::move(id)) {}

PasskeysUser PasskeysUser::copy(std::string displayName, std::string id) const {
  return PasskeysUser(std::move(displayName), std::move(id));
}

std::int32_t PasskeysUser::hash() const { return combineHash(textHash(displayName_), textHash(id_)); }

std::string PasskeysUser::toString() const { return "PasskeysUser(displayName=" + displayName_ + ", id=" + id_ + ")"; }

const serialization::Serializer<PasskeysUser>& PasskeysUser::serializer() {
  static const auto* const serializer = new PasskeysUserSerializer();
  return *serializer;
}

PasskeysRegisterResponse::PasskeysRegisterResponse(std::string challenge, PasskeysUser user)
    : challenge_(std::move(challenge)), user_(std::move(user)) {}

PasskeysRegisterResponse PasskeysRegisterResponse::copy(std::string challenge, PasskeysUser user) const {
  return PasskeysRegisterResponse(std::move(challenge), std::move(user));
}

std::int32_t PasskeysRegisterResponse::hash() const { return combineHash(textHash(challenge_), user_.hash()); }

std::string PasskeysRegisterResponse::toString() const {
  return "PasskeysRegisterResponse(challenge=" + challenge_ + ", user=" + user_.toString() + ")";
}

const serialization::Serializer<PasskeysRegisterResponse>& PasskeysRegisterResponse::serializer() {
  static const auto* const serializer = new PasskeysRegisterResponseSerializer();
  return *serializer;
}

PasskeysAuthenticateResponse::PasskeysAuthenticateResponse(std::string challenge, std::optional<std::string> userId)
    : challenge_(std::move(challenge)), userId_(std::move(userId)) {}

PasskeysAuthenticateResponse PasskeysAuthenticateResponse::copy(std::string challenge,
                                                                std::optional<std::string> userId) const {
  return PasskeysAuthenticateResponse(std::move(challenge), std::move(userId));
}

std::int32_t PasskeysAuthenticateResponse::hash() const {
  return combineHash(textHash(challenge_), userId_ ? textHash(*userId_) : 0);
}

std::string PasskeysAuthenticateResponse::toString() const {
  return "PasskeysAuthenticateResponse(challenge=" + challenge_ + ", userId=" + userId_.value_or("null") + ")";
}

const serialization::Serializer<PasskeysAuthenticateResponse>& PasskeysAuthenticateResponse::serializer() {
  static const auto* const serializer = new PasskeysAuthenticateResponseSerializer();
  return *serializer;
}

}  // namespace vornik::sdk::passkeys
