/*
 * Tests how remote tracks reach the shared packet queue. TrackReaders accepts only Opus audio, in
 * any letter case, with a mid of at most 32 bytes. It reads at most kMaxTrackReaders tracks and
 * stops reading once its RemoteTracks holder is replaced. Packets wait in their track queue until
 * read_arrived; oversized payloads are dropped and unstamped packets take the clock's time at
 * read. When the shared queue is full, extra packets are lost while reading goes on, and a closed
 * queue ends the reader.
 */
#include "voice/individual/peer_events.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/clock.h"
#include "voice/webrtc/testing/fake_peer_connection.h"

namespace qm::voice {
namespace {

using webrtc::RemoteTrack;
using webrtc::RtpPacket;

// Keeps the sender of every track it makes, so each track queue stays open; replacing a sender
// closes that queue.
class PeerEventsTest : public ::testing::Test {
 protected:
  // A track whose packets the test sends.
  RemoteTrack track(std::string kind, std::string mime, std::optional<std::string> mid,
                    std::size_t capacity = webrtc::kRemoteTrackQueuePackets) {
    auto packets = runtime::make_bounded_queue<RtpPacket>(capacity);
    track_senders_.push_back(std::move(packets.sender));
    return RemoteTrack{std::move(kind), std::move(mime), std::move(mid),
                       std::move(packets.receiver)};
  }

  // Non-blocking: returns nullopt as soon as the shared queue is empty.
  std::optional<RemotePacket> next_packet() {
    auto packet = queue_.receiver.try_receive();
    if (!packet) return std::nullopt;
    return std::move(*packet);
  }

  runtime::ManualClock clock_;
  runtime::BoundedQueue<RemotePacket> queue_ =
      runtime::make_bounded_queue<RemotePacket>(kRemotePacketQueue);
  std::vector<runtime::QueueSender<RtpPacket>> track_senders_;
};

TEST_F(PeerEventsTest, OnlyOpusAudioWithAShortMidIsReadAndAtMost32Tracks) {
  auto readers = std::make_shared<TrackReaders>(clock_);
  RemoteTracks holder(readers);
  // Each of the next four is rejected in turn: video, non-Opus audio, a track without a mid, and a
  // 33-byte mid.
  readers->on_remote_track(track("video", "video/VP8", "0"), queue_.sender);
  readers->on_remote_track(track("audio", "audio/PCMU", "1"), queue_.sender);
  readers->on_remote_track(track("audio", "audio/opus", std::nullopt), queue_.sender);
  readers->on_remote_track(track("audio", "audio/opus", std::string(33, 'm')), queue_.sender);
  EXPECT_EQ(readers->running(), 0U);

  // An upper-case MIME type and a 32-byte mid are accepted; with the 32 tracks after it, 33 are
  // offered, one over the limit.
  readers->on_remote_track(track("audio", "AUDIO/OPUS", std::string(32, 'm')), queue_.sender);
  for (int i = 1; i < 33; ++i) {
    readers->on_remote_track(track("audio", "audio/OPUS", std::to_string(i)), queue_.sender);
  }
  EXPECT_EQ(readers->running(), kMaxTrackReaders) << "the 33rd track is not read";

  // The first track ends: the next read notices and makes room for a new one.
  track_senders_.at(4) = runtime::make_bounded_queue<RtpPacket>(1).sender;
  readers->read_arrived();
  EXPECT_EQ(readers->running(), kMaxTrackReaders - 1);
  readers->on_remote_track(track("audio", "audio/opus", "late"), queue_.sender);
  EXPECT_EQ(readers->running(), kMaxTrackReaders);

  // Replacing the holder releases every reader, and later tracks are ignored.
  holder = RemoteTracks(nullptr);
  EXPECT_EQ(readers->running(), 0U) << "closing lets every track go";
  readers->on_remote_track(track("audio", "audio/opus", "after"), queue_.sender);
  EXPECT_EQ(readers->running(), 0U) << "and reads no more";
}

TEST_F(PeerEventsTest, PacketsWaitInTheirTrackUntilReadAndKeepTheTimeTheyCame) {
  // Starts at a nonzero time so that the read-time stamp and the earlier came stamp differ.
  clock_.advance(std::chrono::seconds(5));
  webrtc::testing::FakePeerConnection subscriber;
  auto forwarded = forward_peer_events(subscriber, clock_);
  const auto number = subscriber.add_remote_track("audio", "audio/opus", "7");
  const auto came = clock_.now() - std::chrono::milliseconds(3);
  // 1501 bytes is one byte over the 1500-byte payload that the test expects to pass.
  ASSERT_TRUE(subscriber.push_packet(number, {1, 0, std::vector<std::uint8_t>(1501, 1)}));
  ASSERT_TRUE(subscriber.push_packet(number, {2, 0, std::vector<std::uint8_t>(1500, 2)}));
  ASSERT_TRUE(subscriber.push_packet(number, {3, 0, {3}, came}));
  // Nothing is forwarded before a read is triggered.
  EXPECT_EQ(forwarded.packets.try_receive().error(), runtime::errc::queue_empty);

  // Moving 7 ms on makes the read time 10 ms after came.
  clock_.advance(std::chrono::milliseconds(7));
  forwarded.remote_tracks.readers()->read_arrived();
  auto packet = forwarded.packets.try_receive();
  ASSERT_TRUE(packet) << "the oversized payload is dropped";
  EXPECT_EQ(packet->mid, "7");
  EXPECT_EQ(packet->sequence_number, 2);
  EXPECT_EQ(packet->payload.size(), 1500U);
  EXPECT_EQ(packet->arrival, clock_.now()) << "unstamped: stamped as it is read";
  packet = forwarded.packets.try_receive();
  ASSERT_TRUE(packet);
  EXPECT_EQ(packet->arrival, came) << "stamped by the connection";
}

TEST_F(PeerEventsTest, AFullQueueLosesPacketsWhileTheTrackIsStillRead) {
  auto readers = std::make_shared<TrackReaders>(clock_);
  RemoteTracks holder(readers);
  // 100 more packets than the shared queue holds; the track queue is sized to take them all.
  constexpr std::uint16_t kSent = kRemotePacketQueue + 100;
  readers->on_remote_track(track("audio", "audio/opus", "0", kSent), queue_.sender);
  for (std::uint16_t sequence = 1; sequence <= kSent; ++sequence) {
    ASSERT_TRUE(track_senders_.back().try_send(RtpPacket{sequence, 0, {1}}));
  }
  readers->read_arrived();
  EXPECT_EQ(readers->running(), 1U);

  // Only the first kRemotePacketQueue packets arrive, in order; the last 100 were lost while the
  // track was still read.
  std::vector<std::uint16_t> received;
  while (auto packet = next_packet()) received.push_back(packet->sequence_number);
  ASSERT_EQ(received.size(), kRemotePacketQueue);
  EXPECT_EQ(received.front(), 1);
  EXPECT_EQ(received.back(), kRemotePacketQueue);

  { auto gone = std::move(queue_.receiver); }
  ASSERT_TRUE(track_senders_.back().try_send(RtpPacket{kSent + 1, 0, {1}}));
  readers->read_arrived();
  EXPECT_EQ(readers->running(), 0U) << "a closed queue ends the reading";
}

}  // namespace
}  // namespace qm::voice
