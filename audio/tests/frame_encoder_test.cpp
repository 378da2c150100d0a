#include "audio/frame_encoder.h"

#include <gtest/gtest.h>
#include <opus/opus.h>

#include <array>
#include <cmath>
#include <numbers>

#include "audio/playback_mixer.h"
#include "opus_failure.h"

namespace qm::audio {
namespace {

using Frame = std::array<float, kVoiceFrame>;
using Packet = std::array<std::uint8_t, kMaxOpusPacket>;

Frame tone_frame(std::size_t index, float amplitude) {
  Frame frame;
  for (std::size_t i = 0; i < kVoiceFrame; ++i) {
    const double t = static_cast<double>(index * kVoiceFrame + i) / 48000.0;
    frame[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * 440.0 * t));
  }
  return frame;
}

// Encodes `frames` frames of a tone at `gain` and decodes them again; the peak of the last
// decoded second.
float round_trip_peak(std::uint16_t gain, float amplitude, int frames = 100) {
  auto encoder = FrameEncoder::create();
  auto decoder = new_opus_decoder();
  EXPECT_TRUE(encoder && decoder);
  Packet packet;
  Frame decoded;
  float peak = 0.0f;
  for (int k = 0; k < frames; ++k) {
    auto encoded = encoder->encode(tone_frame(k, amplitude), packet, gain);
    EXPECT_TRUE(encoded);
    const int count =
        opus_decode_float(decoder->get(), packet.data(), static_cast<opus_int32>(encoded->length),
                          decoded.data(), kVoiceFrame, 0);
    EXPECT_EQ(count, static_cast<int>(kVoiceFrame));
    if (k >= frames - 50) {
      for (float sample : decoded) peak = std::max(peak, std::abs(sample));
    }
  }
  return peak;
}

TEST(FrameEncoder, GainZeroIsSilenceAndGainAbove1000ActsLike1000) {
  EXPECT_LT(round_trip_peak(0, 0.3f), 0.001f);
  // 0.05 x 10 and x 655.35 both reach full scale; the ratio shows the cap.
  const float at_1000 = round_trip_peak(1000, 0.05f);
  const float at_max = round_trip_peak(65535, 0.05f);
  EXPECT_GT(at_1000, 0.3f);
  EXPECT_NEAR(at_max, at_1000, 0.05f);
}

TEST(FrameEncoder, ADenoisedHalfAtGain300IsClampedToFullScale) {
  // A 0.5 tone tripled stays within full scale after Opus, give or take its overshoot.
  const float peak = round_trip_peak(300, 0.5f);
  EXPECT_GT(peak, 0.7f);
  EXPECT_LT(peak, 1.15f);
}

TEST(FrameEncoder, SilenceGivesASmallPacketAndLowVoiceActivity) {
  auto encoder = FrameEncoder::create();
  ASSERT_TRUE(encoder);
  Packet packet;
  const Frame silence{};
  EncodedFrame last;
  for (int k = 0; k < 50; ++k) last = encoder->encode(silence, packet, 100).value();
  EXPECT_LE(last.length, 3u);  // DTX
  EXPECT_LT(last.voice_activity, 0.1f);
}

TEST(FrameEncoder, NanAndInfinityEnterAsSilence) {
  auto encoder = FrameEncoder::create();
  ASSERT_TRUE(encoder);
  Frame broken;
  for (std::size_t i = 0; i < kVoiceFrame; ++i) broken[i] = i % 2 ? NAN : INFINITY;
  Packet packet;
  for (int k = 0; k < 10; ++k) {
    auto encoded = encoder->encode(broken, packet, 1000);
    ASSERT_TRUE(encoded);
    EXPECT_GE(encoded->voice_activity, 0.0f);
    EXPECT_LE(encoded->voice_activity, 1.0f);
  }
  auto decoder = new_opus_decoder();
  Frame decoded;
  ASSERT_EQ(opus_decode_float(decoder->get(), packet.data(), 3, decoded.data(), kVoiceFrame, 0),
            static_cast<int>(kVoiceFrame));
  for (float sample : decoded) EXPECT_LT(std::abs(sample), 0.001f);
}

TEST(OpusFailure, KeepsLibopusCodesOnly) {
  // Anything that is not a libopus error code, such as no encoder with no error, becomes -8.
  for (const auto& [returned, kept] : {std::pair{-1, -1}, {-7, -7}, {-9, -8}, {0, -8}, {3, -8}}) {
    EXPECT_EQ(opus_failure("opus_encoder_create", returned).opus_code(), kept) << returned;
  }
}

}  // namespace
}  // namespace qm::audio
