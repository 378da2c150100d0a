#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "audio/audio_error.h"
#include "audio/dsp/denoiser.h"
#include "audio/voice_frame.h"

struct OpusEncoder;

namespace qm::audio {

// The largest Opus packet the encoder writes.
inline constexpr std::size_t kMaxOpusPacket = 1500;

struct EncodedFrame {
  std::size_t length = 0;       // the packet is the first `length` bytes of the buffer
  float voice_activity = 0.0f;  // 0 to 1
};

// Turns 20 ms frames of captured audio into Opus packets: noise suppression, the microphone
// gain, then libopus (48 kHz, mono, VoIP). Keeps the suppressor's and the encoder's history from
// frame to frame, so one stream's frames go through one encoder in order. Owned by one task at
// a time.
class FrameEncoder {
 public:
  // The encoder with its six settings (32 kbit/s, complexity 5, VBR, DTX, in-band FEC, 5 %
  // expected loss), or the Opus error of the first libopus call that failed.
  [[nodiscard]] static AudioResult<FrameEncoder> create();

  FrameEncoder(FrameEncoder&&) noexcept;
  FrameEncoder& operator=(FrameEncoder&&) noexcept;
  ~FrameEncoder();

  // Encodes one frame into `packet`. `gain` is the microphone volume in percent; above 1000 it
  // acts as 1000. Fails only with the Opus error of "opus_encode_float"; the encoder stays
  // usable.
  [[nodiscard]] AudioResult<EncodedFrame> encode(std::span<const float, kVoiceFrame> input,
                                                 std::span<std::uint8_t, kMaxOpusPacket> packet,
                                                 std::uint16_t gain);

 private:
  struct DestroyEncoder {
    void operator()(OpusEncoder* encoder) const noexcept;
  };
  using EncoderPtr = std::unique_ptr<OpusEncoder, DestroyEncoder>;

  explicit FrameEncoder(EncoderPtr encoder);

  std::array<float, kVoiceFrame> frame_{};  // denoised, with the gain, for libopus
  Denoiser denoiser_;
  EncoderPtr encoder_;
};

}  // namespace qm::audio
