/*
 * Exercises the playback mixer through its free functions. sync_playback_peers turns a participant
 * map of stream id to user id into PlaybackPeers. push_received_packet files each Opus packet by
 * sequence number into that stream's jitter buffer. mix_playback_frame decodes one frame per peer,
 * applies each user's volume and sums the peers into one output frame. Packets come from a real
 * Opus encoder of a 440 Hz tone, so decoding, FEC and scaling are tested end to end. The Mixer
 * fixture keeps one PlaybackPeers across calls: streams must be joined before they are fed, or
 * their packets are dropped.
 */
#include "audio/playback_mixer.h"

#include <gtest/gtest.h>
#include <opus/opus.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace qm::audio {
namespace {

using Frame = std::array<float, kVoiceFrame>;

// Opus packets of a steady tone, `samples_per_packet` each (480, 960 or 1920).
std::vector<Payload> tone_packets(int count, float amplitude, int samples_per_packet = 960) {
  int error = 0;
  OpusEncoder* encoder = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &error);
  EXPECT_EQ(error, OPUS_OK);
  // In-band FEC lets each packet carry a copy of the one before it, which the loss test relies on
  // to rebuild a missing packet from its successor.
  opus_encoder_ctl(encoder, OPUS_SET_INBAND_FEC(1));
  opus_encoder_ctl(encoder, OPUS_SET_PACKET_LOSS_PERC(5));
  std::vector<Payload> packets;
  std::vector<float> pcm(static_cast<std::size_t>(samples_per_packet));
  for (int k = 0; k < count; ++k) {
    for (int i = 0; i < samples_per_packet; ++i) {
      // The time runs on across packets, so the tone has no phase jumps; with 960 samples, packet
      // 1 starts at t = 0.02 s.
      const double t = static_cast<double>(k * samples_per_packet + i) / 48000.0;
      pcm[static_cast<std::size_t>(i)] =
          static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * 440.0 * t));
    }
    Payload packet(kMaxOpusPacket);
    const int length = opus_encode_float(encoder, pcm.data(), samples_per_packet, packet.data(),
                                         static_cast<opus_int32>(packet.size()));
    EXPECT_GT(length, 0);
    // The buffer starts at the largest allowed size and is cut to the encoded length
    // opus_encode_float returned.
    packet.resize(static_cast<std::size_t>(length));
    packets.push_back(std::move(packet));
  }
  opus_encoder_destroy(encoder);
  return packets;
}

// Largest absolute sample in [from, to); an empty range gives 0.
float peak(const Frame& frame, std::size_t from = 0, std::size_t to = kVoiceFrame) {
  float result = 0.0f;
  for (std::size_t i = from; i < to; ++i) result = std::max(result, std::abs(frame[i]));
  return result;
}

class Mixer : public ::testing::Test {
 protected:
  void join(const ParticipantMap& participants) {
    ASSERT_TRUE(sync_playback_peers(peers_, participants));
  }
  // Sequence numbers count up from `first`, one per packet, as 16-bit values.
  void feed(const std::string& stream, const std::vector<Payload>& packets, int first = 0) {
    for (std::size_t k = 0; k < packets.size(); ++k) {
      push_received_packet(peers_, stream, static_cast<std::uint16_t>(first + static_cast<int>(k)),
                           packets[k]);
    }
  }
  // Volumes are keyed by user id, not stream id; an empty map leaves each peer at its own gain.
  Frame mix(const VolumeMap& volumes = {}) {
    Frame out;
    mix_playback_frame(peers_, volumes, out);
    return out;
  }

  PlaybackPeers peers_;
};

TEST_F(Mixer, VolumeRampsWithinOneFrameAndIsCappedAt200) {
  join({{"a", "alice"}});
  feed("a", tone_packets(12, 0.2f));
  // Plays out the start, so `steady` is past the decoder's quiet first frame.
  for (int k = 0; k < 3; ++k) (void)mix();
  const Frame steady = mix();
  // Volume 0 moves the gain from 1 to 0 across this one frame: the first 100 samples are still
  // loud and the last 20 are nearly silent.
  const Frame down = mix({{"alice", 0}});
  EXPECT_GT(peak(down, 0, 100), 0.05f);         // still ramping
  EXPECT_LT(peak(down, 940, 960), 0.005f);      // silent by the end of the frame
  EXPECT_LT(peak(mix({{"alice", 0}})), 1e-6f);  // and after it
  EXPECT_EQ(peers_.at("a").gain, 0.0f);

  (void)mix({{"alice", 250}});
  const Frame loud = mix({{"alice", 250}});
  EXPECT_EQ(peers_.at("a").gain, 2.0f);
  EXPECT_NEAR(peak(loud), 2.0f * peak(steady), 0.05f);
}

// Both peers get the same packets, so the sum is twice one tone; e.g. a single peak of 0.9 sums to
// 1.8, and dividing by 1.8 gives single / 0.9.
TEST_F(Mixer, TwoFullScalePeersAreScaledByThePeakInsteadOfClipping) {
  const auto packets = tone_packets(6, 0.9f);
  PlaybackPeers alone;
  ASSERT_TRUE(sync_playback_peers(alone, {{"a", "alice"}}));
  join({{"a", "alice"}, {"b", "bob"}});
  feed("a", packets);
  feed("b", packets);
  for (std::uint16_t k = 0; k < packets.size(); ++k)
    push_received_packet(alone, "a", k, packets[k]);
  for (int k = 0; k < 4; ++k) {
    Frame single;
    mix_playback_frame(alone, {}, single);
    const Frame both = mix();
    if (peak(single) < 0.5f) continue;  // the decoder's first frame is still quiet
    // Twice the one tone, divided by its own peak: the shape is kept, nothing is clipped.
    for (std::size_t i = 0; i < kVoiceFrame; ++i) {
      ASSERT_NEAR(both[i], single[i] / peak(single), 1e-5f);
    }
  }
}

TEST_F(Mixer, OnlyTheFirst960SamplesOfALongPacketAndHalfAFrameOfAShortOne) {
  join({{"long", "alice"}, {"short", "bob"}});
  feed("long", tone_packets(3, 0.3f, 1920));
  (void)mix();  // nothing yet from either: neither holds 3 packets
  feed("short", tone_packets(3, 0.3f, 480));
  // Emptying the long stream's buffer leaves only the short stream in the next frame.
  peers_.at("long").jitter = JitterBuffer();
  const Frame short_only = mix();
  EXPECT_GT(peak(short_only, 0, 480), 0.05f);
  EXPECT_EQ(peak(short_only, 480, 960), 0.0f);

  peers_.erase("short");
  // The long stream's buffer was replaced, so sequence numbers 0 to 2 are accepted again.
  feed("long", tone_packets(3, 0.3f, 1920));
  const Frame long_only = mix();
  EXPECT_GT(peak(long_only, 480, 960), 0.05f);
}

TEST_F(Mixer, ALossIsRepairedAndItsSuccessorStillPlays) {
  join({{"a", "alice"}});
  auto packets = tone_packets(8, 0.3f);
  for (std::size_t k = 0; k < packets.size(); ++k) {
    // Packet 4 is never delivered, leaving a gap for FEC to fill.
    if (k != 4) push_received_packet(peers_, "a", static_cast<std::uint16_t>(k), packets[k]);
  }
  for (int k = 0; k < 4; ++k) (void)mix();
  EXPECT_GT(peak(mix()), 0.1f);                 // 4, repaired from 5's FEC
  EXPECT_EQ(peers_.at("a").jitter.size(), 3u);  // 5, 6 and 7 are all still there
  EXPECT_GT(peak(mix()), 0.1f);                 // 5 plays
}

TEST(SyncPlaybackPeers, HearsTheFirst15StreamsAndRestartsAStreamGivenToAnotherSpeaker) {
  PlaybackPeers peers;
  ParticipantMap participants;
  // Sixteen streams, m10 to m25, one more than the mixer keeps.
  for (int i = 0; i < 16; ++i) participants.emplace("m" + std::to_string(10 + i), "user");
  ASSERT_TRUE(sync_playback_peers(peers, participants));
  EXPECT_EQ(peers.size(), 15u);
  EXPECT_FALSE(peers.contains("m25"));

  auto packets = tone_packets(3, 0.3f);
  for (int k = 0; k < 3; ++k) {
    push_received_packet(peers, "m10", static_cast<std::uint16_t>(k),
                         packets[static_cast<std::size_t>(k)]);
  }
  push_received_packet(peers, "m25", 0, packets[0]);  // no peer: dropped
  // A gain other than the default, so its reset by the restart shows.
  peers.at("m10").gain = 0.5f;
  // Giving m10 to another user restarts it with an empty buffer and gain 1.0, and removing m11
  // frees the slot m25 takes.
  participants["m10"] = "someone else";
  participants.erase("m11");
  ASSERT_TRUE(sync_playback_peers(peers, participants));
  EXPECT_FALSE(peers.contains("m11"));
  EXPECT_TRUE(peers.contains("m25"));  // now among the first 15
  EXPECT_EQ(peers.at("m10").user_id, "someone else");
  EXPECT_EQ(peers.at("m10").jitter.size(), 0u);
  EXPECT_EQ(peers.at("m10").gain, 1.0f);
}

// One sender's undecodable packets cost only that sender's sound: the call goes on and the other
// speaker is heard exactly as if alone.
TEST(MixPlaybackFrame, AnUndecodableStreamIsConcealedAndTheOthersPassUnchanged) {
  const auto tone = tone_packets(10, 0.3f);
  // TOC code 3 with a frame count of 0: no Opus decoder accepts it.
  const std::vector<Payload> garbage(10, Payload{0x03, 0x00});

  PlaybackPeers both;
  PlaybackPeers alone;
  ASSERT_TRUE(sync_playback_peers(both, {{"a", "mallory"}, {"b", "bob"}}));
  ASSERT_TRUE(sync_playback_peers(alone, {{"b", "bob"}}));
  // Both maps get the same sequence numbers, so `alone` and the b stream in `both` decode
  // identical frames in step.
  for (std::uint16_t k = 0; k < 10; ++k) {
    push_received_packet(both, "a", k, garbage[k]);
    push_received_packet(both, "b", k, tone[k]);
    push_received_packet(alone, "b", k, tone[k]);
  }
  for (int k = 0; k < 8; ++k) {
    Frame mixed;
    Frame reference;
    mix_playback_frame(both, {}, mixed);
    mix_playback_frame(alone, {}, reference);
    for (std::size_t i = 0; i < kVoiceFrame; ++i) ASSERT_NEAR(mixed[i], reference[i], 1e-6f);
  }
  // The failing stream stays a peer; it is silenced, not removed.
  EXPECT_TRUE(both.contains("a"));
}

}  // namespace
}  // namespace qm::audio
