/*
 * Implements the PKCE value record. copy builds a new pair only from its arguments, hash combines
 * the challenge's textHash with the verifier's, and toString inserts both texts without escaping.
 */
#include "vornik/shared/common/data/PKCECodePair.h"

#include <utility>

#include "vornik/shared/common/data/HashCode.h"

namespace vornik::sdk::data {

PKCECodePair::PKCECodePair(std::string challenge, std::string verifier)
    : challenge_(std::move(challenge)), verifier_(std::move(verifier)) {}

PKCECodePair PKCECodePair::copy(std::string challenge, std::string verifier) const {
  return PKCECodePair(std::move(challenge), std::move(verifier));
}

// For ("a", "b") this gives 31 * 97 + 98 = 3105.
std::int32_t PKCECodePair::hash() const { return combineHash(textHash(challenge_), textHash(verifier_)); }

std::string PKCECodePair::toString() const {
  return "PKCECodePair(challenge=" + challenge_ + ", verifier=" + verifier_ + ")";
}

}  // namespace vornik::sdk::data
