#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "identity/identity.h"

namespace qm::identity {

inline constexpr std::size_t kAuthNonceBytes = 32;

using AuthNonce = std::span<const std::uint8_t, kAuthNonceBytes>;

// The bytes a login proof signs: the tag "Quillmoor/auth/v1", a zero byte, the origin's byte
// length as 8 big-endian bytes, the origin, then the server's nonce. The length prefix keeps
// origin and nonce from being shifted into each other.
[[nodiscard]] std::vector<std::uint8_t> build_auth_proof_message(AuthNonce nonce,
                                                                 std::string_view origin);

// The Ed25519 signature of build_auth_proof_message(nonce, origin).
[[nodiscard]] std::array<std::uint8_t, 64> sign_auth_proof(const Identity& identity,
                                                           AuthNonce nonce,
                                                           std::string_view origin);

}  // namespace qm::identity
