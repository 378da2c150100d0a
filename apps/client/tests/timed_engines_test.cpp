/*
 * Checks small helpers in turn. It covers the identity digit display and its progress over
 * kIdentitySequenceTicks, and how volume_percent rounds and clamps. It also covers each outcome of
 * apply_user_volume on a profile's per-user volume map, and the retry schedule of
 * voice_retry_delay.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "client/src/profile/onboarding.h"
#include "client/src/voice/user_volume.h"
#include "client/src/voice/voice_retry.h"

namespace qm::client {
namespace {

TEST(IdentitySequence, ShowsTheMultipliersThenTheirWrappingProducts) {
  // Step 1 shows six 32-bit words in two rows of three, step 0 shows only zeros, and step 2 starts
  // with a different word.
  EXPECT_EQ(identity_digits(1), "9E3779B9  85EBCA6B  C2B2AE35\n27D4EB2F  165667B1  D3A2646C");
  EXPECT_EQ(identity_digits(2).substr(0, 8), "3C6EF372");
  EXPECT_EQ(identity_digits(0), "00000000  00000000  00000000\n00000000  00000000  00000000");
  // Progress is ticks divided by kIdentitySequenceTicks. One tick gives 0.03125, so the sequence
  // has 32 ticks and reaches 1 at the last.
  EXPECT_FLOAT_EQ(identity_sequence_progress(1), 0.03125f);
  EXPECT_FLOAT_EQ(identity_sequence_progress(kIdentitySequenceTicks), 1.0f);
}

TEST(Volumes, RoundHalfAwayFromZeroAndClamp) {
  struct Case {
    float value;
    std::uint16_t maximum;
    std::optional<std::uint16_t> percent;
  };
  // Halves round away from zero, so 100.5 gives 101 while 100.4 gives 100. Values clamp into
  // 0..maximum, and NaN or infinity give no value.
  const Case cases[] = {
      {100.4f, 200, 100},       {100.5f, 200, 101},
      {250.0f, 200, 200},       {-3.0f, 200, 0},
      {-0.5f, 200, 0},          {1500.f, 1000, 1000},
      {NAN, 200, std::nullopt}, {INFINITY, 200, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(volume_percent(c.value, c.maximum), c.percent) << c.value;
}

TEST(Volumes, StoreResetAndRefuseAUserPastTheLimit) {
  // An id of qm_ followed by 64 characters, unlike the plain "alice" that is ignored below.
  const std::string alice = "qm_" + std::string(64, 'a');
  Profile profile = default_profile();
  // 250 clamps to 200 and is stored. Setting 100.4 then rounds to 100 and removes the entry,
  // leaving the map empty.
  EXPECT_EQ(apply_user_volume(profile, alice, 250.f), UserVolumeChange::stored);
  EXPECT_EQ(profile.user_volumes.at(alice), 200);
  EXPECT_EQ(apply_user_volume(profile, alice, 100.4f), UserVolumeChange::reset);
  EXPECT_TRUE(profile.user_volumes.empty());
  EXPECT_EQ(apply_user_volume(profile, "alice", 50.f), UserVolumeChange::ignored);

  // Fills the map to 200 entries, so a new user is refused with map_full while an existing key can
  // still be updated.
  for (int i = 0; i < 200; ++i) {
    char id[68];
    // qm_ plus 64 hex digits plus the terminator fills the 68-byte buffer exactly.
    std::snprintf(id, sizeof id, "qm_%064x", i);
    profile.user_volumes[id] = 50;
  }
  EXPECT_EQ(apply_user_volume(profile, alice, 70.f), UserVolumeChange::map_full);
  EXPECT_FALSE(profile.user_volumes.contains(alice));
  const std::string first = profile.user_volumes.begin()->first;
  EXPECT_EQ(apply_user_volume(profile, first, 70.f), UserVolumeChange::stored);
}

TEST(VoiceRetry, WaitsTwoTwoAndFourSecondsThenGivesUp) {
  // Attempts 0 and 1 wait two seconds and attempt 2 waits four. From attempt 3 there is no delay,
  // which means no further try.
  EXPECT_EQ(voice_retry_delay(0), std::chrono::seconds(2));
  EXPECT_EQ(voice_retry_delay(1), std::chrono::seconds(2));
  EXPECT_EQ(voice_retry_delay(2), std::chrono::seconds(4));
  EXPECT_EQ(voice_retry_delay(3), std::nullopt);
}

}  // namespace
}  // namespace qm::client
