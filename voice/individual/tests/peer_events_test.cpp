#include "voice/individual/peer_events.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "room_test_support.h"
#include "runtime/runtime.h"
#include "voice/webrtc/testing/fake_peer_connection.h"

namespace qm::voice {
namespace {

using webrtc::RemoteTrack;
using webrtc::RtpPacket;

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

  std::optional<RemotePacket> next_packet() {
    return testing::finish(runtime_,
                           [](runtime::QueueReceiver<RemotePacket>* queue)
                               -> boost::asio::awaitable<std::optional<RemotePacket>> {
                             co_return co_await queue->receive();
                           }(&queue_.receiver));
  }

  runtime::ManualClock clock_;
  runtime::Runtime runtime_ = runtime::Runtime::create().value();
  runtime::BoundedQueue<RemotePacket> queue_ =
      runtime::make_bounded_queue<RemotePacket>(kRemotePacketQueue);
  std::vector<runtime::QueueSender<RtpPacket>> track_senders_;
};

TEST_F(PeerEventsTest, ReadersStartOnlyForOpusAudioWithAShortMidAndAtMost32) {
  auto readers = std::make_shared<TrackReaders>(runtime_.handle(), clock_);
  RemoteTracks holder(readers);
  readers->on_remote_track(track("video", "video/VP8", "0"), queue_.sender);
  readers->on_remote_track(track("audio", "audio/PCMU", "1"), queue_.sender);
  readers->on_remote_track(track("audio", "audio/opus", std::nullopt), queue_.sender);
  readers->on_remote_track(track("audio", "audio/opus", std::string(33, 'm')), queue_.sender);
  EXPECT_EQ(readers->running(), 0U);

  readers->on_remote_track(track("audio", "AUDIO/OPUS", std::string(32, 'm')), queue_.sender);
  for (int i = 1; i < 33; ++i) {
    readers->on_remote_track(track("audio", "audio/OPUS", std::to_string(i)), queue_.sender);
  }
  EXPECT_EQ(readers->running(), kMaxTrackReaders) << "the 33rd track gets no reader";

  // The first track ends; its reader ends with it and makes room for a new one.
  track_senders_.at(4) = runtime::make_bounded_queue<RtpPacket>(1).sender;
  while (readers->running() == kMaxTrackReaders) std::this_thread::yield();
  readers->on_remote_track(track("audio", "audio/opus", "late"), queue_.sender);
  EXPECT_EQ(readers->running(), kMaxTrackReaders);

  holder = RemoteTracks(nullptr);
  EXPECT_EQ(readers->running(), 0U) << "closing aborts the readers";
  readers->on_remote_track(track("audio", "audio/opus", "after"), queue_.sender);
  EXPECT_EQ(readers->running(), 0U) << "and starts no more";
}

TEST_F(PeerEventsTest, OversizedPayloadsAreDroppedOnTheWayFromTheConnection) {
  clock_.advance(std::chrono::seconds(5));
  webrtc::testing::FakePeerConnection subscriber;
  auto forwarded = forward_peer_events(subscriber, runtime_.handle(), clock_);
  const auto number = subscriber.add_remote_track("audio", "audio/opus", "7");
  ASSERT_TRUE(subscriber.push_packet(number, {1, 0, std::vector<std::uint8_t>(1501, 1)}));
  ASSERT_TRUE(subscriber.push_packet(number, {2, 0, std::vector<std::uint8_t>(1500, 2)}));

  auto packet = testing::finish(runtime_,
                                [](runtime::QueueReceiver<RemotePacket>* queue)
                                    -> boost::asio::awaitable<std::optional<RemotePacket>> {
                                  co_return co_await queue->receive();
                                }(&forwarded.packets));
  ASSERT_TRUE(packet);
  EXPECT_EQ(packet->mid, "7");
  EXPECT_EQ(packet->sequence_number, 2);
  EXPECT_EQ(packet->payload.size(), 1500U);
  EXPECT_EQ(packet->arrival, clock_.now()) << "stamped as it is read";
}

TEST_F(PeerEventsTest, AFullQueueLosesPacketsWhileTheReaderGoesOn) {
  auto readers = std::make_shared<TrackReaders>(runtime_.handle(), clock_);
  RemoteTracks holder(readers);
  constexpr std::uint16_t kSent = kRemotePacketQueue + 100;
  readers->on_remote_track(track("audio", "audio/opus", "0", kSent), queue_.sender);
  for (std::uint16_t sequence = 1; sequence <= kSent; ++sequence) {
    ASSERT_TRUE(track_senders_.back().try_send(RtpPacket{sequence, 0, {1}}));
  }
  track_senders_.clear();  // the track ends after its packets
  { auto only_the_reader = std::move(queue_.sender); }
  while (readers->running() > 0) std::this_thread::yield();

  std::vector<std::uint16_t> received;
  while (auto packet = next_packet()) received.push_back(packet->sequence_number);
  ASSERT_EQ(received.size(), kRemotePacketQueue);
  EXPECT_EQ(received.front(), 1);
  EXPECT_EQ(received.back(), kRemotePacketQueue);
}

}  // namespace
}  // namespace qm::voice
