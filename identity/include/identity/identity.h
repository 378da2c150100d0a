#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/secret_bytes.h"

namespace qm::identity {

inline constexpr std::size_t kSecretKeyBytes = 32;
inline constexpr std::size_t kPublicKeyBytes = 32;

using PublicKey = std::array<std::uint8_t, kPublicKeyBytes>;

// The account's Ed25519 key pair. Immutable once made; share it as std::shared_ptr<const
// Identity>. The secret key is wiped when the identity is destroyed and is never copied.
class Identity {
 public:
  // A new key from the system's random source.
  [[nodiscard]] static Identity generate();
  // The key pair of a 32-byte RFC 8032 private key seed.
  [[nodiscard]] static Identity from_secret_key(
      std::span<const std::uint8_t, kSecretKeyBytes> secret_key);

  Identity(Identity&&) noexcept = default;
  Identity& operator=(Identity&&) noexcept = default;

  // The 32-byte seed: the only thing the identity file and the backup store.
  [[nodiscard]] std::span<const std::uint8_t, kSecretKeyBytes> secret_key() const noexcept;
  [[nodiscard]] const PublicKey& public_key() const noexcept { return public_key_; }
  [[nodiscard]] std::string account_id() const;

  // The 64-byte Ed25519 signature of `message`.
  [[nodiscard]] std::array<std::uint8_t, 64> sign(std::span<const std::uint8_t> message) const;

 private:
  Identity(platform::SecretBytes signing_key, const PublicKey& public_key) noexcept;

  // libsodium's signing key: the seed followed by the public key, so signing needs no
  // re-derivation.
  platform::SecretBytes signing_key_;
  PublicKey public_key_;
};

// "qm_" and the 64 lower-case hexadecimal digits of the SHA-256 of the public key.
[[nodiscard]] std::string account_id_from_public_key(const PublicKey& public_key);

}  // namespace qm::identity
