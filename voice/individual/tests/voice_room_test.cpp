/*
 * Tests a joined voice room's mute, leave and release paths against the scripted server of the
 * join fixture. A manual clock drives every time limit, so a limit fires only when a test advances
 * the clock. Each fixture test first joins through joined(). It then scripts the server's reply to
 * one request kind, either held with no answer or refused with a status. It checks the returned
 * error kind, the control's mute state, the order in which connections were closed and how many
 * audio streams are still live. The last test builds a PendingClose by itself, against a runtime
 * that is already shut down.
 */
#include "voice/individual/voice_room.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "join_fixture.h"
#include "voice/individual/voice_join.h"

namespace qm::voice {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::JoinTest;
using testing::json_reply;

class VoiceRoomTest : public JoinTest {
 protected:
  // Unwraps the joined room; a failed join records a non-fatal failure that carries the described
  // error.
  VoiceRoom joined() {
    auto room = join();
    EXPECT_TRUE(room) << describe_voice_error(room.error());
    return std::move(*room);
  }
};

TEST_F(VoiceRoomTest, UnmuteThatTheServerHoldsTimesOutMuted) {
  // The join starts muted, so the unmute below has a state to undo.
  muted_ = true;
  auto room = joined();
  // held() leaves configure unanswered, so the unmute can end only through its time limit.
  server_.then("configure", testing::held());
  ASSERT_TRUE(room.control()->muted());

  // Spawned rather than run through finish(), so the test can look at the control while the
  // request is still outstanding.
  auto unmute = runtime_.spawn([](VoiceRoom* room) -> boost::asio::awaitable<VoiceResult<void>> {
    co_return co_await set_publisher_muted(*room, false);
  }(&room));
  // Waits until two publisher configure messages have reached the server, then checks that the
  // latest one asks for audio on.
  server_.wait_for("publisher configure", 2);
  EXPECT_EQ(server_.messages().back().at("body"),
            (json{{"request", "configure"}, {"audio", true}}));
  EXPECT_FALSE(room.control()->muted()) << "capture resumes while the request is on its way";
  // Advancing by exactly kMuteLimit expires the unmute: the outcome is a timeout, and the control
  // goes back to muted.
  clock_.advance(kMuteLimit);
  ASSERT_TRUE(unmute.wait_for(20s));
  auto outcome = unmute.join_event().poll().value().value();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind(), VoiceError::Kind::timeout);
  EXPECT_TRUE(room.control()->muted());
}

TEST_F(VoiceRoomTest, RefusedMuteStaysMuted) {
  auto room = joined();
  // A 403 maps to access_denied, yet the control stays muted: the local mute holds even though the
  // server refused it.
  server_.then("configure", json_reply({{"error", "forbidden"}}, 403));
  auto muted =
      testing::finish(runtime_, [](VoiceRoom* room) -> boost::asio::awaitable<VoiceResult<void>> {
        co_return co_await set_publisher_muted(*room, true);
      }(&room));
  ASSERT_FALSE(muted);
  EXPECT_EQ(muted.error().kind(), VoiceError::Kind::access_denied);
  EXPECT_TRUE(room.control()->muted());
}

TEST_F(VoiceRoomTest, LeaveAgainstARefusedCloseStillTakesEverythingApart) {
  auto room = joined();
  // A 404 on close still gives an error, but both connections close, publisher before subscriber,
  // and no audio stream stays live.
  server_.then("close", json_reply({{"error", "gone"}}, 404));
  auto left = testing::finish(runtime_, leave_voice(std::move(room)));
  ASSERT_FALSE(left);
  EXPECT_EQ(left.error().kind(), VoiceError::Kind::access_denied);
  EXPECT_EQ(closes_->closed(), (std::vector<std::string>{"publisher", "subscriber"}));
  EXPECT_EQ(audio_.live_streams(), 0U) << "the audio has stopped";
}

TEST_F(VoiceRoomTest, LeaveWithoutACloseReplyTimesOutAfterFiveSeconds) {
  auto room = joined();
  server_.then("close", testing::held());
  auto leave = runtime_.spawn(leave_voice(std::move(room)));
  server_.wait_for("close");
  // One millisecond short of kCloseLimit the leave is still pending; the extra millisecond below
  // is what ends it with a timeout.
  clock_.advance(kCloseLimit - 1ms);
  EXPECT_FALSE(leave.is_finished());
  clock_.advance(1ms);
  ASSERT_TRUE(leave.wait_for(20s));
  auto left = leave.join_event().poll().value().value();
  ASSERT_FALSE(left);
  EXPECT_EQ(left.error().kind(), VoiceError::Kind::timeout);
  EXPECT_EQ(closes_->closed(), (std::vector<std::string>{"publisher", "subscriber"}));
}

TEST_F(VoiceRoomTest, ReleaseWithoutLeaveClosesInOrderInTheBackground) {
  // The optional lets the room be destroyed without leave_voice. The audio stops synchronously,
  // while the close runs in the background, in the same order, against the room's /close URL.
  std::optional<VoiceRoom> room(joined());
  room.reset();
  EXPECT_EQ(audio_.live_streams(), 0U) << "the audio stops at once";
  server_.wait_for("close");
  EXPECT_EQ(closes_->closed(), (std::vector<std::string>{"publisher", "subscriber"}));
  EXPECT_EQ(server_.requests().back().target,
            std::string("/v2/voice/") + testing::kTicket + "/close");
}

// The handle outlives a runtime that has already shut down. Destroying the PendingClose then
// closes nothing, and the close count stays 0.
TEST(PendingClose, ReleasedAfterTheRuntimeShutDownPostsNothing) {
  runtime::ManualClock clock;
  auto runtime = runtime::Runtime::create().value();
  auto handle = runtime.handle();
  static_cast<void>(runtime.shutdown());
  auto connection = std::make_shared<webrtc::testing::FakePeerConnection>();
  {
    PendingClose pending(RoomRuntime{handle, &clock});
    pending.add(connection);
    RoomSignaling signaling;
    signaling.base_url = "http://127.0.0.1:9";
    signaling.ticket = testing::kTicket;
    pending.set_signaling(std::move(signaling));
  }
  EXPECT_EQ(connection->close_count(), 0);
}

}  // namespace
}  // namespace qm::voice
