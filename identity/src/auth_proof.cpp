/*
 * Builds the byte string that a login proof signs and signs it with the identity's Ed25519 key.
 * The message is the tag with its zero byte, then the origin's length as 8 big-endian bytes, then
 * the origin, then the nonce.
 */
#include "identity/auth_proof.h"

#include <algorithm>

namespace qm::identity {
namespace {

// The tag and its terminating zero byte.
constexpr std::string_view kAuthProofTag{"Quillmoor/auth/v1\0", 18};

}  // namespace

std::vector<std::uint8_t> build_auth_proof_message(AuthNonce nonce, std::string_view origin) {
  std::vector<std::uint8_t> message(kAuthProofTag.size() + 8 + origin.size() + nonce.size());
  auto out = std::copy(kAuthProofTag.begin(), kAuthProofTag.end(), message.begin());
  const std::uint64_t origin_bytes = origin.size();
  // Most significant byte first: a 20-byte origin gives seven zero bytes and then 0x14. The
  // fixed-width length fixes where the origin ends, so no other split of the same bytes into
  // origin and nonce yields this message.
  for (int shift = 56; shift >= 0; shift -= 8) {
    *out++ = static_cast<std::uint8_t>(origin_bytes >> shift);
  }
  out = std::copy(origin.begin(), origin.end(), out);
  std::copy(nonce.begin(), nonce.end(), out);
  return message;
}

std::array<std::uint8_t, 64> sign_auth_proof(const Identity& identity, AuthNonce nonce,
                                             std::string_view origin) {
  return identity.sign(build_auth_proof_message(nonce, origin));
}

}  // namespace qm::identity
