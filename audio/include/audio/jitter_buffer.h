#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "audio/arrival_jitter.h"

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
//
// Given arrival and play times, it also steers the delay it holds, once it has played for a
// while, towards a small floor plus the recent 95th percentile of the stream's jitter: a surplus
// of a whole frame (after its three-packet start, a burst, or a sender whose clock runs fast)
// is shed by skipping a frame, a quiet one where it can; a shortfall (a late packet the jitter
// says will not be the last) is filled by concealing a frame and waiting for the packet instead
// of giving it up. So neither a late media tick nor a drifting sender leaves lasting delay.
class JitterBuffer {
 public:
  using TimePoint = ArrivalJitter::TimePoint;

  static constexpr std::size_t kSlots = 12;
  static constexpr std::size_t kMaxPayload = 1500;
  // Packets held before playback starts.
  static constexpr std::size_t kStartDepth = 3;
  // Consecutive misses reported as losses before the stream starts filling again.
  static constexpr std::uint8_t kMaxMisses = 10;
  // A packet this small carries silence or comfort noise: the one to skip.
  static constexpr std::size_t kQuietPayload = 20;

  JitterBuffer() { entries_.reserve(kSlots); }

  // Keeps the packet or releases it. Without an arrival time the delay is never steered.
  void insert(std::uint16_t sequence, Payload payload);
  void insert(std::uint16_t sequence, Payload payload, TimePoint arrival);
  // The next packet to play, one call per 20 ms; with `due`, the instant it is played at.
  [[nodiscard]] PopResult pop();
  [[nodiscard]] PopResult pop(TimePoint due);
  // The packet due next when it is held: after a loss, the repair of the lost one comes from it.
  [[nodiscard]] const Payload* peek_expected() const;

  [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
  // How much longer than it wants the buffer held the packet of its last timed pop: what the
  // media clock may shift by to play this stream sooner (or, when negative, later). None until
  // it has played a while, and after a restart.
  [[nodiscard]] std::optional<ArrivalJitter::Duration> slack() const noexcept { return slack_; }
  // Frames skipped and frames concealed to steer the delay, since the buffer was made.
  [[nodiscard]] std::uint64_t frames_shed() const noexcept { return frames_shed_; }
  [[nodiscard]] std::uint64_t frames_filled() const noexcept { return frames_filled_; }

 private:
  struct Entry {
    std::uint16_t sequence;
    Payload payload;
  };

  [[nodiscard]] std::vector<Entry>::iterator find(std::uint16_t sequence);
  [[nodiscard]] std::vector<Entry>::const_iterator find(std::uint16_t sequence) const;
  void restart();
  // Accepts or releases the packet; true when kept.
  bool keep(std::uint16_t sequence, Payload& payload);
  // The sequence number counted on past every wrap, from the last one seen.
  [[nodiscard]] std::int64_t extended(std::uint16_t sequence) const noexcept;
  // Compares the delay held with the one wanted before the pop at `due`.
  void steer(TimePoint due);
  // Skips the frame due now when it is quiet (or waiting has gone on long enough) and the one
  // after it is here, so that nothing is concealed for it.
  void shed_if_possible();

  std::vector<Entry> entries_;  // in no particular order
  bool has_expected_ = false;
  std::uint16_t expected_ = 0;  // the sequence number of the next packet to play
  bool started_ = false;
  std::uint8_t misses_ = 0;

  ArrivalJitter jitter_;
  bool has_last_ = false;
  std::uint16_t last_sequence_ = 0;
  std::int64_t last_index_ = 0;
  std::optional<ArrivalJitter::Duration> slack_;
  bool shed_wanted_ = false;
  bool fill_wanted_ = false;
  unsigned pops_waited_ = 0;  // for a quiet frame to shed
  unsigned settle_pops_ = 0;  // before the delay is judged again
  std::uint64_t frames_shed_ = 0;
  std::uint64_t frames_filled_ = 0;
};

}  // namespace qm::audio
