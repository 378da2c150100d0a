#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Login by signed challenge: the server hands out a random nonce bound to its own origin, the
// client signs both with its Ed25519 identity key, and the account id is derived from that key.
namespace qm::devserver {

inline constexpr std::size_t kNonceBytes = 32;
inline constexpr std::size_t kPublicKeyBytes = 32;
inline constexpr std::size_t kSignatureBytes = 64;

using Nonce = std::array<std::uint8_t, kNonceBytes>;
using PublicKey = std::array<std::uint8_t, kPublicKeyBytes>;
using Signature = std::array<std::uint8_t, kSignatureBytes>;

// The signed bytes: the tag "Quillmoor/auth/v1", one zero byte, the origin's byte length as an
// unsigned 64-bit big-endian number, the origin, the nonce.
[[nodiscard]] std::vector<std::uint8_t> build_auth_proof_message(std::string_view origin,
                                                                 const Nonce& nonce);

[[nodiscard]] bool verify_auth_proof(const PublicKey& public_key, std::string_view origin,
                                     const Nonce& nonce, const Signature& signature);

// "qm_" followed by the SHA-256 of the public key in lower-case hexadecimal.
[[nodiscard]] std::string account_id_from_public_key(const PublicKey& public_key);

// `bytes` bytes from the system random source, as lower-case hexadecimal.
[[nodiscard]] std::string random_hex(std::size_t bytes);

// SHA-256 in lower-case hexadecimal. Bearer tokens and invite codes are stored only this way,
// so a copy of the database does not let anyone sign in or join.
[[nodiscard]] std::string sha256_hex(std::string_view data);

[[nodiscard]] std::string to_hex(std::span<const std::uint8_t> bytes);

// Decodes hexadecimal text of exactly N bytes, either letter case.
template <std::size_t N>
[[nodiscard]] std::optional<std::array<std::uint8_t, N>> decode_hex(std::string_view text);

}  // namespace qm::devserver
