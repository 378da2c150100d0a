#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

namespace qm::audio {

using Payload = std::vector<std::uint8_t>;

// What one 20 ms pop of a jitter buffer gives.
struct PoppedPacket {
  Payload payload;
};
struct PacketLost {};
struct NothingToPlay {};
using PopResult = std::variant<PoppedPacket, PacketLost, NothingToPlay>;

// One remote stream's packets in RTP sequence order: reorders, drops duplicates and packets too
// late, oversized or beyond its 12 slots, and tells a lost packet from a stream that has not
// started or has stopped. Sequence numbers wrap at 65536.
class JitterBuffer {
 public:
  static constexpr std::size_t kSlots = 12;
  static constexpr std::size_t kMaxPayload = 1500;
  // Packets held before playback starts.
  static constexpr std::size_t kStartDepth = 3;
  // Consecutive misses reported as losses before the stream starts filling again.
  static constexpr std::uint8_t kMaxMisses = 10;

  JitterBuffer() { entries_.reserve(kSlots); }

  // Keeps the packet or releases it.
  void insert(std::uint16_t sequence, Payload payload);
  // The next packet to play, one call per 20 ms.
  [[nodiscard]] PopResult pop();
  // The packet due next when it is held: after a loss, the repair of the lost one comes from it.
  [[nodiscard]] const Payload* peek_expected() const;

  [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }

 private:
  struct Entry {
    std::uint16_t sequence;
    Payload payload;
  };

  [[nodiscard]] std::vector<Entry>::iterator find(std::uint16_t sequence);
  [[nodiscard]] std::vector<Entry>::const_iterator find(std::uint16_t sequence) const;
  void restart();

  std::vector<Entry> entries_;  // in no particular order
  bool has_expected_ = false;
  std::uint16_t expected_ = 0;  // the sequence number of the next packet to play
  bool started_ = false;
  std::uint8_t misses_ = 0;
};

}  // namespace qm::audio
