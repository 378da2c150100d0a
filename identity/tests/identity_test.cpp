/*
 * Checks an Identity built from the first Ed25519 test seed against the known public key and
 * account id, and checks that freshly generated identities get distinct ids of the form qm_
 * followed by lowercase hex digits.
 */
#include "identity/identity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "test_support.h"

namespace qm::identity {
namespace {

using testing::from_hex;

// RFC 8032, section 7.1, test 1.
constexpr std::string_view kRfcSeed =
    "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
constexpr std::string_view kRfcPublicKey =
    "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";

TEST(Identity, AccountIdOfKnownKey) {
  const auto seed = from_hex(kRfcSeed);
  // The seed's 64 hex digits decode to 32 bytes, which the fixed-extent span takes as given; its
  // length is written as 32 rather than read from seed.size().
  const Identity identity =
      Identity::from_secret_key(std::span<const std::uint8_t, kSecretKeyBytes>(seed.data(), 32));

  const auto expected_public_key = from_hex(kRfcPublicKey);
  EXPECT_TRUE(std::ranges::equal(identity.public_key(), expected_public_key));
  // The secret key reads back as the 32-byte seed itself, not as an expanded form.
  EXPECT_TRUE(std::ranges::equal(identity.secret_key(), seed));
  // SHA-256 of the public key, computed independently.
  EXPECT_EQ(identity.account_id(),
            "qm_21fe31dfa154a261626bf854046fd2271b7bed4b6abe45aa58877ef47f9721b9");
}

TEST(Identity, GeneratedKeysAreDistinctAndNamedByWellFormedIds) {
  const Identity first = Identity::generate();
  const Identity second = Identity::generate();
  EXPECT_NE(first.account_id(), second.account_id());

  const std::string id = first.account_id();
  // 67 is the three-character prefix plus 64 hex digits, two for each byte of a 32-byte digest.
  ASSERT_EQ(id.size(), 67u);
  EXPECT_EQ(id.substr(0, 3), "qm_");
  EXPECT_TRUE(std::all_of(id.begin() + 3, id.end(),
                          [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }));
}

}  // namespace
}  // namespace qm::identity
