#include "audio/playback_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace qm::audio {
namespace {

using Frame = std::array<float, kVoiceFrame>;

// A speaker that takes 10 ms buffers by its own clock, `ppm` off the media clock, from a queue
// the media clock fills every 20 ms through the pacer; the queue is a count.
class PacedSpeaker {
 public:
  explicit PacedSpeaker(double ppm) : pull_every_(10'000.0 / (1.0 + ppm * 1e-6)) {}

  // Runs the media clock's ticks up to `until` (microseconds) with `frame` as every frame.
  void run_until(double until, const Frame& frame) {
    for (; tick_at_ <= until; tick_at_ += 20'000.0) {
      bool pulled = false;
      while (pull_at_ <= tick_at_) {
        pull();
        pulled = true;
      }
      const auto paced =
          pacer_.pace(frame, queued_, pulled ? std::optional<std::int64_t>(kBuffer) : std::nullopt);
      queued_ += static_cast<std::int64_t>(paced.size());
    }
  }

  // The frames a late tick left, once caught up.
  void add(std::int64_t samples) {
    queued_ += samples;
    pacer_.forget();
  }
  void reset_marks() {
    dry_ = 0;
    most_ = 0;
  }

  [[nodiscard]] int dry() const { return dry_; }
  [[nodiscard]] std::int64_t most_headroom() const { return most_; }
  [[nodiscard]] const PlaybackPacer& pacer() const { return pacer_; }

 private:
  static constexpr std::int64_t kBuffer = 480;

  void pull() {
    const std::int64_t headroom = queued_ - kBuffer;
    most_ = std::max(most_, headroom);
    if (headroom < 0) ++dry_;
    queued_ = std::max<std::int64_t>(0, headroom);
    pull_at_ += pull_every_;
  }

  PlaybackPacer pacer_;
  double pull_every_;
  double pull_at_ = 3'000.0;  // the speaker's phase against the media clock
  double tick_at_ = 0.0;
  std::int64_t queued_ = 0;
  std::int64_t most_ = 0;
  int dry_ = 0;
};

Frame quiet_speech() {
  Frame frame{};
  for (std::size_t i = 0; i < frame.size(); ++i) {
    frame[i] = 0.001f * static_cast<float>(std::sin(2.0 * std::numbers::pi * i / 96.0));
  }
  return frame;
}

struct DriftCase {
  const char* name;
  double ppm;
};

class PacerDrift : public ::testing::TestWithParam<DriftCase> {};

TEST_P(PacerDrift, HoldsTheQueueForAnHourWithoutGapsOrGrowth) {
  PacedSpeaker speaker(GetParam().ppm);
  const Frame frame = quiet_speech();
  speaker.run_until(10e6, frame);  // settling
  speaker.reset_marks();
  const auto adjusted_before = speaker.pacer().samples_dropped() + speaker.pacer().samples_added();
  speaker.run_until(3600e6, frame);
  const auto adjusted =
      speaker.pacer().samples_dropped() + speaker.pacer().samples_added() - adjusted_before;
  EXPECT_EQ(speaker.dry(), 0);
  // The mark, the error left alone, and the frame queued at each tick.
  EXPECT_LE(speaker.most_headroom(), speaker.pacer().target() + 2 * PlaybackPacer::kHysteresis +
                                         static_cast<std::int64_t>(kVoiceFrame));
  // About 14 samples a second of drift, each corrected once; none without drift.
  const double drifted = 3600 * 48000 * std::abs(GetParam().ppm) * 1e-6;
  EXPECT_NEAR(static_cast<double>(adjusted), drifted, drifted / 5 + 1);
}

INSTANTIATE_TEST_SUITE_P(Speakers, PacerDrift,
                         ::testing::Values(DriftCase{"OnTime", 0.0}, DriftCase{"Fast300ppm", 300.0},
                                           DriftCase{"Slow300ppm", -300.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlaybackPacer, FramesLeftByACaughtUpTickAreShedWithinSeconds) {
  PacedSpeaker speaker(0.0);
  const Frame frame = quiet_speech();
  speaker.run_until(10e6, frame);
  speaker.add(3 * static_cast<std::int64_t>(kVoiceFrame));
  speaker.run_until(15e6, frame);
  speaker.reset_marks();
  speaker.run_until(20e6, frame);
  EXPECT_EQ(speaker.dry(), 0);
  EXPECT_LE(speaker.most_headroom(), speaker.pacer().target() + 2 * PlaybackPacer::kHysteresis +
                                         static_cast<std::int64_t>(kVoiceFrame));
  EXPECT_EQ(speaker.pacer().frames_dropped(), 3u);
}

TEST(PlaybackPacer, CutsAndHoldsWhereTheFrameIsQuietest) {
  Frame loud_then_quiet{};
  for (std::size_t i = 0; i < 600; ++i) loud_then_quiet[i] = i % 2 ? 0.5f : -0.5f;
  // The first frame the pacer changes, a window and then at most a little while later: a loud
  // frame is cut only when no quiet one has come for a while.
  const auto first_changed = [&](std::int64_t queued) {
    PlaybackPacer pacer;
    for (unsigned frames = 0; frames < 2 * PlaybackPacer::kWindowTicks; ++frames) {
      const auto paced = pacer.pace(loud_then_quiet, queued, 480);
      if (paced.size() != kVoiceFrame) return std::vector<float>(paced.begin(), paced.end());
    }
    return std::vector<float>();
  };
  // More queued than needed: a run of samples is cut, where the frame is quiet.
  const auto cut = first_changed(480 + PlaybackPacer::kMargin + 300);
  ASSERT_LT(cut.size(), kVoiceFrame);
  EXPECT_TRUE(std::equal(cut.begin(), cut.begin() + 600, loud_then_quiet.begin()));
  // Less: silence is inserted, where the frame is quiet.
  const auto held = first_changed(200);
  ASSERT_GT(held.size(), kVoiceFrame);
  EXPECT_TRUE(std::equal(held.begin(), held.begin() + 600, loud_then_quiet.begin()));
}

}  // namespace
}  // namespace qm::audio
