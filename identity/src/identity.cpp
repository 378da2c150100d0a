/*
 * Builds Ed25519 key pairs with libsodium and signs with them. Both generate() and
 * from_secret_key() expand a 32-byte seed with crypto_sign_seed_keypair into the 64-byte signing
 * key and the public key. secret_key() reads the seed back from the start of that signing key, and
 * sign() uses the whole of it. The account id hashes the public key with SHA-256.
 */
#include "identity/identity.h"

#include <sodium.h>

#include <utility>

#include "sodium_init.h"

namespace qm::identity {

// The seed and public key sizes of this library must match libsodium's, or the spans below would
// be wrong.
static_assert(crypto_sign_SEEDBYTES == kSecretKeyBytes);
static_assert(crypto_sign_PUBLICKEYBYTES == kPublicKeyBytes);

Identity::Identity(platform::SecretBytes signing_key, const PublicKey& public_key) noexcept
    : signing_key_(std::move(signing_key)), public_key_(public_key) {}

Identity Identity::generate() {
  ensure_sodium();
  platform::SecretBytes seed(kSecretKeyBytes);
  // libsodium aborts the process when the system's random source fails; there is no key to make
  // without it.
  randombytes_buf(seed.data(), seed.size());
  // `seed` is a wiping buffer, so the plain seed does not outlive this call.
  return from_secret_key(std::span<const std::uint8_t, kSecretKeyBytes>(seed.span()));
}

Identity Identity::from_secret_key(std::span<const std::uint8_t, kSecretKeyBytes> secret_key) {
  ensure_sodium();
  platform::SecretBytes signing_key(crypto_sign_SECRETKEYBYTES);
  PublicKey public_key{};
  crypto_sign_seed_keypair(public_key.data(), signing_key.data(), secret_key.data());
  return Identity(std::move(signing_key), public_key);
}

// libsodium's signing key starts with the seed, so no separate copy is kept.
std::span<const std::uint8_t, kSecretKeyBytes> Identity::secret_key() const noexcept {
  return std::span<const std::uint8_t, kSecretKeyBytes>(signing_key_.data(), kSecretKeyBytes);
}

std::string Identity::account_id() const { return account_id_from_public_key(public_key_); }

std::array<std::uint8_t, 64> Identity::sign(std::span<const std::uint8_t> message) const {
  static_assert(crypto_sign_BYTES == 64);
  std::array<std::uint8_t, 64> signature{};
  // The length output is null because a detached signature always has 64 bytes.
  crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(),
                       signing_key_.data());
  return signature;
}

std::string account_id_from_public_key(const PublicKey& public_key) {
  ensure_sodium();
  std::array<std::uint8_t, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), public_key.data(), public_key.size());
  std::array<char, crypto_hash_sha256_BYTES * 2 + 1> hex{};
  // sodium_bin2hex writes 64 lower-case digits and a terminating zero. The string takes only the
  // digits.
  sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
  return "qm_" + std::string(hex.data(), digest.size() * 2);
}

}  // namespace qm::identity
