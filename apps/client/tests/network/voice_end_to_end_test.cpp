/*
 * Checks that two whole workers in one voice channel hear each other end to end through the server
 * and Janus. Each sound card says its own tone, so the strongest frequency at a speaker tells
 * whose voice arrived. After hearing, the test checks the roster on the server and in both
 * snapshots, then mute, unmute and leave, each measured as a level change at Alice's speaker.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "voice_end_to_end_fixture.h"

namespace qm::client::network {
namespace {

using namespace std::chrono_literals;
using platform::audio::ConfigRange;
using platform::audio::SampleFormat;
using testing::member_ids;
using testing::SoundCard;
using testing::VoiceEndToEndTest;
using testing::within;

TEST_F(VoiceEndToEndTest, TwoClientsInOneChannelHearEachOtherAndMuteReachesTheOther) {
  // The two cards differ in rate, channels and sample format, so the media path has to convert
  // both ways.
  SoundCard card_a(440.0, ConfigRange{44100, 44100, 2, SampleFormat::i16});
  SoundCard card_b(660.0, ConfigRange{48000, 48000, 1, SampleFormat::f32});
  auto alice = connect("Алиса", card_a);
  auto bob = connect("Боб", card_b);

  ASSERT_TRUE(testing::share_voice_channel(*alice, {bob.get()}));

  // Both press voice before either waits, so they may join in either order; the roster comparisons
  // sort ids for that.
  alice->send(ToggleVoice{});
  bob->send(ToggleVoice{});
  alice->ui().wait_for("voice_connected");
  bob->ui().wait_for("voice_connected");

  EXPECT_TRUE(within(10s, [&] { return card_a.mostly_hears(660.0); }))
      << "Алиса слышит " << card_a.heard();
  EXPECT_TRUE(within(10s, [&] { return card_b.mostly_hears(440.0); }))
      << "Боб слышит " << card_b.heard();

  // Both are in the room as the server lists it, and in each one's reloaded snapshot.
  const auto channel = alice->ui().last_snapshot()->current_channel;
  ASSERT_TRUE(channel);
  std::vector<std::string> both{alice->identity().account_id(), bob->identity().account_id()};
  std::sort(both.begin(), both.end());
  EXPECT_EQ(member_ids(testing::voice_roster(runtime_, server_.origin(), alice->shared_identity(),
                                             "Алиса", channel->id)),
            both);
  for (auto* client : {alice.get(), bob.get()}) {
    EXPECT_TRUE(client->ui().wait_for_snapshot([&](const WorkspaceSnapshot& snapshot) {
      return member_ids(snapshot.voice_members) == both;
    }));
  }

  // Muted, Bob's tone falls at least 30 dB at Alice's; unmuted, it comes back.
  const double loud = card_a.level();
  bob->send(ToggleMute{});
  bob->ui().wait_for("microphone_muted on");
  // 31.6 is 30 dB as an amplitude ratio: a loud level of 0.1 must drop below about 0.0032.
  EXPECT_TRUE(within(5s, [&] { return card_a.level() < loud / 31.6; }))
      << loud << " -> " << card_a.level();
  bob->send(ToggleMute{});
  bob->ui().wait_for("microphone_muted off");
  // Back above half the earlier level, that is within 6 dB of it.
  EXPECT_TRUE(within(5s, [&] { return card_a.level() > loud / 2.0; }))
      << loud << " -> " << card_a.level();
  EXPECT_EQ(bob->ui().count("mark_microphone_muted"), 0U);

  // Leaving gives the room back: the other one stops hearing the tone.
  bob->send(ToggleVoice{});
  bob->ui().wait_for("voice_left");
  // After Bob leaves, the RMS at Alice's speaker must fall below 0.01 within 10 s.
  EXPECT_TRUE(within(10s, [&] { return card_a.level() < 0.01; })) << card_a.level();
  alice->shut_down();
  bob->shut_down();
}

}  // namespace
}  // namespace qm::client::network
