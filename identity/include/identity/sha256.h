#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

struct crypto_hash_sha256_state;

namespace qm::identity {

// SHA-256 over bytes that arrive piece by piece (a download, a file read in chunks).
class Sha256 {
 public:
  static constexpr std::size_t kDigestBytes = 32;
  using Digest = std::array<std::uint8_t, kDigestBytes>;

  Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  ~Sha256();

  void update(std::span<const std::uint8_t> bytes);
  // The digest of everything given so far. The object is spent afterwards.
  [[nodiscard]] Digest finish();

  // The digest of one whole buffer.
  [[nodiscard]] static Digest of(std::span<const std::uint8_t> bytes);

 private:
  // Behind a pointer so that users need not include libsodium.
  std::unique_ptr<crypto_hash_sha256_state> state_;
};

}  // namespace qm::identity
