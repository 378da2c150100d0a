/*
 * Tests the real-time capture and playback callbacks and the sample conversions they use. Each
 * fixture builds a stream state linked to its own AudioControl and SampleQueue. Capture tests pass
 * a device buffer to on_capture_data and drain the queue as engine floats. Playback tests fill the
 * queue and read back the device buffer that on_playback_data wrote. The conversion tests fix the
 * exact mapping: unsigned 16-bit is offset by 32768, signed types scale by their negative full
 * scale, and float-to-integer saturates at the type limits and truncates toward zero.
 */
#include "audio/device_callbacks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "audio/audio_stats.h"

namespace qm::audio {
namespace {

// Non-finite values are used to show that both callbacks turn them into silence rather than
// passing them on.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Integers divide by the magnitude of the type's minimum, so 16384 / 32768 = 0.5 and (1 << 30) /
// 2^31 = 0.5. The top unsigned value 65535 is 32767 above the midpoint, so it stops one step short
// of 1.0.
TEST(SampleConversion, DeviceValuesToFloat) {
  EXPECT_EQ(sample_to_float<std::uint16_t>(32768), 0.0f);
  EXPECT_EQ(sample_to_float<std::uint16_t>(0), -1.0f);
  EXPECT_EQ(sample_to_float<std::uint16_t>(65535), 32767.0f / 32768.0f);
  EXPECT_EQ(sample_to_float<std::int16_t>(-32768), -1.0f);
  EXPECT_EQ(sample_to_float<std::int16_t>(16384), 0.5f);
  EXPECT_EQ(sample_to_float<std::int32_t>(INT32_MIN), -1.0f);
  EXPECT_EQ(sample_to_float<std::int32_t>(1 << 30), 0.5f);
  EXPECT_EQ(sample_to_float<float>(0.25f), 0.25f);
}

// Scaling 1.0 gives 32768 for int16, which is out of range and saturates to 32767. 0.99999 × 32768
// ≈ 32767.67 stays at 32767, and ±1.9 steps become ±1, so fractions are cut toward zero rather
// than rounded.
TEST(SampleConversion, FloatsToDeviceValuesSaturateAndTruncateTowardZero) {
  EXPECT_EQ(float_to_sample<std::int32_t>(1.0f), INT32_MAX);
  EXPECT_EQ(float_to_sample<std::int32_t>(-1.0f), INT32_MIN);
  EXPECT_EQ(float_to_sample<std::int32_t>(0.5f), 1 << 30);
  EXPECT_EQ(float_to_sample<std::int16_t>(1.0f), 32767);
  EXPECT_EQ(float_to_sample<std::int16_t>(-1.0f), -32768);
  EXPECT_EQ(float_to_sample<std::int16_t>(0.99999f), 32767);
  EXPECT_EQ(float_to_sample<std::int16_t>(1.9f / 32768.0f), 1);
  EXPECT_EQ(float_to_sample<std::int16_t>(-1.9f / 32768.0f), -1);
  EXPECT_EQ(float_to_sample<std::uint16_t>(0.0f), 32768);
  EXPECT_EQ(float_to_sample<std::uint16_t>(1.0f), 65535);
  EXPECT_EQ(float_to_sample<std::uint16_t>(-1.0f), 0);
  EXPECT_EQ(float_to_sample<float>(-0.75f), -0.75f);
}

// The constructor body runs after the member initializers, so control and queue already exist when
// they are linked into state.
struct CaptureFixture {
  explicit CaptureFixture(std::size_t channels, std::optional<audio::Resampler> resampler = {}) {
    state.control = control;
    state.capture_queue = queue;
    state.channels = channels;
    state.resampler = std::move(resampler);
  }
  // Pops until the queue reports empty, returning in order everything the callback pushed.
  std::vector<float> drain() {
    std::vector<float> out;
    while (auto sample = queue->pop()) out.push_back(*sample);
    return out;
  }

  // Starts with both flags false; tests change them through set_muted and set_sound_off.
  std::shared_ptr<AudioControl> control = std::make_shared<AudioControl>(false, false);
  std::shared_ptr<SampleQueue> queue = std::make_shared<SampleQueue>(SampleQueue::kEngineCapacity);
  CaptureStreamState state;
};

// Each stereo frame is averaged, then a non-finite result becomes 0 and the rest is clamped to
// [-1, 1]. For example, (1.5 + 1.5) / 2 = 1.5 becomes 1, and (-3 - 1) / 2 = -2 becomes -1. In the
// last case the odd fifth sample is an incomplete frame and produces nothing.
TEST(CaptureCallback, DownmixesEachFrameAndSanitisesTheResult) {
  struct Case {
    std::vector<float> stereo;
    std::vector<float> mono;
  };
  for (const Case& c :
       {Case{{1.0f, -1.0f}, {0.0f}}, Case{{kNan, 0.5f}, {0.0f}}, Case{{kInf, 0.0f}, {0.0f}},
        Case{{1.5f, 1.5f}, {1.0f}}, Case{{-3.0f, -1.0f}, {-1.0f}},
        Case{{0.25f, 0.75f, 0.1f, 0.1f, 0.9f}, {0.5f, 0.1f}}}) {
    CaptureFixture f(2);
    on_capture_data<float>(f.state, c.stereo);
    EXPECT_EQ(f.drain(), c.mono);
  }
}

// Longer than the chunks a callback moves at a time, and not a multiple of them.
constexpr std::size_t kLongBuffer = 1000;

// The ramp values i / 1024 are all distinct and exact in float, so equality shows that no sample
// was lost, repeated or reordered at the chunk boundaries.
TEST(CaptureCallback, ALongBufferArrivesWholeAndInOrder) {
  CaptureFixture f(1);
  std::vector<float> ramp(kLongBuffer);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 1024.0f;
  on_capture_data<float>(f.state, ramp);
  EXPECT_EQ(f.drain(), ramp);
}

// Successive calls append to the same queue, so the drained result is the three buffers in call
// order.
TEST(CaptureCallback, ConvertsEveryFormat) {
  CaptureFixture f(1);
  on_capture_data<std::uint16_t>(f.state, std::vector<std::uint16_t>{32768, 0, 65535});
  on_capture_data<std::int16_t>(f.state, std::vector<std::int16_t>{-32768, 16384});
  on_capture_data<std::int32_t>(f.state, std::vector<std::int32_t>{INT32_MIN});
  EXPECT_EQ(f.drain(), (std::vector<float>{0.0f, -1.0f, 32767.0f / 32768.0f, -1.0f, 0.5f, -1.0f}));
}

TEST(CaptureCallback, DiscardsTheBufferWhileMutedOrWithTheSoundOff) {
  CaptureFixture f(1);
  f.control->set_muted(true);
  on_capture_data<float>(f.state, std::vector<float>{0.5f});
  f.control->set_muted(false);
  f.control->set_sound_off(true);
  on_capture_data<float>(f.state, std::vector<float>{0.5f});
  EXPECT_TRUE(f.drain().empty());
}

// 441 stereo frames at 44.1 kHz are 10 ms, which is 480 mono samples at 48 kHz. The tolerance of
// one allows for the resampler's rounding.
TEST(CaptureCallback, ResamplesADeviceAt44100ToTheEngineRate) {
  CaptureFixture f(2, Resampler::create(44100, 48000));
  std::vector<std::int16_t> buffer(2 * 441);
  on_capture_data<std::int16_t>(f.state, buffer);
  EXPECT_NEAR(double(f.queue->length()), 480.0, 1.0);
}

struct PlaybackFixture {
  explicit PlaybackFixture(std::size_t channels, std::optional<audio::Resampler> resampler = {}) {
    state.resampler = std::move(resampler);
    state.channels = channels;
    state.playback_queue = queue;
    state.control = control;
  }
  // ASSERT_TRUE inside a void helper only returns from the helper, but a full queue still fails
  // the test.
  void queue_samples(std::initializer_list<float> samples) {
    for (float s : samples) ASSERT_TRUE(queue->push(s));
  }

  std::shared_ptr<AudioControl> control = std::make_shared<AudioControl>(false, false);
  std::shared_ptr<SampleQueue> queue = std::make_shared<SampleQueue>(SampleQueue::kEngineCapacity);
  PlaybackStreamState state;
};

// Queue {1, -1, 0, NaN, 2} on two channels. The int16 buffer holds three frames: 32767, -32768 and
// 0. The uint16 buffer takes NaN as the silent midpoint 32768 and 2.0 saturated to 65535. Its
// fifth slot is half a frame, so it keeps its old value.
TEST(PlaybackCallback, WritesEachSampleToEveryChannelInTheDeviceFormat) {
  PlaybackFixture f(2);
  f.queue_samples({1.0f, -1.0f, 0.0f, kNan, 2.0f});
  std::vector<std::int16_t> i16(6);
  on_playback_data<std::int16_t>(f.state, i16);
  EXPECT_EQ(i16, (std::vector<std::int16_t>{32767, 32767, -32768, -32768, 0, 0}));
  std::vector<std::uint16_t> u16(5, 7);  // two frames and a trailing half frame
  on_playback_data<std::uint16_t>(f.state, u16);
  EXPECT_EQ(u16, (std::vector<std::uint16_t>{32768, 32768, 65535, 65535, 7}));
  // Empty queue: silence, without waiting.
  std::vector<std::int32_t> i32(2, 5);
  on_playback_data<std::int32_t>(f.state, i32);
  EXPECT_EQ(i32, (std::vector<std::int32_t>{0, 0}));
}

// The buffer is pre-filled with 5.0, so any slot the callback skipped would show. Seven hundred
// queued samples fill the first 700 frames and silence fills the other 300. Running dry mid-buffer
// counts once per buffer, not once per missing sample.
TEST(PlaybackCallback, ALongBufferPlaysTheQueueInOrderThenSilenceAndCountsADryBuffer) {
  PlaybackFixture f(2);
  f.state.stats = std::make_shared<AudioStats>();
  constexpr std::size_t kHeld = 700;
  for (std::size_t i = 0; i < kHeld; ++i)
    ASSERT_TRUE(f.queue->push(static_cast<float>(i) / 1024.0f));
  std::vector<float> played(2 * kLongBuffer, 5.0f);
  on_playback_data<float>(f.state, played);
  for (std::size_t i = 0; i < kLongBuffer; ++i) {
    const float expected = i < kHeld ? static_cast<float>(i) / 1024.0f : 0.0f;
    ASSERT_EQ(played[2 * i], expected) << i;
    ASSERT_EQ(played[2 * i + 1], expected) << i;
  }
  EXPECT_EQ(f.state.stats->playback_dry_buffers.load(), 1u);
}

// Output is the unsigned midpoint, but two of the three queued samples are still consumed, so the
// queue does not build up while sound is off.
TEST(PlaybackCallback, SoundOffPlaysSilenceButStillDrainsTheQueue) {
  PlaybackFixture f(1);
  f.control->set_sound_off(true);
  f.queue_samples({0.5f, 0.5f, 0.5f});
  std::vector<std::uint16_t> u16(2);
  on_playback_data<std::uint16_t>(f.state, u16);
  EXPECT_EQ(u16, (std::vector<std::uint16_t>{32768, 32768}));
  EXPECT_EQ(f.queue->length(), 1u);
}

// At the device's 44.1 kHz, 441 samples need about 480 engine samples, so the queue empties.
// Resampled samples not yet written wait in output_queue, whose length stays within its capacity.
TEST(PlaybackCallback, ResamplesOnDemandKeepingAtMost24SamplesAhead) {
  PlaybackFixture f(1, Resampler::create(48000, 44100));
  for (int i = 0; i < 480; ++i) ASSERT_TRUE(f.queue->push(0.5f));
  std::vector<float> out(441);
  on_playback_data<float>(f.state, out);
  EXPECT_NEAR(double(f.queue->length()), 0.0, 1.0);
  EXPECT_LE(f.state.output_queue.length(), PlaybackStreamState::kOutputQueueCapacity);
  // Once the filter has filled, the constant comes through.
  EXPECT_NEAR(out.back(), 0.5f, 1e-5f);
}

}  // namespace
}  // namespace qm::audio
