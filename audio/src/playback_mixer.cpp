/*
 * Decodes each remote speaker's Opus stream from its jitter buffer and mixes all speakers into one
 * output frame. sync_playback_peers gives each newly heard participant a peer with its own decoder
 * and jitter buffer. push_received_packet files incoming packets into the matching peer's buffer.
 * mix_playback_frame takes one frame from every peer, ramps each toward its volume, and scales the
 * sum down if it exceeds full scale. A lost packet is rebuilt from the forward error correction
 * data of the packet now due, or else concealed. A decoder error resets that decoder and leaves
 * the peer silent for the frame.
 */
#include "audio/playback_mixer.h"

#include <opus/opus.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

#include "audio/dsp/sample_math.h"
#include "opus_failure.h"

namespace qm::audio {

namespace {

// 120 ms, the longest Opus packet.
constexpr int kMaxDecoded = 5760;
// Volume is a percentage capped at 200, a factor of 2.0.
constexpr std::uint16_t kMaxVolume = 200;
constexpr int kFrame = static_cast<int>(kVoiceFrame);

int decode(OpusDecoder* decoder, const Payload& payload, float* out, int max_samples, int fec) {
  return opus_decode_float(decoder, payload.data(), static_cast<opus_int32>(payload.size()), out,
                           max_samples, fec);
}

// Repairs one lost 20 ms frame: from the forward error correction of the packet after it when
// that is here, else by concealment. The number of samples, or a negative libopus code.
int repair(OpusDecoder* decoder, const JitterBuffer& jitter, float* out) {
  // If the packet now due is already buffered, decoding it with fec set to 1 yields the lost frame
  // from its redundancy data, limited to one frame.
  if (const Payload* next = jitter.peek_expected()) {
    const int decoded = decode(decoder, *next, out, kFrame, 1);
    if (decoded >= 0) return decoded;
  }
  // Null data with length 0 makes libopus conceal one frame.
  return opus_decode_float(decoder, nullptr, 0, out, kFrame, 0);
}

// The samples of this peer's next frame in `out`, or 0 when it has nothing to add.
int next_frame(PlaybackPeer& peer, float* out, JitterBuffer::TimePoint due) {
  PopResult popped = peer.jitter.pop(due);
  int decoded = 0;
  if (auto* packet = std::get_if<PoppedPacket>(&popped)) {
    // Room for kMaxDecoded samples, since a packet may carry up to 120 ms; the mixer uses only the
    // first kFrame.
    decoded = decode(peer.decoder.get(), packet->payload, out, kMaxDecoded, 0);
    // Undecodable: conceal it like a lost one.
    if (decoded < 0) decoded = opus_decode_float(peer.decoder.get(), nullptr, 0, out, kFrame, 0);
  } else if (std::holds_alternative<PacketLost>(popped)) {
    decoded = repair(peer.decoder.get(), peer.jitter, out);
  }
  // A negative result from any path resets the decoder so the next packet starts from a clean
  // state.
  if (decoded < 0) {
    opus_decoder_ctl(peer.decoder.get(), OPUS_RESET_STATE);
    return 0;
  }
  return decoded;
}

}  // namespace

void DestroyOpusDecoder::operator()(OpusDecoder* decoder) const noexcept {
  opus_decoder_destroy(decoder);
}

AudioResult<OpusDecoderPtr> new_opus_decoder() {
  int error = OPUS_OK;
  OpusDecoderPtr decoder(opus_decoder_create(48000, 1, &error));
  if (!decoder || error != OPUS_OK) return opus_failure("opus_decoder_create", error);
  return decoder;
}

// Drops peers whose stream left the participant map or now belongs to another user, so a
// reassigned stream id gets a fresh decoder and jitter buffer. New peers are added only for the
// first kMaxPlaybackPeers participants in map order.
AudioResult<void> sync_playback_peers(PlaybackPeers& peers, const ParticipantMap& participants) {
  std::erase_if(peers, [&participants](const auto& peer) {
    auto speaker = participants.find(peer.first);
    return speaker == participants.end() || speaker->second != peer.second.user_id;
  });
  const auto heard =
      std::next(participants.begin(),
                static_cast<std::ptrdiff_t>(std::min(participants.size(), kMaxPlaybackPeers)));
  for (auto it = participants.begin(); it != heard; ++it) {
    if (peers.contains(it->first)) continue;
    auto decoder = new_opus_decoder();
    // On a decoder failure, peers added earlier in this call are kept.
    if (!decoder) return decoder.error();
    // New peers start at gain 1.0, so their first frame ramps from unity toward their volume.
    peers.emplace(it->first, PlaybackPeer{it->second, JitterBuffer(), std::move(*decoder), 1.0f});
  }
  return {};
}

void push_received_packet(PlaybackPeers& peers, const std::string& stream_id,
                          std::uint16_t sequence, Payload payload,
                          JitterBuffer::TimePoint arrival) {
  auto peer = peers.find(stream_id);
  if (peer == peers.end()) return;
  // A default-constructed arrival means no timing is known, so the untimed insert is used.
  if (arrival == JitterBuffer::TimePoint{}) {
    peer->second.jitter.insert(sequence, std::move(payload));
  } else {
    peer->second.jitter.insert(sequence, std::move(payload), arrival);
  }
}

void mix_playback_frame(PlaybackPeers& peers, const VolumeMap& volumes,
                        std::span<float, kVoiceFrame> out, JitterBuffer::TimePoint due) {
  std::fill(out.begin(), out.end(), 0.0f);
  std::array<float, kMaxDecoded> decoded{};
  for (auto& [stream, peer] : peers) {
    const int count = next_frame(peer, decoded.data(), due);
    auto volume = volumes.find(peer.user_id);
    const float target = volume == volumes.end()
                             ? 1.0f
                             : static_cast<float>(std::min(volume->second, kMaxVolume)) / 100.0f;
    // Gain moves linearly over the frame. From 1.0 to a target of 0.5, each sample lowers it by
    // 0.5 / kVoiceFrame, reaching 0.5 at the last sample. If fewer samples were decoded, peer.gain
    // still jumps to the target.
    const float step = (target - peer.gain) / static_cast<float>(kVoiceFrame);
    float gain = peer.gain;
    for (int i = 0; i < std::min(count, kFrame); ++i) {
      gain += step;
      if (std::isfinite(decoded[i])) out[i] += decoded[i] * gain;
    }
    peer.gain = target;
  }

  // Starting at 1.0 means the frame is scaled only when the mix exceeds full scale: a peak of 1.6
  // divides every sample by 1.6, while a peak of 0.8 leaves the frame unchanged.
  float peak = 1.0f;
  for (float sample : out) {
    if (std::abs(sample) > peak) peak = std::abs(sample);  // a NaN never is
  }
  for (float& sample : out) {
    sample = std::isfinite(sample) ? audio::clamp_sample(sample / peak) : 0.0f;
  }
}

}  // namespace qm::audio
