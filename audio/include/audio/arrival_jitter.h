#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace qm::audio {

// When one stream's packets arrived against when they would have at a perfectly even pace: the
// recent spread of those lateness values (the jitter), and from it the delay a jitter buffer
// should keep. Packets are numbered by their extended (unwrapped) sequence number; a packet's
// transit is its arrival minus its number times 20 ms, so packets that came on time share the
// least transit and late ones lie above it.
class ArrivalJitter {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Duration = std::chrono::microseconds;

  // About 2.5 s of packets: recent enough to follow a change, long enough for a 95th
  // percentile.
  static constexpr std::size_t kWindow = 128;
  // Packets seen before the figures are trusted.
  static constexpr std::size_t kSettled = 50;
  // What a buffer keeps beyond the jitter: the media clock's own lateness and the decode.
  static constexpr Duration kFloor{4000};

  void record(std::int64_t index, TimePoint arrival) noexcept;
  void clear() noexcept;

  [[nodiscard]] bool settled() const noexcept { return recorded_ >= kSettled; }
  // How long packet `index` is kept when it is played at `due`, had it come with the least
  // transit seen: the delay the buffer holds. Only once settled.
  [[nodiscard]] Duration delay(std::int64_t index, TimePoint due) const noexcept;
  // The delay to keep: the floor plus the recent 95th percentile of jitter. Only once settled.
  [[nodiscard]] Duration target() const noexcept;

 private:
  [[nodiscard]] std::int64_t least_transit() const noexcept;
  [[nodiscard]] std::size_t held() const noexcept;

  std::array<std::int64_t, kWindow> transits_{};  // microseconds on the steady clock
  std::size_t recorded_ = 0;
};

}  // namespace qm::audio
