/*
 * Tests two functions directly on a test window. local_message_time turns seconds since the epoch
 * into local HH:MM, or an empty string outside the range the calendar can hold.
 * apply_state_snapshot copies a workspace snapshot into the window's channel, connection and voice
 * models. Time checks run under InTimeZone, which sets TZ and calls tzset so the C library reads
 * the zone again. The last test shows a later snapshot updates the row models in place and keeps
 * the same model objects.
 */
#include "client/src/window/snapshot_rows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "client/ui/testing/test_window.h"

namespace qm::client {
namespace {

// Runs a test in a fixed time zone and puts the machine's back afterwards.
class InTimeZone {
 public:
  // Saves the old TZ, if any, before overwriting it, so the destructor can restore it or unset TZ
  // when there was none. tzset after each change makes local time follow it.
  explicit InTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~InTimeZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(MessageTime, IsLocalHourAndMinuteOrEmptyOutsideTheCalendar) {
  {
    // Etc/GMT-3 is three hours east of UTC, since the POSIX sign is reversed. Epoch 0 is therefore
    // 03:00 and one minute earlier is 02:59.
    InTimeZone zone("Etc/GMT-3");
    EXPECT_EQ(local_message_time(0), "03:00");
    EXPECT_EQ(local_message_time(-60), "02:59");
  }
  // The inner scope has ended, so TZ was restored before UTC is set here.
  InTimeZone zone("UTC");
  EXPECT_EQ(local_message_time(0), "00:00");
  EXPECT_EQ(local_message_time(1'700'000'000), "22:13");
  // At 23:59:59 the result is 23:59, so seconds are truncated rather than rounded.
  EXPECT_EQ(local_message_time(8'210'298'412'799), "23:59");  // the calendar's last second
  // One second past the last representable second gives an empty string, as do the second before
  // the first and INT64_MIN.
  EXPECT_EQ(local_message_time(8'210'298'412'800), "");
  EXPECT_EQ(local_message_time(-8'334'632'937'601), "");  // the second before its first
  EXPECT_EQ(local_message_time(INT64_MIN), "");
}

class SnapshotRows : public ::testing::Test {
 protected:
  ui::EventStepQueue steps_;
  // Declared after steps_, which make_test_window takes, so the queue outlives the window.
  std::shared_ptr<MainWindow> window_ = testing::make_test_window(steps_);
};

TEST_F(SnapshotRows, WithoutAChannelEverythingIsEmptyButOnline) {
  // A stale channel id and busy flag are set first, so the empty snapshot has to clear them.
  window_->channel().channel_id.set("old");
  window_->connection().busy.set(true);
  // An empty snapshot still counts as an answer from the server. The client goes online with its
  // status text, busy clears, and every list exists with zero rows.
  apply_state_snapshot(*window_, {});
  EXPECT_TRUE(window_->connection().online.get());
  EXPECT_EQ(window_->connection().connection_status.get(), "На связи");
  EXPECT_FALSE(window_->connection().busy.get());
  EXPECT_EQ(window_->channel().channel_id.get(), "");
  EXPECT_FALSE(window_->channel().owns_channel.get());
  EXPECT_EQ(window_->channel().messages.get()->row_count(), 0u);
  EXPECT_EQ(window_->channel().members.get()->row_count(), 0u);
  EXPECT_EQ(window_->voice().voice_roster.get()->row_count(), 0u);
}

TEST_F(SnapshotRows, RowsFollowTheSnapshotInOrder) {
  InTimeZone zone("UTC");
  network::WorkspaceSnapshot snapshot;
  snapshot.user_id = "qm_me";
  snapshot.is_admin = true;
  snapshot.channels = {{"c1", "общий", "qm_other"}, {"c2", "мой", "qm_me"}};
  // The current channel belongs to qm_other, so ownership below can only come from the admin flag.
  snapshot.current_channel = snapshot.channels[0];
  snapshot.messages = {{"qm_other", "Ann", "привет", 0}, {"qm_me", "Me", "hi", 60}};
  snapshot.members = {{"qm_other", "Ann", true}, {"qm_me", "Me", false}};
  snapshot.voice_members = {{"qm_a", "A", false, false},
                            {"qm_b", "B", true, true},
                            {"qm_c", "C", false, true},
                            {"qm_me", "Me", false, true}};
  snapshot.user_volumes = {{"qm_a", 50}, {"qm_b", 0}};
  apply_state_snapshot(*window_, std::move(snapshot));

  EXPECT_EQ(window_->channel().channel_name.get(), "общий");
  // This holds even though qm_other owns the current channel, because the snapshot marks the user
  // as admin.
  EXPECT_TRUE(window_->channel().owns_channel.get()) << "an administrator may manage it";
  // c1 is not owned because its owner is another user, while c2, owned by qm_me, is.
  EXPECT_EQ(*window_->channel().channels.get()->row_data(0), (ChannelEntry{"c1", "общий", false}));
  EXPECT_TRUE(window_->channel().channels.get()->row_data(1)->owned);
  EXPECT_EQ(*window_->channel().messages.get()->row_data(0),
            (MessageEntry{"Ann", "привет", "00:00", false}));
  EXPECT_TRUE(window_->channel().messages.get()->row_data(1)->mine);
  // The member whose flag is true gets the owner's role text, and one with false gets the
  // participant's.
  EXPECT_EQ(window_->channel().members.get()->row_data(0)->role, "Владелец");
  EXPECT_EQ(window_->channel().members.get()->row_data(1)->role, "Участник");
  const auto& roster = window_->voice().voice_roster.get();
  // qm_a, whose last flag is false, shows kNoOwnStream despite its stored 50. qm_b shows its
  // stored 0, and qm_c, with nothing stored, shows 100.
  EXPECT_EQ(roster->row_data(0)->volume, VoiceRosterEntry::kNoOwnStream);
  EXPECT_EQ(roster->row_data(1)->volume, 0);
  EXPECT_TRUE(roster->row_data(1)->muted);
  EXPECT_EQ(roster->row_data(2)->volume, 100);
  EXPECT_TRUE(roster->row_data(3)->is_self);
}

TEST_F(SnapshotRows, ALaterSnapshotChangesTheListsInPlace) {
  network::WorkspaceSnapshot first;
  first.members = {{"qm_a", "A", true}, {"qm_b", "B", false}};
  first.voice_members = {{"qm_a", "A", false, false}, {"qm_b", "B", false, false}};
  apply_state_snapshot(*window_, first);
  // Handles taken now. The equality checks below prove that the second snapshot reuses these same
  // models instead of replacing them.
  const RowModel<VoiceRosterEntry> roster = window_->voice().voice_roster.get();
  const RowModel<MemberEntry> members = window_->channel().members.get();

  network::WorkspaceSnapshot second = first;
  // The second snapshot removes one voice member, mutes the other and appends a member, covering
  // removal, change and append.
  second.voice_members.pop_back();
  second.voice_members[0].muted = true;
  second.members.push_back({"qm_c", "C", false});
  apply_state_snapshot(*window_, second);

  EXPECT_EQ(window_->voice().voice_roster.get(), roster);
  ASSERT_EQ(roster->row_count(), 1u);
  EXPECT_TRUE(roster->row_data(0)->muted);
  EXPECT_EQ(window_->channel().members.get(), members);
  ASSERT_EQ(members->row_count(), 3u);
  EXPECT_EQ(members->row_data(2)->nickname, "C");
}

}  // namespace
}  // namespace qm::client
