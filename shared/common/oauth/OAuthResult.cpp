/*
 * Implements hash, text form and serializer for each OAuthResult case and for the variant. Each
 * serializer is a function-local static built on first call and wrapped in NoDestructor. The
 * family serializer is built from the three case serializers, and calling their accessors inside
 * its initializer ensures they exist first. toString and hash on the variant dispatch to the
 * active case with std::visit.
 */
#include "vornik/shared/common/oauth/OAuthResult.h"

#include "vornik/platform/foundation/NoDestructor.h"
#include "vornik/shared/common/data/HashCode.h"
#include "vornik/shared/common/serialization/BuiltinSerializers.h"
#include "vornik/shared/common/serialization/ClosedFamilySerializer.h"
#include "vornik/shared/common/serialization/RecordSerializer.h"

namespace vornik::sdk::oauth {

std::int32_t ClassicToken::hash() const { return data::textHash(token_); }

std::string ClassicToken::toString() const { return "ClassicToken(token=" + token_ + ")"; }

const serialization::Serializer<ClassicToken>& ClassicToken::serializer() {
  using namespace serialization;
  static const platform::NoDestructor serializer(
      recordSerializer<ClassicToken>(kSerialName, required("token", &ClassicToken::token, StringSerializer::instance())));
  return *serializer;
}

// Folds token, then nonce, then name, in that order. An absent name contributes 0 in place of a
// text hash.
std::int32_t IDToken::hash() const {
  const auto head = data::combineHash(data::textHash(token_), data::textHash(nonce_));
  return data::combineHash(head, name_ ? data::textHash(*name_) : 0);
}

std::string IDToken::toString() const {
  // An absent name prints as the text null, so it looks the same as a name spelled "null", though
  // the two still compare unequal.
  return "IDToken(token=" + token_ + ", nonce=" + nonce_ + ", name=" + name_.value_or("null") + ")";
}

const serialization::Serializer<IDToken>& IDToken::serializer() {
  using namespace serialization;
  // "name" goes through nullable, so an absent name can be written and read back as absent.
  static const platform::NoDestructor serializer(
      recordSerializer<IDToken>(kSerialName, required("token", &IDToken::token, StringSerializer::instance()),
                                required("nonce", &IDToken::nonce, StringSerializer::instance()),
                                nullable("name", &IDToken::name, StringSerializer::instance())));
  return *serializer;
}

std::int32_t Error::hash() const { return data::textHash(message_); }

std::string Error::toString() const { return "Error(message=" + message_ + ")"; }

const serialization::Serializer<Error>& Error::serializer() {
  using namespace serialization;
  static const platform::NoDestructor serializer(
      recordSerializer<Error>(kSerialName, required("message", &Error::message, StringSerializer::instance())));
  return *serializer;
}

const serialization::Serializer<OAuthResult>& oauthResultSerializer() {
  // The variant's alternatives listed in the template arguments appear in the same order as the
  // three case serializers passed to it.
  static const platform::NoDestructor<serialization::ClosedFamilySerializer<ClassicToken, IDToken, Error>> serializer(
      "com.vornik.sdk.oauth.OAuthResult", ClassicToken::serializer(), IDToken::serializer(), Error::serializer());
  return *serializer;
}

std::string toString(const OAuthResult& value) {
  // The generic lambda needs every alternative to have toString and hash; a case added to the
  // variant without them fails to compile here.
  return std::visit([](const auto& member) { return member.toString(); }, value);
}

std::int32_t hash(const OAuthResult& value) {
  return std::visit([](const auto& member) { return member.hash(); }, value);
}

}  // namespace vornik::sdk::oauth
