/*
 * Wraps libsodium's incremental SHA-256. The constructor initialises a heap-held state, update
 * feeds bytes in any number of pieces, finish writes the digest, and of does all three for one
 * buffer.
 */
#include "identity/sha256.h"

#include <sodium.h>

#include "sodium_init.h"

namespace qm::identity {
static_assert(crypto_hash_sha256_BYTES == Sha256::kDigestBytes);

Sha256::Sha256() : state_(std::make_unique<crypto_hash_sha256_state>()) {
  ensure_sodium();
  crypto_hash_sha256_init(state_.get());
}

// Defaulted here, where sodium.h makes the state type complete for the unique_ptr's deleter.
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
  crypto_hash_sha256_update(state_.get(), bytes.data(), bytes.size());
}

Sha256::Digest Sha256::finish() {
  Digest digest{};
  crypto_hash_sha256_final(state_.get(), digest.data());
  return digest;
}

Sha256::Digest Sha256::of(std::span<const std::uint8_t> bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hash.finish();
}

}  // namespace qm::identity
