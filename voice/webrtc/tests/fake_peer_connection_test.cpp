/*
 * Checks the fake on its own, without a runtime: answering and gathering on one connection, then
 * how local and remote tracks and the state watch behave across a double close.
 */
#include "voice/webrtc/testing/fake_peer_connection.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <vector>

namespace qm::voice::webrtc::testing {
namespace {

// The fake never parks its operations, so one poll of a plain io_context runs each to the end.
template <class T>
T run_now(boost::asio::awaitable<T> work) {
  boost::asio::io_context io;
  auto done = boost::asio::co_spawn(io, std::move(work), boost::asio::use_future);
  // run() returns once the coroutine has ended, since nothing else is queued; get() then rethrows
  // anything it threw.
  io.run();
  return done.get();
}

TEST(FakePeerConnection, AnswersOnlyAfterARemoteOfferAndGathersWhenTold) {
  FakePeerConnection connection;
  // Fails because no remote offer has been applied yet, though the call is still logged.
  EXPECT_FALSE(run_now(connection.create_answer()));

  ASSERT_TRUE(run_now(connection.set_remote_description(SdpType::offer, "v=0\r\nremote\r\n")));
  auto answer = run_now(connection.create_answer());
  ASSERT_TRUE(answer);
  auto gathered = connection.gathering_complete();
  ASSERT_TRUE(run_now(connection.set_local_description(SdpType::answer, *answer)));
  // Gathering has not ended, so the receiver made before set_local_description holds no value yet.
  EXPECT_FALSE(gathered.receive_event().poll());
  connection.complete_gathering();

  EXPECT_TRUE(gathered.receive_event().poll());
  // Asked for after gathering ended, a new receiver is already completed.
  EXPECT_TRUE(connection.gathering_complete().receive_event().poll()) << "complete: at once";
  EXPECT_EQ(connection.local_description(),
            *answer + "a=candidate:1 1 UDP 2015363327 127.0.0.2 40000 typ host\r\n");
  EXPECT_EQ(connection.calls(), (std::vector<std::string>{"create_answer", "set_remote offer",
                                                          "create_answer", "set_local answer"}));
}

TEST(FakePeerConnection, TracksAndStateEndWithClose) {
  FakePeerConnection connection;
  std::vector<RemoteTrack> tracks;
  connection.set_remote_track_handler(
      [&](RemoteTrack track) { tracks.push_back(std::move(track)); });
  auto local = connection.add_local_audio_track();
  ASSERT_TRUE(local);
  const std::vector<std::uint8_t> packet{1, 2, 3};
  ASSERT_TRUE((*local)->write_sample(7, packet));
  const auto track = connection.add_remote_track("audio", "audio/opus", "1");
  ASSERT_TRUE(connection.push_packet(track, {42, 960, {9}}));
  auto state = connection.connection_state();
  connection.set_state(ConnectionState::connected);
  EXPECT_EQ(state.read(), ConnectionState::connected);

  // The second close only raises close_count to 2; the teardown runs once.
  run_now(connection.close());
  run_now(connection.close());

  ASSERT_EQ(tracks.size(), 1U);
  EXPECT_EQ(tracks[0].mid, "1");
  // The packet pushed before close is still queued; after it the ended track yields nothing.
  EXPECT_EQ(tracks[0].packets.try_receive()->sequence_number, 42);
  EXPECT_FALSE(tracks[0].packets.try_receive()) << "ended";
  // Close released the track's sender, so pushes now fail.
  EXPECT_FALSE(connection.push_packet(track, {43, 1920, {9}}));
  EXPECT_EQ(state.read(), ConnectionState::closed);
  EXPECT_TRUE(state.is_closed());
  EXPECT_EQ(connection.close_count(), 2);
  ASSERT_EQ(connection.written_samples().size(), 1U);
  EXPECT_EQ(connection.written_samples()[0].frame, 7U);
}

}  // namespace
}  // namespace qm::voice::webrtc::testing
