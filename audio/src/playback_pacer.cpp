/*
 * Keeps the playback queue near a target depth by stretching or shrinking outgoing frames. pace()
 * records the queued depth each tick. After kWindowTicks ticks, correct() takes the median and
 * chooses either a one-sample-per-frame drift step or, for a larger error, a pending block of
 * samples to drop or add. pace() serves the pending block before the step. It adds silence when
 * the queue is short, and when it is long it drops whole frames or cuts samples, waiting briefly
 * for a quiet frame. Returned spans point into out_ and are valid only until the next call.
 */
#include "audio/playback_pacer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qm::audio {

namespace {

constexpr auto kFrame = static_cast<std::int64_t>(kVoiceFrame);
// A frame below this RMS is one a listener misses least: about -50 dBFS.
constexpr float kQuietRms = 0.003f;
// How many frames a cut waits for a quiet one: 200 ms.
constexpr unsigned kDropPatience = 10;

float rms(std::span<const float> samples) {
  double sum = 0.0;
  for (float sample : samples) sum += double{sample} * sample;
  return static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size())));
}

// Where `count` samples in a row are quietest: cutting or holding there is least audible.
std::size_t quietest_run(std::span<const float> frame, std::size_t count) {
  // A sliding window of absolute sums gives the start of the first quietest run: for samples 3, 0,
  // 0, 5 with count 2 the sums are 3, 0, 5, so it returns 1.
  double sum = 0.0;
  for (std::size_t i = 0; i < count; ++i) sum += std::abs(frame[i]);
  double best = sum;
  std::size_t at = 0;
  for (std::size_t i = count; i < frame.size(); ++i) {
    sum += std::abs(frame[i]) - std::abs(frame[i - count]);
    if (sum < best) {
      best = sum;
      at = i + 1 - count;
    }
  }
  return at;
}

}  // namespace

// Clears only the depth window and drift step; a pending block and the settling flag survive.
void PlaybackPacer::forget() noexcept {
  window_ticks_ = 0;
  step_ = 0;
}

void PlaybackPacer::correct() {
  // nth_element reorders window_ in place, which is harmless because the window is refilled from
  // index 0.
  std::nth_element(window_.begin(), window_.begin() + kWindowTicks / 2, window_.end());
  const std::int64_t error = window_[kWindowTicks / 2] - target();
  step_ = 0;
  // The window right after a block correction is only used to clear settling, because its depths
  // were taken while that block was still being served.
  if (settling_) {
    settling_ = false;
    return;
  }
  // A positive error means the queue is too deep and is cut; a negative one means it is too
  // shallow and is filled.
  if (std::abs(error) < kHysteresis) return;
  if (std::abs(error) <= kDriftLimit) {
    step_ = error > 0 ? 1 : -1;
    return;
  }
  pending_ = error;
  frames_waited_ = 0;
  settling_ = true;
}

std::span<const float> PlaybackPacer::cut(std::span<const float, kVoiceFrame> frame,
                                          std::size_t count) {
  // Removes count samples at the quietest run: with count 3 at position 100, out_ takes samples 0
  // to 99 and then from 103 on, leaving kVoiceFrame - 3.
  const std::size_t at = quietest_run(frame, count);
  std::copy(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(at), out_.begin());
  std::copy(frame.begin() + static_cast<std::ptrdiff_t>(at + count), frame.end(),
            out_.begin() + static_cast<std::ptrdiff_t>(at));
  samples_dropped_ += count;
  return std::span<const float>(out_).first(kVoiceFrame - count);
}

std::span<const float> PlaybackPacer::add(std::span<const float, kVoiceFrame> frame,
                                          std::size_t count, bool silence) {
  // Inserts count samples before the quietest single sample, either as silence or as copies of
  // that sample.
  const std::size_t at = quietest_run(frame, 1);
  std::copy(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(at), out_.begin());
  std::fill_n(out_.begin() + static_cast<std::ptrdiff_t>(at), count, silence ? 0.0f : frame[at]);
  std::copy(frame.begin() + static_cast<std::ptrdiff_t>(at), frame.end(),
            out_.begin() + static_cast<std::ptrdiff_t>(at + count));
  samples_added_ += count;
  return std::span<const float>(out_).first(kVoiceFrame + count);
}

std::span<const float> PlaybackPacer::pace(std::span<const float, kVoiceFrame> frame,
                                           std::int64_t queued,
                                           std::optional<std::int64_t> demand) {
  if (demand) demand_ = std::max(demand_, *demand);
  window_[window_ticks_] = queued;
  if (++window_ticks_ == kWindowTicks) {
    correct();
    window_ticks_ = 0;
  }

  // At most one frame of silence is added per call: a pending of -(kFrame + 10) adds kFrame now
  // and 10 on the next call.
  if (pending_ < 0) {
    // Short of samples: the gap is filled with silence, as a dry speaker would play it anyway.
    const auto count = static_cast<std::size_t>(std::min(-pending_, kFrame));
    pending_ += static_cast<std::int64_t>(count);
    return add(frame, count, true);
  }
  // A surplus waits for a quiet frame, but after kDropPatience louder frames it is cut anyway. A
  // whole frame is dropped, returning an empty span, while at least kFrame samples are pending.
  if (pending_ > 0 && (rms(frame) < kQuietRms || ++frames_waited_ > kDropPatience)) {
    if (pending_ >= kFrame) {
      pending_ -= kFrame;
      ++frames_dropped_;
      return {};
    }
    const auto count = static_cast<std::size_t>(pending_);
    pending_ = 0;
    return cut(frame, count);
  }
  // With no block pending, the drift step removes or repeats one sample each frame.
  if (step_ > 0) return cut(frame, 1);
  if (step_ < 0) return add(frame, 1, false);
  std::copy(frame.begin(), frame.end(), out_.begin());
  return std::span<const float>(out_).first(kVoiceFrame);
}

}  // namespace qm::audio
