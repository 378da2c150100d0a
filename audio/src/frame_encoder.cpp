/*
 * Builds a 48 kHz mono Opus encoder set up for voice, and turns each voice frame into one Opus
 * packet. create() makes the libopus encoder and applies the settings table in order; it returns
 * the first failure under that setting's call text. The encoder is held by a unique pointer whose
 * deleter destroys it. encode() passes the frame through denoiser_ in two parts into the member
 * buffer frame_, scales it by a percentage gain, and encodes frame_. It returns the packet length
 * along with the higher of the two denoiser results.
 */
#include "audio/frame_encoder.h"

#include <opus/opus.h>

#include <algorithm>

#include "audio/dsp/sample_math.h"
#include "opus_failure.h"

namespace qm::audio {

namespace {

// Gain is capped at 1000 percent, a factor of 10, so a gain of 5000 encodes the same as 1000.
constexpr std::uint16_t kMaxGain = 1000;

// One encoder control: the libopus request, the value sent with it, and the text reported if
// opus_encoder_ctl returns a negative code.
struct Setting {
  int request;
  opus_int32 value;
  const char* call;  // shown to the user when it fails
};

// Applied in this order.
constexpr Setting kSettings[] = {
    {OPUS_SET_BITRATE_REQUEST, 32000, "opus_encoder_ctl(ffi :: OPUS_SET_BITRATE_REQUEST)"},
    {OPUS_SET_COMPLEXITY_REQUEST, 5, "opus_encoder_ctl(ffi :: OPUS_SET_COMPLEXITY_REQUEST)"},
    {OPUS_SET_VBR_REQUEST, 1, "opus_encoder_ctl(ffi :: OPUS_SET_VBR_REQUEST)"},
    {OPUS_SET_DTX_REQUEST, 1, "opus_encoder_ctl(ffi :: OPUS_SET_DTX_REQUEST)"},
    {OPUS_SET_INBAND_FEC_REQUEST, 1, "opus_encoder_ctl(ffi :: OPUS_SET_INBAND_FEC_REQUEST)"},
    {OPUS_SET_PACKET_LOSS_PERC_REQUEST, 5,
     "opus_encoder_ctl(ffi :: OPUS_SET_PACKET_LOSS_PERC_REQUEST)"},
};

}  // namespace

void FrameEncoder::DestroyEncoder::operator()(OpusEncoder* encoder) const noexcept {
  opus_encoder_destroy(encoder);
}

FrameEncoder::FrameEncoder(EncoderPtr encoder) : encoder_(std::move(encoder)) {}
FrameEncoder::FrameEncoder(FrameEncoder&&) noexcept = default;
FrameEncoder& FrameEncoder::operator=(FrameEncoder&&) noexcept = default;
FrameEncoder::~FrameEncoder() = default;

AudioResult<FrameEncoder> FrameEncoder::create() {
  int error = OPUS_OK;
  // A null encoder and a non-OK error both count as failure; opus_failure turns any code outside
  // libopus's range into -8.
  EncoderPtr encoder(opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &error));
  if (!encoder || error != OPUS_OK) return opus_failure("opus_encoder_create", error);
  for (const Setting& setting : kSettings) {
    const int code = opus_encoder_ctl(encoder.get(), setting.request, setting.value);
    // The first negative code ends creation, and the encoder's deleter frees the half-configured
    // encoder.
    if (code < 0) return opus_failure(setting.call, code);
  }
  return FrameEncoder(std::move(encoder));
}

AudioResult<EncodedFrame> FrameEncoder::encode(std::span<const float, kVoiceFrame> input,
                                               std::span<std::uint8_t, kMaxOpusPacket> packet,
                                               std::uint16_t gain) {
  constexpr std::size_t kHalf = kDenoiseFrame;
  // The first and last kDenoiseFrame samples are denoised separately into the matching parts of
  // frame_, and each call returns a value used as a voice probability.
  const float first = denoiser_.denoise(input.first<kHalf>(), std::span(frame_).first<kHalf>());
  const float second = denoiser_.denoise(input.last<kHalf>(), std::span(frame_).last<kHalf>());
  float activity = 0.0f;
  for (float probability : {first, second}) {
    if (probability > activity) activity = probability;  // a NaN never is
  }

  // Gain is a percentage: 100 keeps the level, 250 gives a factor of 2.5, and 1500 is held at
  // 10.0.
  const float factor = static_cast<float>(std::min(gain, kMaxGain)) / 100.0f;
  for (float& sample : frame_) {
    // A non-finite sample becomes 0, so the encoder never receives NaN or infinity.
    sample = std::isfinite(sample) ? clamp_sample(sample * factor) : 0.0f;
  }

  // Encodes kVoiceFrame samples of frame_ into packet; a non-negative return is the packet's
  // length in bytes.
  const opus_int32 length =
      opus_encode_float(encoder_.get(), frame_.data(), kVoiceFrame, packet.data(),
                        static_cast<opus_int32>(packet.size()));
  if (length < 0) return opus_failure("opus_encode_float", length);
  return EncodedFrame{static_cast<std::size_t>(length), activity};
}

}  // namespace qm::audio
