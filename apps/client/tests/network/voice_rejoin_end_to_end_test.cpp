#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>

#include "voice_end_to_end_fixture.h"

namespace qm::client::network {
namespace {

using namespace std::chrono_literals;
using platform::audio::ConfigRange;
using platform::audio::SampleFormat;
using testing::OfferLog;
using testing::SoundCard;
using testing::VoiceEndToEndTest;
using testing::within;

constexpr int kRejoins = 4;

// How often the worker showed a failed room: its text, or a retry.
std::size_t voice_failures(const testing::Recorder& ui) {
  std::size_t failures = 0;
  for (const auto& line : ui.lines()) {
    if (line.starts_with("status: Голос:") || line.starts_with("voice_retry")) ++failures;
  }
  return failures;
}

// The voice lines the worker showed, for a failure's message.
std::string voice_lines(const testing::Recorder& ui) {
  std::string shown;
  for (const auto& line : ui.lines()) {
    if (line.find("Голос") != std::string::npos || line.starts_with("voice_")) {
      shown += line + "\n";
    }
  }
  return shown;
}

// Bob leaves and joins again at once, while Alice stays: each new room comes up, hears Alice and
// is heard, without a retry, however late his earlier feed goes away in the media server.
TEST_F(VoiceEndToEndTest, QuickRejoinsWhileAnotherStaysComeUpWithoutARetry) {
  SoundCard card_a(440.0, ConfigRange{48000, 48000, 1, SampleFormat::f32});
  SoundCard card_b(660.0, ConfigRange{48000, 48000, 1, SampleFormat::f32});
  auto alice = connect("Алиса", card_a);
  auto bob = connect("Боб", card_b);
  ASSERT_TRUE(testing::share_voice_channel(*alice, {bob.get()}));

  alice->send(ToggleVoice{});
  alice->ui().wait_for("voice_connected");
  for (int round = 1; round <= kRejoins; ++round) {
    bob->send(ToggleVoice{});
    ASSERT_TRUE(bob->ui().wait_for("voice_connected", static_cast<std::size_t>(round)));
    EXPECT_TRUE(within(5s, [&] { return card_b.mostly_hears(440.0); }))
        << "round " << round << ": Боб слышит " << card_b.heard();
    EXPECT_TRUE(within(5s, [&] { return card_a.mostly_hears(660.0); }))
        << "round " << round << ": Алиса слышит " << card_a.heard();
    bob->send(ToggleVoice{});
    ASSERT_TRUE(bob->ui().wait_for("voice_left", static_cast<std::size_t>(round)));
  }
  EXPECT_EQ(voice_failures(bob->ui()), 0U) << voice_lines(bob->ui());
  EXPECT_EQ(voice_failures(alice->ui()), 0U) << voice_lines(alice->ui());
  alice->shut_down();
  bob->shut_down();
}

// Carol's room learns who publishes when it joins, and subscribes to them only after its own
// publisher is up: Bob leaves in between. The media server refuses a subscription that names a
// feed it no longer has, yet Carol's room comes up without Bob and without a retry.
TEST_F(VoiceEndToEndTest, APublisherThatLeavesWhileAnotherJoinsCostsTheJoinNothing) {
  SoundCard card_a(440.0, ConfigRange{48000, 48000, 1, SampleFormat::f32});
  SoundCard card_b(660.0, ConfigRange{48000, 48000, 1, SampleFormat::f32});
  SoundCard card_c(880.0, ConfigRange{48000, 48000, 1, SampleFormat::f32});
  OfferLog carol_connections;
  auto alice = connect("Алиса", card_a);
  auto bob = connect("Боб", card_b);
  auto carol = connect("Карина", card_c, &carol_connections);
  ASSERT_TRUE(testing::share_voice_channel(*alice, {bob.get(), carol.get()}));
  alice->send(ToggleVoice{});
  bob->send(ToggleVoice{});
  alice->ui().wait_for("voice_connected");
  bob->ui().wait_for("voice_connected");
  ASSERT_TRUE(within(5s, [&] { return card_b.mostly_hears(440.0); }));

  carol_connections.on_answer([&] {
    bob->send(ToggleVoice{});
    bob->ui().wait_for("voice_left");
  });
  carol->send(ToggleVoice{});
  ASSERT_TRUE(carol->ui().wait_for("voice_connected"));
  EXPECT_TRUE(within(5s, [&] { return card_c.mostly_hears(440.0); }))
      << "Карина слышит " << card_c.heard();
  EXPECT_TRUE(within(5s, [&] { return card_a.mostly_hears(880.0); }))
      << "Алиса слышит " << card_a.heard();
  EXPECT_EQ(voice_failures(carol->ui()), 0U) << voice_lines(carol->ui());
  EXPECT_EQ(voice_failures(alice->ui()), 0U) << voice_lines(alice->ui());
  alice->shut_down();
  bob->shut_down();
  carol->shut_down();
}

}  // namespace
}  // namespace qm::client::network
