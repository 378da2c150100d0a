#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "audio/voice_frame.h"

namespace qm::audio {

// Holds the playback queue at what the speaker needs, whatever the speaker's clock: a card
// running up to a few hundred parts per million fast or slow against the media clock would
// otherwise drain the queue into gaps or fill it into delay, and a late tick, once caught up,
// would leave its frames queued for good.
//
// What the queue holds just before a frame is queued should cover the speaker's largest request
// and a little more: a speaker whose requests drift against the ticks now and then makes two
// requests where it usually makes one, and the second must still find enough. The median of a
// window of ticks is held at that mark, so one such tick moves nothing. The pacer reshapes the
// mixed frames before they are queued: drift, a few samples a second, is corrected one sample a
// frame where the frame is quietest; anything larger (the empty queue at the start, the frames
// of a late tick caught up) at once, by dropping whole frames and cutting or inserting one run of
// samples, in a quiet frame where there is one. Media task only.
class PlaybackPacer {
 public:
  // Kept beyond the speaker's largest request: 2 ms at 48 kHz, for the tick's own lateness.
  static constexpr std::int64_t kMargin = 96;
  // Ticks whose median is corrected: 0.5 s.
  static constexpr unsigned kWindowTicks = 25;
  // Errors smaller than this are left alone: 1 ms.
  static constexpr std::int64_t kHysteresis = 48;
  // Errors up to this are drift, corrected a sample a frame: 5 ms.
  static constexpr std::int64_t kDriftLimit = 240;

  // `queued`: what the playback queue holds now, before `frame`; `demand`: the most one speaker
  // callback took since the last tick (none when it did not call). Returns what to queue in
  // place of `frame`: from none to twice kVoiceFrame samples, valid until the next call.
  [[nodiscard]] std::span<const float> pace(std::span<const float, kVoiceFrame> frame,
                                            std::int64_t queued,
                                            std::optional<std::int64_t> demand);
  // After late ticks were caught up the queue says nothing about the pace for a moment: begin
  // a new window.
  void forget() noexcept;

  // The mark the queue is held at.
  [[nodiscard]] std::int64_t target() const noexcept { return demand_ + kMargin; }
  // Samples cut and added (drift's single ones and whole runs), whole frames dropped, since the
  // pacer was made.
  [[nodiscard]] std::uint64_t samples_dropped() const noexcept { return samples_dropped_; }
  [[nodiscard]] std::uint64_t samples_added() const noexcept { return samples_added_; }
  [[nodiscard]] std::uint64_t frames_dropped() const noexcept { return frames_dropped_; }

 private:
  void correct();
  [[nodiscard]] std::span<const float> cut(std::span<const float, kVoiceFrame> frame,
                                           std::size_t count);
  [[nodiscard]] std::span<const float> add(std::span<const float, kVoiceFrame> frame,
                                           std::size_t count, bool silence);

  std::array<float, 2 * kVoiceFrame> out_{};
  std::array<std::int64_t, kWindowTicks> window_{};
  unsigned window_ticks_ = 0;
  bool settling_ = false;       // the window after a correction at once: it saw both sides
  std::int64_t demand_ = 0;     // the largest request seen
  std::int64_t step_ = 0;       // drift: a sample to cut (1) or repeat (-1) in each frame
  std::int64_t pending_ = 0;    // at once: samples to cut (positive) or insert
  unsigned frames_waited_ = 0;  // for a quiet one to cut from
  std::uint64_t samples_dropped_ = 0;
  std::uint64_t samples_added_ = 0;
  std::uint64_t frames_dropped_ = 0;
};

}  // namespace qm::audio
