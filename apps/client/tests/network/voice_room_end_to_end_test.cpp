#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "voice_end_to_end_fixture.h"

namespace qm::client::network {
namespace {

using namespace std::chrono_literals;
using platform::audio::ConfigRange;
using platform::audio::SampleFormat;
using testing::member_ids;
using testing::OfferLog;
using testing::SoundCard;
using testing::VoiceEndToEndTest;
using testing::within;
using testing::WorkerClient;

// What a voice that passes at full strength brings to another's speaker: the tone's amplitude,
// halved by its swells.
constexpr double kVoice = 0.15;
// 20 and 30 dB as amplitude ratios.
constexpr double kQuieter = 10.0;
constexpr double kGone = 31.6;
// A change is measured over a short window, which has to fill with sound played after it: the
// waits are the product's limit plus this.
constexpr auto kWindow = 500ms;

// The sanitizer build runs the media path unoptimised and instrumented, several times slower,
// and on a busy machine its ticks come late enough to drop some frames: there the waits stretch
// and a voice may arrive up to 12 dB weak instead of 6, while everything else stays the same.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSlowdown = 4;
constexpr double kNear = 4.0;
#else
constexpr int kSlowdown = 1;
constexpr double kNear = 2.0;
#endif

constexpr std::chrono::milliseconds limit(std::chrono::milliseconds product_limit) {
  return product_limit * kSlowdown;
}

// Whether `card` hears every voice of `voices` near full strength (within 6 dB), and its own tone
// at least 20 dB below each.
bool hears(const SoundCard& card, std::initializer_list<double> voices, double own) {
  const double own_level = card.tone(own);
  return std::all_of(voices.begin(), voices.end(), [&](double voice) {
    const double level = card.tone(voice);
    return level >= kVoice / kNear && level <= kVoice * kNear && own_level * kQuieter <= level;
  });
}

std::string heard(const SoundCard& card) {
  std::ostringstream out;
  for (const double frequency : {440.0, 660.0, 880.0}) {
    out << frequency << " Hz: " << card.tone(frequency) << "; ";
  }
  return out.str();
}

// What one client hears of a voice, measured over the short window.
double now_at(const SoundCard& card, double voice) { return card.tone(voice, kWindow); }

bool gone(const SoundCard& card, double voice) { return now_at(card, voice) * kGone < kVoice; }

bool back(const SoundCard& card, double voice) { return now_at(card, voice) * kNear > kVoice; }

std::vector<std::string> sorted(std::vector<std::string> ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

class VoiceRoomEndToEndTest : public VoiceEndToEndTest {
 protected:
  // Makes a channel as `owner` and brings each of `guests` in through an invitation.
  std::string share_channel(WorkerClient& owner, std::initializer_list<WorkerClient*> guests) {
    EXPECT_TRUE(testing::share_voice_channel(owner, guests));
    const auto snapshot = owner.ui().last_snapshot();
    return snapshot && snapshot->current_channel ? snapshot->current_channel->id : std::string();
  }

  std::vector<VoiceMember> roster(const WorkerClient& asking, const std::string& nickname,
                                  const std::string& channel_id) {
    return testing::voice_roster(runtime_, server_.origin(), asking.shared_identity(), nickname,
                                 channel_id);
  }
};

// Three clients on three device formats: a third voice reaches the two in the room over their
// existing subscriber connections; mute, sound-off and leaving reach everyone else.
TEST_F(VoiceRoomEndToEndTest, AThirdJoinsMutesSwitchesSoundOffAndLeaves) {
  SoundCard card_a(440.0, ConfigRange{44100, 44100, 2, SampleFormat::i16});
  SoundCard card_b(660.0, ConfigRange{48000, 48000, 1, SampleFormat::f32});
  SoundCard card_c(880.0, ConfigRange{32000, 32000, 2, SampleFormat::u16});
  OfferLog offers_a;
  OfferLog offers_b;
  auto alice = connect("Алиса", card_a, &offers_a);
  auto bob = connect("Боб", card_b, &offers_b);
  auto carol = connect("Вера", card_c);
  const auto channel_id = share_channel(*alice, {bob.get(), carol.get()});
  ASSERT_FALSE(channel_id.empty());
  const auto id_a = alice->identity().account_id();
  const auto id_b = bob->identity().account_id();
  const auto id_c = carol->identity().account_id();

  alice->send(ToggleVoice{});
  bob->send(ToggleVoice{});
  alice->ui().wait_for("voice_connected");
  bob->ui().wait_for("voice_connected");
  ASSERT_TRUE(within(10s, [&] { return hears(card_a, {660.0}, 440.0); })) << heard(card_a);
  ASSERT_TRUE(within(10s, [&] { return hears(card_b, {440.0}, 660.0); })) << heard(card_b);
  const auto two_a = offers_a.offers();
  const auto two_b = offers_b.offers();

  // A third joins: everyone hears the two others and not themselves, and the two already in
  // the room took the new voice in with a second offer on the subscriber they had.
  const auto everyone_hears_the_others = [&] {
    return hears(card_a, {660.0, 880.0}, 440.0) && hears(card_b, {440.0, 880.0}, 660.0) &&
           hears(card_c, {440.0, 660.0}, 880.0);
  };
  const auto everyone = [&] {
    return "A: " + heard(card_a) + "\nB: " + heard(card_b) + "\nC: " + heard(card_c);
  };
  carol->send(ToggleVoice{});
  carol->ui().wait_for("voice_connected");
  EXPECT_TRUE(within(limit(3s + 1s), everyone_hears_the_others)) << everyone();
  EXPECT_EQ(member_ids(roster(*alice, "Алиса", channel_id)), sorted({id_a, id_b, id_c}));
  for (const auto& [before, log] : {std::pair{two_a, &offers_a}, std::pair{two_b, &offers_b}}) {
    const auto after = log->offers();
    ASSERT_EQ(after.size(), before.size()) << "a new connection was built";
    std::size_t renegotiated = 0;
    for (std::size_t i = 0; i < after.size(); ++i) {
      if (after[i] > before[i] && before[i] >= 1) ++renegotiated;
    }
    EXPECT_EQ(renegotiated, 1U);
  }

  // Bob mutes: his voice falls away at both others, the server and Alice's snapshot show him
  // muted, and his own levels are nothing but zero. Unmuted, his voice is back.
  bob->send(ToggleMute{});
  bob->ui().wait_for("microphone_muted on");
  EXPECT_TRUE(within(limit(1s + kWindow), [&] {
    return gone(card_a, 660.0) && gone(card_c, 660.0);
  })) << everyone();
  const auto muted_b = [&](const std::vector<VoiceMember>& members) {
    return std::any_of(members.begin(), members.end(), [&](const VoiceMember& member) {
      return member.id == id_b && member.muted;
    });
  };
  EXPECT_TRUE(muted_b(roster(*alice, "Алиса", channel_id)));
  EXPECT_TRUE(
      within(5s, [&] { return muted_b(alice->ui().last_snapshot().value().voice_members); }));
  const auto levels_before = bob->ui().levels().size();
  ASSERT_TRUE(within(5s, [&] { return bob->ui().levels().size() >= levels_before + 5; }));
  const auto levels = bob->ui().levels();
  EXPECT_TRUE(std::all_of(levels.begin() + static_cast<std::ptrdiff_t>(levels_before), levels.end(),
                          [](float level) { return level == 0.0f; }));
  bob->send(ToggleMute{});
  bob->ui().wait_for("microphone_muted off");
  EXPECT_TRUE(within(limit(1s + kWindow), [&] {
    return back(card_a, 660.0) && back(card_c, 660.0);
  })) << everyone();

  // Alice switches sound off: her speaker plays exact silence and, as capture stops too, the
  // others stop hearing her. Sound on brings both back.
  alice->send(ToggleSound{});
  alice->ui().wait_for("sound_off on");
  EXPECT_TRUE(within(limit(1s + kWindow),
                     [&] { return card_a.silent() && gone(card_b, 440.0) && gone(card_c, 440.0); }))
      << "A silent: " << card_a.silent() << "\n"
      << everyone();
  alice->send(ToggleSound{});
  alice->ui().wait_for("sound_off off");
  EXPECT_TRUE(within(limit(1s + 1s), everyone_hears_the_others)) << everyone();

  // Carol leaves: her voice is gone at both others and from the room's roster.
  carol->send(ToggleVoice{});
  carol->ui().wait_for("voice_left");
  EXPECT_TRUE(within(limit(2s + kWindow), [&] {
    return gone(card_a, 880.0) && gone(card_b, 880.0);
  })) << everyone();
  EXPECT_EQ(member_ids(roster(*alice, "Алиса", channel_id)), sorted({id_a, id_b}));
  EXPECT_TRUE(within(5s, [&] {
    return member_ids(alice->ui().last_snapshot().value().voice_members) == sorted({id_a, id_b});
  }));
  EXPECT_TRUE(within(limit(1s), [&] { return hears(card_a, {660.0}, 440.0); })) << everyone();

  alice->shut_down();
  bob->shut_down();
  carol->shut_down();
}

// A worker that ends without leaving lets its live room go: the room's detached close still
// reaches the server, well before the ticket would be given up as unpolled.
TEST_F(VoiceRoomEndToEndTest, ARoomLetGoWithoutLeavingIsClosedOnTheServer) {
  SoundCard card_a(440.0, ConfigRange{48000, 48000, 1, SampleFormat::f32});
  auto alice = connect("Алиса", card_a);
  const auto channel_id = share_channel(*alice, {});
  ASSERT_FALSE(channel_id.empty());
  const auto identity = alice->shared_identity();
  alice->send(ToggleVoice{});
  alice->ui().wait_for("voice_connected");
  ASSERT_EQ(member_ids(roster(*alice, "Алиса", channel_id)),
            std::vector<std::string>{identity->account_id()});

  // Aborting the worker's task drops the room where it stands, with no leave.
  alice.reset();
  EXPECT_TRUE(within(5s, [&] {
    return testing::voice_roster(runtime_, server_.origin(), identity, "Алиса", channel_id).empty();
  }));
}

}  // namespace
}  // namespace qm::client::network
