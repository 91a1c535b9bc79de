/*
 * Checks the value behaviour of PermanentKeyFailureException: equality and hash follow the cause,
 * comparing a nested PermanentKeyFailureException by value and any other cause by identity. It
 * also checks the text forms and messages of it and of other members of the error family.
 */
#include "vornik/shared/common/encryption/PermanentKeyFailureException.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "vornik/shared/common/encryption/VornikEncryptionError.h"
#include "vornik/shared/common/pkce/MissingPKCEException.h"

namespace vornik::sdk::encryption {
namespace {

TEST(PermanentKeyFailureExceptionTest, EqualityAndHashFollowTheCause) {
  // io and otherIo carry the same message but are distinct exception objects. nested and
  // equalNested wrap the same io, so they are equal as values.
  const auto io = std::make_exception_ptr(std::runtime_error("io"));
  const auto otherIo = std::make_exception_ptr(std::runtime_error("io"));
  const auto nested = std::make_exception_ptr(PermanentKeyFailureException(io));
  const auto equalNested = std::make_exception_ptr(PermanentKeyFailureException(io));
  const struct {
    const char* name;
    PermanentKeyFailureException left, right;
    bool equal;
  } cases[] = {
      {"both without cause", PermanentKeyFailureException(), PermanentKeyFailureException(), true},
      {"the same cause", PermanentKeyFailureException(io), PermanentKeyFailureException(io), true},
      {"equal-looking causes are distinct objects", PermanentKeyFailureException(io),
       PermanentKeyFailureException(otherIo), false},
      {"one without cause", PermanentKeyFailureException(io), PermanentKeyFailureException(), false},
      {"causes that are equal values", PermanentKeyFailureException(nested),
       PermanentKeyFailureException(equalNested), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.left == c.right, c.equal) << c.name;
    // Equal instances must hash alike; unequal ones may collide, so only this direction is
    // checked.
    if (c.equal) {
      EXPECT_EQ(c.left.hash(), c.right.hash()) << c.name;
    }
  }
  EXPECT_EQ(PermanentKeyFailureException().hash(), 0);
  // copy(nullptr) drops the cause, which gives an instance equal to one built without a cause.
  EXPECT_EQ(PermanentKeyFailureException(io).copy(nullptr), PermanentKeyFailureException());
}

TEST(PermanentKeyFailureExceptionTest, TextFormNamesTheCause) {
  EXPECT_EQ(PermanentKeyFailureException().toString(), "PermanentKeyFailureException(cause=null)");
  // The cause's text form is its qualified name, a colon and its message.
  EXPECT_EQ(PermanentKeyFailureException(std::make_exception_ptr(VornikEncryptionError("x"))).toString(),
            "PermanentKeyFailureException(cause=com.vornik.sdk.encryption.VornikEncryptionError: x)");
  // No message is kept, so message() is nullopt, not an empty string.
  EXPECT_EQ(PermanentKeyFailureException().message(), std::nullopt);
}

TEST(PermanentKeyFailureExceptionTest, FamilyMembersCarryOnlyTheirMessage) {
  const VornikEncryptionError encryption("Error encrypting data: boom");
  const Ed25519Error ed25519("Missing public key");
  const pkce::MissingPKCEException missing;
  EXPECT_EQ(encryption.message(), "Error encrypting data: boom");
  EXPECT_EQ(encryption.cause(), nullptr);
  EXPECT_EQ(ed25519.toString(), "com.vornik.sdk.encryption.Ed25519Error: Missing public key");
  // Without a message, the text form is the qualified name alone.
  EXPECT_EQ(missing.toString(), "com.vornik.sdk.pkce.MissingPKCEException");
  EXPECT_EQ(missing.cause(), nullptr);
}

}  // namespace
}  // namespace vornik::sdk::encryption
