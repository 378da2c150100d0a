#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace qm::identity::testing {

// The key pair that signs test releases. Its public half is the update key of every build that
// does not ship; a distribution build refuses to be configured with it. The secret seed lives
// only here, among the test fixtures.
inline constexpr char kUpdateTestSeedHex[] =
    "a1857186eadc52dc65ea1507d389e60bf4001d32274674c3bc386443e8704f37";
inline constexpr char kUpdateTestPublicKeyHex[] =
    "e626b14a60ae235d28ddafaac75cedc268682ee808df1c1545e53313169a1e21";

struct UpdateTestKey {
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key{};
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret_key{};
};

inline UpdateTestKey update_test_key() {
  if (sodium_init() < 0) {
    std::abort();
  }
  std::array<std::uint8_t, crypto_sign_SEEDBYTES> seed{};
  sodium_hex2bin(seed.data(), seed.size(), kUpdateTestSeedHex, sizeof kUpdateTestSeedHex - 1,
                 nullptr, nullptr, nullptr);
  UpdateTestKey key;
  crypto_sign_seed_keypair(key.public_key.data(), key.secret_key.data(), seed.data());
  return key;
}

// The detached Ed25519 signature of the bytes under `secret_key`.
inline std::array<std::uint8_t, crypto_sign_BYTES> sign_release(
    std::span<const std::uint8_t> bytes,
    const std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES>& secret_key) {
  std::array<std::uint8_t, crypto_sign_BYTES> signature{};
  crypto_sign_detached(signature.data(), nullptr, bytes.data(), bytes.size(), secret_key.data());
  return signature;
}

}  // namespace qm::identity::testing
