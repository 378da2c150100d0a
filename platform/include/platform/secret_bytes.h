#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qm::platform {

// A byte buffer for key material: zeroed before its memory is released, never copied by accident.
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::size_t size);
  explicit SecretBytes(std::span<const std::uint8_t> bytes);
  SecretBytes(SecretBytes&& other) noexcept;
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes();

  [[nodiscard]] std::uint8_t* data() noexcept { return bytes_.data(); }
  [[nodiscard]] const std::uint8_t* data() const noexcept { return bytes_.data(); }
  [[nodiscard]] std::size_t size() const noexcept { return bytes_.size(); }
  [[nodiscard]] std::span<std::uint8_t> span() noexcept { return bytes_; }
  [[nodiscard]] std::span<const std::uint8_t> span() const noexcept { return bytes_; }

  // Zeroes the content and empties the buffer.
  void wipe() noexcept;

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace qm::platform
