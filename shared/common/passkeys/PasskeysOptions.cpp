/*
 * Implements three immutable WebAuthn option records: a user; registration options holding a
 * challenge and that user; and assertion options holding a challenge and an optional user id.
 * Hash, text form and copy are each built from the fields. The registration record reuses the
 * user's hash, text and serializer. Each serializer is built once, on its first call, into a
 * NoDestructor static, so the returned reference stays valid for the whole process and is never
 * torn down at exit.
 */
#include "vornik/shared/common/passkeys/PasskeysOptions.h"

#include <array>
#include <string_view>
#include <utility>

#include "vornik/shared/common/data/HashCode.h"
#include "vornik/shared/common/serialization/BuiltinSerializers.h"
#include "vornik/shared/common/serialization/RecordSerializer.h"
#include "vornik/platform/foundation/NoDestructor.h"

namespace vornik::sdk::passkeys {
namespace {

using data::combineHash;
using data::textHash;
}  // namespace

PasskeysUser::PasskeysUser(std::string displayName, std::string id)
    : displayName_(std::move(displayName)), id_(std::move(id)) {}

// Uses only the arguments; this object's fields play no part.
PasskeysUser PasskeysUser::copy(std::string displayName, std::string id) const {
  return PasskeysUser(std::move(displayName), std::move(id));
}

// For ("a", "b") the test expects 31 * 97 + 98, matching the header's rule.
std::int32_t PasskeysUser::hash() const { return combineHash(textHash(displayName_), textHash(id_)); }

// Fields go in raw, without quotes or escaping.
std::string PasskeysUser::toString() const { return "PasskeysUser(displayName=" + displayName_ + ", id=" + id_ + ")"; }

const serialization::Serializer<PasskeysUser>& PasskeysUser::serializer() {
  using namespace serialization;
  // The static local is initialised once on the first call, even with concurrent callers. The
  // field order here is the order in which keys are written.
  static const platform::NoDestructor serializer(recordSerializer<PasskeysUser>(
      "com.vornik.sdk.passkeys.PasskeysUser",
      required("displayName", &PasskeysUser::displayName, StringSerializer::instance()),
      required("id", &PasskeysUser::id, StringSerializer::instance())));
  return *serializer;
}

PasskeysRegisterResponse::PasskeysRegisterResponse(std::string challenge, PasskeysUser user)
    : challenge_(std::move(challenge)), user_(std::move(user)) {}

PasskeysRegisterResponse PasskeysRegisterResponse::copy(std::string challenge, PasskeysUser user) const {
  return PasskeysRegisterResponse(std::move(challenge), std::move(user));
}

// Reuses PasskeysUser::hash, so any change there changes this hash too.
std::int32_t PasskeysRegisterResponse::hash() const { return combineHash(textHash(challenge_), user_.hash()); }

std::string PasskeysRegisterResponse::toString() const {
  return "PasskeysRegisterResponse(challenge=" + challenge_ + ", user=" + user_.toString() + ")";
}

const serialization::Serializer<PasskeysRegisterResponse>& PasskeysRegisterResponse::serializer() {
  using namespace serialization;
  // The nested user goes through PasskeysUser::serializer(), which builds that static first if
  // needed.
  static const platform::NoDestructor serializer(recordSerializer<PasskeysRegisterResponse>(
      "com.vornik.sdk.passkeys.PasskeysRegisterResponse",
      required("challenge", &PasskeysRegisterResponse::challenge, StringSerializer::instance()),
      required("user", &PasskeysRegisterResponse::user, PasskeysUser::serializer())));
  return *serializer;
}

PasskeysAuthenticateResponse::PasskeysAuthenticateResponse(std::string challenge, std::optional<std::string> userId)
    : challenge_(std::move(challenge)), userId_(std::move(userId)) {}

PasskeysAuthenticateResponse PasskeysAuthenticateResponse::copy(std::string challenge,
                                                                std::optional<std::string> userId) const {
  return PasskeysAuthenticateResponse(std::move(challenge), std::move(userId));
}

std::int32_t PasskeysAuthenticateResponse::hash() const {
  // An absent userId counts as 0, so it hashes like an id whose text hash is 0; equality still
  // tells the two apart.
  return combineHash(textHash(challenge_), userId_ ? textHash(*userId_) : 0);
}

std::string PasskeysAuthenticateResponse::toString() const {
  // An absent id prints as the word null.
  return "PasskeysAuthenticateResponse(challenge=" + challenge_ + ", userId=" + userId_.value_or("null") + ")";
}

const serialization::Serializer<PasskeysAuthenticateResponse>& PasskeysAuthenticateResponse::serializer() {
  using namespace serialization;
  // userId is nullable: a missing key and a JSON null both read as absent, as the tests check.
  static const platform::NoDestructor serializer(recordSerializer<PasskeysAuthenticateResponse>(
      "com.vornik.sdk.passkeys.PasskeysAuthenticateResponse",
      required("challenge", &PasskeysAuthenticateResponse::challenge, StringSerializer::instance()),
      nullable("userId", &PasskeysAuthenticateResponse::userId, StringSerializer::instance())));
  return *serializer;
}

}  // namespace vornik::sdk::passkeys
