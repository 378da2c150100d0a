/*
 * Tests the auth-proof message, both its byte layout and a signature compared with bytes from an
 * independent signer.
 */
#include "identity/auth_proof.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>

#include "test_support.h"

namespace qm::identity {
namespace {

using testing::from_hex;

constexpr std::string_view kOrigin = "https://example.test";  // 20 bytes

std::array<std::uint8_t, kAuthNonceBytes> test_nonce() {
  std::array<std::uint8_t, kAuthNonceBytes> nonce{};
  // Nonce bytes run a0, a1, and so on, so each position is told apart in the layout checks.
  std::iota(nonce.begin(), nonce.end(), std::uint8_t{0xa0});
  return nonce;
}

TEST(AuthProof, MessageLayout) {
  const auto nonce = test_nonce();
  const auto message = build_auth_proof_message(nonce, kOrigin);

  // An 18-byte tag, an 8-byte length and a 32-byte nonce make the 58 fixed bytes; the tag is 17
  // characters plus a NUL.
  ASSERT_EQ(message.size(), 58u + kOrigin.size());
  const std::string_view tag("Quillmoor/auth/v1\0", 18);
  EXPECT_TRUE(std::equal(tag.begin(), tag.end(), message.begin()));
  const std::vector<std::uint8_t> length(message.begin() + 18, message.begin() + 26);
  // The origin length is a big-endian 64-bit count, and 0x14 is the 20 bytes of kOrigin.
  EXPECT_EQ(length, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0x14}));
  EXPECT_TRUE(std::equal(kOrigin.begin(), kOrigin.end(), message.begin() + 26));
  EXPECT_TRUE(std::equal(nonce.begin(), nonce.end(), message.end() - 32));
}

TEST(AuthProof, SignatureOfKnownKeyMatchesIndependentSigner) {
  const auto seed = from_hex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
  const Identity identity =
      Identity::from_secret_key(std::span<const std::uint8_t, kSecretKeyBytes>(seed.data(), 32));

  const auto signature = sign_auth_proof(identity, test_nonce(), kOrigin);

  // A fixed expected value works because signing the same message with the same key gives the same
  // bytes each time.
  EXPECT_TRUE(std::ranges::equal(
      signature, from_hex("3354454d5962cddd5e83679a388afa8c463a809cf3bcfbfa46d1411fd98d8240"
                          "1cbba290e7aacd73ab3e04baae5890fe78c9531eda312d8f097e747d6d705100")));
}

}  // namespace
}  // namespace qm::identity
