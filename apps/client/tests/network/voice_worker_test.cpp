/*
 * Drives the network worker's voice handling end to end: a WorkerClient logs in to a DevServer,
 * sends commands, and the test watches the lines the worker sends to its UI. StubVoiceRooms stands
 * in for every room, so each test decides when an attempt succeeds, fails or throws and which
 * events a live room reports, then counts attempts, close requests and configure messages. Retry
 * waits run on the fixture's manual clock, so a test first waits for the worker to park a sleeper
 * on it and then advances it by exact amounts to check each delay.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/error.hpp>
#include <memory>
#include <string>

#include "client/src/network/worker.h"
#include "test_support.h"
#include "voice_stub.h"

namespace qm::client::network {
namespace {

using namespace std::chrono_literals;
using testing::DevServer;
using testing::StubVoiceRooms;
using testing::WorkerClient;
using voice::VoiceError;

// Status line shown after each login; connect waits for it, and a second showing marks a re-login.
constexpr char kLoggedIn[] =
    "status: Подключение защищено. Можно создавать каналы и приглашать друзей.";

// A refused connection, one of the failures the worker retries.
VoiceError network_error() {
  return VoiceError::network(http::Failure{boost::asio::error::connection_refused, 0});
}

// Expected status for a failed attempt, built from the same description the worker uses, so the
// test does not fix the error wording.
std::string attempt_failed(const VoiceError& error) {
  return "status: Не удалось подключить голос: " + voice::describe_voice_error(error);
}

// Where in the lines `line` first stands; the end when it never does.
std::ptrdiff_t position(const std::vector<std::string>& lines, const std::string& line) {
  // Returns lines.size() when the line is absent, so an EXPECT_LT against a line that was never
  // shown fails.
  return std::find(lines.begin(), lines.end(), line) - lines.begin();
}

class VoiceWorkerTest : public ::testing::Test {
 protected:
  // Logged in, and in a channel of its own unless told otherwise.
  std::unique_ptr<WorkerClient> connect(bool with_channel = true) {
    // The stub's environment replaces the real voice task. hidden_ is the flag the events test
    // raises to check that levels are not shown while it is set.
    auto client = std::make_unique<WorkerClient>(runtime_, clock_, server_.origin(), "Алиса",
                                                 rooms_.environment(), hidden_);
    client->ui().wait_for(kLoggedIn);
    if (with_channel) {
      client->send(CreateChannel{"Общий"});
      // Only the wait matters here; callers fetch the id again where they need it.
      static_cast<void>(current_channel(*client, "Общий"));
    }
    return client;
  }

  // The id of the channel named `name`, once a snapshot shows it as the current channel.
  static std::string current_channel(WorkerClient& client, const std::string& name) {
    const auto snapshot = client.ui().wait_for_snapshot([&](const WorkspaceSnapshot& s) {
      return s.current_channel && s.current_channel->name == name;
    });
    // An empty id when the wait times out.
    return snapshot ? snapshot->current_channel->id : std::string();
  }

  // Presses voice and lets attempt number `attempt` come up.
  void go_live(WorkerClient& client, std::size_t attempt = 1) {
    // Counting first lets go_live wait for the n-th voice_connected when earlier joins have
    // already shown it.
    const auto before = client.ui().count("voice_connected");
    client.send(ToggleVoice{});
    rooms_.wait_for_attempt(attempt);
    rooms_.succeed();
    client.ui().wait_for("voice_connected", before + 1);
  }

  // The rooms' fake sound devices outlive the runtime that runs the rooms.
  StubVoiceRooms rooms_;
  DevServer server_;
  runtime::ManualClock clock_;
  std::shared_ptr<std::atomic<bool>> hidden_ = std::make_shared<std::atomic<bool>>(false);
  // Declared last, so it is destroyed first, before the server and the fake devices in rooms_.
  runtime::Runtime runtime_ = runtime::Runtime::create().value();
};

TEST_F(VoiceWorkerTest, VoiceWithoutAChannelAsksForOneAndStartsNothing) {
  auto alice = connect(false);
  alice->send(ToggleVoice{});
  alice->ui().wait_for("status: Сначала выбери или создай канал");
  alice->ui().wait_for("clear_busy");
  alice->shut_down();
  // Checked after shut_down, so any late attempt would already have been counted.
  EXPECT_EQ(rooms_.attempts(), 0U);
  EXPECT_EQ(alice->ui().count("voice_join_requested"), 0U);
}

TEST_F(VoiceWorkerTest, TheRoomGetsTheChannelAndTheVolumesAndIsLeftOnThePress) {
  auto alice = connect();
  // Volume 40 for qm_bob and a microphone volume of 1500.
  alice->publish_volumes(VolumeSettings{{{"qm_bob", 40}}, 1500});
  alice->ui().wait_for("roster_volumes");

  alice->send(ToggleVoice{});
  alice->ui().wait_for("voice_join_requested");
  const auto handed = rooms_.wait_for_attempt(1);
  alice->ui().wait_for("voice_connecting");
  EXPECT_EQ(handed.server_url, server_.origin());
  EXPECT_EQ(handed.channel_id, current_channel(*alice, "Общий"));
  // No device was chosen, so none is handed and the room uses the fake defaults.
  EXPECT_FALSE(handed.input_device);
  EXPECT_EQ(handed.microphone_volume, 1500);
  EXPECT_EQ(handed.user_volumes, (audio::VolumeMap{{"qm_bob", 40}}));

  rooms_.succeed();
  alice->ui().wait_for("voice_connected");
  // The gain is 1000, not 1500, because run_attempt never passes the microphone volume to the
  // engine; it changes only when the worker pushes settings to the live room below.
  EXPECT_EQ(rooms_.control()->gain(), 1000);
  EXPECT_EQ(rooms_.room_volumes(), (audio::VolumeMap{{"qm_bob", 40}}));

  // New volumes reach the live room.
  alice->publish_volumes(VolumeSettings{{{"qm_bob", 0}}, 300});
  alice->ui().wait_for("roster_volumes", 2);
  EXPECT_EQ(rooms_.control()->gain(), 300);
  EXPECT_EQ(rooms_.room_volumes(), (audio::VolumeMap{{"qm_bob", 0}}));

  alice->send(ToggleVoice{});
  alice->ui().wait_for("voice_left");
  // Leaving makes the room send its one close request.
  EXPECT_EQ(rooms_.close_requests(), 1U);
  alice->shut_down();
  EXPECT_EQ(rooms_.attempts(), 1U);
}

TEST_F(VoiceWorkerTest, APressCancelsAnAttemptUnderWayAndARetryThatWaits) {
  auto alice = connect();
  alice->send(ToggleVoice{});
  rooms_.wait_for_attempt(1);
  // The second press comes while attempt 1 is still parked on its oneshot, so the worker has to
  // abort it; wait_until_ended then sees the EndedMark.
  alice->send(ToggleVoice{});
  alice->ui().wait_for("voice_left");
  rooms_.wait_until_ended(1);

  alice->send(ToggleVoice{});
  rooms_.wait_for_attempt(2);
  rooms_.fail(network_error());
  // The retry line carries the 2 s delay.
  alice->ui().wait_for("voice_retry 2");
  // A press during the retry wait cancels it.
  alice->send(ToggleVoice{});
  alice->ui().wait_for("voice_left", 2);

  // The cancelled retry never fires: the next press is a fresh join, not a cancel.
  clock_.advance(10s);
  alice->send(ToggleVoice{});
  alice->ui().wait_for("voice_join_requested", 3);
  rooms_.wait_for_attempt(3);
  EXPECT_EQ(alice->ui().count("voice_left"), 2U);
  alice->shut_down();
  EXPECT_EQ(rooms_.attempts(), 3U);
}

TEST_F(VoiceWorkerTest, AFailedAttemptIsRetriedOnlyWhenTheErrorIsWorthIt) {
  struct Case {
    const char* name;
    std::optional<VoiceError> error;  // none: the task throws
    const char* after;
  };
  // Access, version and codec errors end voice; network, time-out and audio-device errors and a
  // thrown task schedule the first retry.
  const Case cases[] = {
      {"access denied", VoiceError::access_denied(), "voice_off"},
      {"old version", VoiceError::old_version_participants(), "voice_off"},
      {"codec", VoiceError::opus("opus_encoder_create", -3), "voice_off"},
      {"network", network_error(), "voice_retry 2"},
      {"time-out", VoiceError::timeout(), "voice_retry 2"},
      {"audio device", VoiceError::audio_device("нет устройства"), "voice_retry 2"},
      {"task broke off", std::nullopt, "voice_retry 2"},
  };
  auto alice = connect();
  std::size_t attempt = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto shown = alice->ui().count(c.after);
    alice->send(ToggleVoice{});
    rooms_.wait_for_attempt(++attempt);
    if (c.error) {
      rooms_.fail(*c.error);
      alice->ui().wait_for(attempt_failed(*c.error));
    } else {
      rooms_.throw_instead();
      // A thrown task is reported as a server error carrying the worker's own text.
      alice->ui().wait_for(attempt_failed(VoiceError::server("Подключение голоса прервано")));
    }
    alice->ui().wait_for(c.after, shown + 1);
    // Back to off for the next case.
    if (std::string(c.after) != "voice_off") {
      alice->send(ToggleVoice{});
      // Only retried cases need a press to leave, and the first three cases end in voice_off, so
      // attempt 4 waits for the first voice_left, attempt 5 for the second, and so on.
      alice->ui().wait_for("voice_left", attempt - 3);
    }
  }
  alice->shut_down();
  EXPECT_EQ(rooms_.attempts(), attempt);
}

TEST_F(VoiceWorkerTest, NetworkFailuresAreRetriedAfterTwoAndFourSecondsThenVoiceEnds) {
  auto alice = connect();
  alice->send(ToggleVoice{});
  rooms_.wait_for_attempt(1);
  rooms_.fail(network_error());
  alice->ui().wait_for("voice_retry 2");
  // Waiting for the sleeper keeps the advance from running before the retry timer is parked, which
  // would let the timer miss the clock's move.
  clock_.wait_for_sleepers(1);
  clock_.advance(1s);
  // One second short of the 2 s delay, there is still no second attempt.
  EXPECT_EQ(rooms_.attempts(), 1U);
  clock_.advance(1s);
  rooms_.wait_for_attempt(2);
  rooms_.fail(network_error());
  alice->ui().wait_for("voice_retry 4");
  clock_.wait_for_sleepers(1);
  // Three seconds into the 4 s wait, still nothing.
  clock_.advance(3s);
  EXPECT_EQ(rooms_.attempts(), 2U);
  clock_.advance(1s);
  rooms_.wait_for_attempt(3);
  rooms_.fail(network_error());
  // The third failure ends voice instead of waiting again.
  alice->ui().wait_for("voice_off");
  // A full minute on the clock shows that no fourth attempt was scheduled.
  clock_.advance(60s);
  alice->shut_down();
  EXPECT_EQ(rooms_.attempts(), 3U);
}

TEST_F(VoiceWorkerTest, TheLiveRoomsEventsReachTheWindowAndItsEndBringsARetry) {
  auto alice = connect();
  go_live(*alice);

  // A level sent while hidden must not show; the check below finds no "level 50", since levels
  // appear scaled by 100.
  hidden_->store(true);
  rooms_.send_event(voice::event::Level{0.5f});
  // Reconnecting{true} shows as an interrupted link and Reconnecting{false} later as a restored
  // one.
  rooms_.send_event(voice::event::Reconnecting{true});
  alice->ui().wait_for("link interrupted");
  hidden_->store(false);
  rooms_.send_event(voice::event::Connected{});
  rooms_.send_event(voice::event::Level{0.25f});
  alice->ui().wait_for("level 25");
  EXPECT_EQ(alice->ui().count("level 50"), 0U);

  rooms_.send_event(voice::event::Reconnecting{false});
  alice->ui().wait_for("link restored");

  // A failure leaves the room and tries again.
  rooms_.send_event(voice::event::Failed{VoiceError::web_rtc("ICE failed")});
  alice->ui().wait_for("status: Голос: " +
                       voice::describe_voice_error(VoiceError::web_rtc("ICE failed")));
  alice->ui().wait_for("voice_retry 2");
  EXPECT_EQ(rooms_.close_requests(), 1U);
  clock_.wait_for_sleepers(1);
  clock_.advance(2s);
  rooms_.wait_for_attempt(2);
  rooms_.succeed();
  alice->ui().wait_for("voice_connected", 2);

  // The room ending on its own counts from a fresh start: the first retry comes after 2 s again.
  rooms_.end_events();
  alice->ui().wait_for("voice_retry 2", 2);
  clock_.wait_for_sleepers(1);
  clock_.advance(2s);
  rooms_.wait_for_attempt(3);

  // A refused room is not tried again.
  rooms_.succeed();
  alice->ui().wait_for("voice_connected", 3);
  // access_denied from a live room ends voice without a retry, the same as for a failed attempt.
  rooms_.send_event(voice::event::Failed{VoiceError::access_denied()});
  alice->ui().wait_for("voice_off");
  alice->shut_down();
  EXPECT_EQ(rooms_.attempts(), 3U);
}

TEST_F(VoiceWorkerTest, MuteAndSoundActOnlyOnALiveRoomAndAnUnconfirmedUnmuteStaysMuted) {
  auto alice = connect();
  // Pressed before any room exists: neither change is shown or sent.
  alice->send(ToggleMute{});
  alice->send(ToggleSound{});
  go_live(*alice);
  EXPECT_EQ(alice->ui().count("microphone_muted on"), 0U);
  EXPECT_EQ(alice->ui().count("sound_off on"), 0U);
  EXPECT_TRUE(rooms_.mute_requests().empty());

  alice->send(ToggleMute{});
  // This press sends the first configure message, recorded as true.
  alice->ui().wait_for("microphone_muted on");
  // The worker runs one thing at a time: once sound-off shows, the mute has been answered.
  alice->send(ToggleSound{});
  alice->ui().wait_for("sound_off on");
  EXPECT_TRUE(rooms_.control()->muted());
  EXPECT_TRUE(rooms_.control()->sound_off());

  // From here on the loopback server answers configure messages with 500.
  rooms_.refuse_mute(true);
  alice->send(ToggleMute{});
  // The UI first shows the unmute, then marks the microphone muted again and reports the refusal;
  // the engine stays muted throughout.
  alice->ui().wait_for("microphone_muted off");
  alice->ui().wait_for("mark_microphone_muted");
  alice->ui().wait_for("status: Микрофон выключен: сервер не подтвердил изменение. " +
                       voice::describe_voice_error(VoiceError::server("HTTP 500: отказано")));
  EXPECT_TRUE(rooms_.control()->muted());

  // The next press asks to unmute again.
  rooms_.refuse_mute(false);
  alice->send(ToggleMute{});
  alice->ui().wait_for("microphone_muted off", 2);
  alice->send(ToggleSound{});
  alice->ui().wait_for("sound_off off");
  // Three configure messages: the accepted mute, the refused unmute and the accepted unmute. The
  // sound presses send none.
  EXPECT_EQ(rooms_.mute_requests(), (std::vector<bool>{true, false, false}));
  EXPECT_FALSE(rooms_.control()->muted());
  EXPECT_FALSE(rooms_.control()->sound_off());

  // A new join starts unmuted with the sound on.
  alice->send(ToggleMute{});
  alice->ui().wait_for("microphone_muted on", 2);
  // Mute was on when voice was left, yet the next attempt is handed muted and sound_off both
  // false.
  alice->send(ToggleVoice{});
  alice->ui().wait_for("voice_left");
  alice->send(ToggleVoice{});
  const auto handed = rooms_.wait_for_attempt(2);
  EXPECT_FALSE(handed.muted);
  EXPECT_FALSE(handed.sound_off);
  alice->shut_down();
}

TEST_F(VoiceWorkerTest, NewDevicesReconnectALiveRoomAtOnceAndTheSameOnesDoNothing) {
  auto alice = connect();
  go_live(*alice);
  // Applying the devices already in use (none chosen) must not reconnect; only the second request
  // changes the input.
  alice->send(ApplyAudioDevices{std::nullopt, std::nullopt});
  alice->send(ApplyAudioDevices{StubVoiceRooms::kSecondMicrophone, std::nullopt});
  alice->ui().wait_for("devices_applied");
  // Attempt 2 comes without any clock advance, so a device change reconnects at once. The single
  // devices_applied shows that the unchanged request produced no line.
  const auto handed = rooms_.wait_for_attempt(2);
  EXPECT_EQ(handed.input_device, StubVoiceRooms::kSecondMicrophone);
  EXPECT_FALSE(handed.output_device);
  EXPECT_EQ(handed.channel_id, current_channel(*alice, "Общий"));
  rooms_.succeed();
  alice->ui().wait_for("voice_connected", 2);
  EXPECT_EQ(alice->ui().count("devices_applied"), 1U);
  // The one close request comes from leaving the old room.
  EXPECT_EQ(rooms_.close_requests(), 1U);

  // Shutting down leaves the room before logging out.
  alice->shut_down();
  EXPECT_EQ(rooms_.close_requests(), 2U);
}

TEST_F(VoiceWorkerTest, VoiceEndsWhenItsChannelStopsBeingTheCurrentOne) {
  auto alice = connect();
  const std::string first = current_channel(*alice, "Общий");
  go_live(*alice);

  // A created channel becomes the current one.
  alice->send(CreateChannel{"Второй"});
  // A newly created channel taking over as current ends voice with voice_off_shown.
  alice->ui().wait_for("voice_off_shown");
  EXPECT_EQ(rooms_.close_requests(), 1U);
  const std::string second = current_channel(*alice, "Второй");
  ASSERT_NE(second, first);

  go_live(*alice, 2);
  alice->send(SelectChannel{first});
  // Selecting another channel ends voice with voice_stopped instead.
  alice->ui().wait_for("voice_stopped");
  EXPECT_EQ(rooms_.close_requests(), 2U);

  // A reload without the channel: it was deleted.
  go_live(*alice, 3);
  alice->send(DeleteChannel{first});
  alice->ui().wait_for("voice_off_shown", 2);
  EXPECT_EQ(rooms_.close_requests(), 3U);

  go_live(*alice, 4);
  // A nickname change logs in again (the second kLoggedIn) and closes the room on the way.
  alice->send(ChangeNickname{"Алиса2"});
  alice->ui().wait_for(kLoggedIn, 2);
  EXPECT_EQ(rooms_.close_requests(), 4U);
  alice->shut_down();
  EXPECT_EQ(rooms_.attempts(), 4U);
}

TEST_F(VoiceWorkerTest, AnAttemptWaitsForTheCommandsAlreadyQueued) {
  auto alice = connect();
  // Queued while the worker is still inside the join request.
  alice->ui().on_line("voice_join_requested", [&] { alice->send(CreateInvite{5}); });
  alice->send(ToggleVoice{});
  alice->ui().wait_for("voice_connecting");
  const auto lines = alice->ui().lines();
  // The invite's status must come before voice_connecting: the attempt starts only after commands
  // that were already queued.
  EXPECT_LT(position(lines, "status: Приглашение создано. Скопируй ссылку и отправь другу."),
            position(lines, "voice_connecting"));
  alice->shut_down();
}

}  // namespace
}  // namespace qm::client::network
