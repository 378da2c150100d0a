#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "audio/audio_error.h"
#include "audio/frame_encoder.h"
#include "audio/jitter_buffer.h"

struct OpusDecoder;

namespace qm::audio {

struct DestroyOpusDecoder {
  void operator()(OpusDecoder* decoder) const noexcept;
};
using OpusDecoderPtr = std::unique_ptr<OpusDecoder, DestroyOpusDecoder>;

// A libopus decoder for 48 kHz mono, or the Opus error of "opus_decoder_create".
[[nodiscard]] AudioResult<OpusDecoderPtr> new_opus_decoder();

// One remote stream on its way to the speakers.
struct PlaybackPeer {
  std::string user_id;  // the speaker's account id, for the volume lookup
  JitterBuffer jitter;
  OpusDecoderPtr decoder;
  float gain = 1.0f;  // the volume factor at the end of the last mixed frame
};

// Keyed by stream id ("mid"), mixed in ascending order.
using PlaybackPeers = std::map<std::string, PlaybackPeer>;
// Stream id to the account id of its speaker.
using ParticipantMap = std::map<std::string, std::string>;
// Account id to volume in percent.
using VolumeMap = std::map<std::string, std::uint16_t>;

// At most this many streams are heard; the rest of the participant map gets no peer.
inline constexpr std::size_t kMaxPlaybackPeers = 15;

// Drops the peers the map no longer names or gives to another account, and adds one for each
// new stream among the map's first 15. Fails only when a decoder cannot be made; the peers added
// before it stay.
[[nodiscard]] AudioResult<void> sync_playback_peers(PlaybackPeers& peers,
                                                    const ParticipantMap& participants);

// Hands a received packet to its stream's jitter buffer; a stream without a peer drops it.
// `arrival`, when given, lets the buffer steer its delay.
void push_received_packet(PlaybackPeers& peers, const std::string& stream_id,
                          std::uint16_t sequence, Payload payload,
                          JitterBuffer::TimePoint arrival = {});

// Mixes one 20 ms frame of every peer, each at its volume (ramped over the frame from the last
// one, capped at 200 %), and scales the whole frame down by its peak instead of clipping.
// A packet that does not decode counts as lost for its own peer only and is concealed; when
// even the concealment fails, that peer is silent for the frame and its decoder starts afresh.
// So one broken or hostile sender never silences the others. `due`, when given, is the media
// clock's instant the frame belongs to, by which each jitter buffer steers its delay.
void mix_playback_frame(PlaybackPeers& peers, const VolumeMap& volumes,
                        std::span<float, kVoiceFrame> out, JitterBuffer::TimePoint due = {});

}  // namespace qm::audio
