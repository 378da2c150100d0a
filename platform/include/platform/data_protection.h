#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/errc.h"
#include "platform/secret_bytes.h"

namespace qm::platform {

// Seals byte strings so that only the same user on the same machine can unseal them.
// The 32-byte master key lives outside the data folder, in the user's config folder, so a data
// folder copied to another user or machine cannot be unsealed there. Sealed data is versioned
// and authenticated: any change to it fails with errc::unseal_failed.
class DataProtection {
 public:
  // The current user's key: $XDG_CONFIG_HOME/quillmoor/master.key, else
  // ~/.config/quillmoor/master.key; created atomically on first use.
  [[nodiscard]] static Result<DataProtection> for_current_user();
  // The key in the given file, created atomically when missing.
  [[nodiscard]] static Result<DataProtection> with_key_file(const std::filesystem::path& key_file);

  [[nodiscard]] Result<std::vector<std::uint8_t>> seal(std::span<const std::uint8_t> plain) const;
  [[nodiscard]] Result<SecretBytes> unseal(std::span<const std::uint8_t> sealed) const;

 private:
  explicit DataProtection(SecretBytes key) noexcept;
  SecretBytes key_;
};

}  // namespace qm::platform
