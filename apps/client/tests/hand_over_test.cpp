#include "client/src/startup/hand_over.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/testing/temp_folder.h"

namespace qm::client {
namespace {

namespace fs = std::filesystem;

class HandOver : public ::testing::Test {
 protected:
  void write_invite_file(const std::string& content) {
    platform::testing::write_text(folder_ / "incoming-invite.txt", content);
  }

  // One tick of the running instance's poll, with a queue that takes a link when `room` says so.
  void poll(const std::function<bool(const std::string&)>& room) {
    poll_hand_over(
        inbox_,
        [&](const std::string& link) {
          const bool taken = room(link);
          if (taken) queued_.push_back(link);
          return taken;
        },
        [] {});
  }

  [[nodiscard]] std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      out.push_back(entry.path().filename().string());
    }
    std::ranges::sort(out);
    return out;
  }

  platform::testing::TempFolder temp_;
  const fs::path& folder_ = temp_.path();
  const HandOverInbox inbox_{folder_};
  std::vector<std::string> queued_;
};

TEST_F(HandOver, SecondLaunchLeavesLinkAndShowRequestForTheRunningInstance) {
  auto lock = lock_data_folder(folder_);
  ASSERT_TRUE(lock.has_value());
  EXPECT_EQ(lock_data_folder(folder_).error(), platform::errc::lock_held);

  ASSERT_TRUE(hand_over_to_running_instance(folder_, "quillmoor://invite/abc").has_value());
  EXPECT_TRUE(inbox_.take_activation_request());
  EXPECT_FALSE(inbox_.take_activation_request());

  // A link that finds no room goes back, so a full queue only delays it.
  EXPECT_EQ(inbox_.take_invite(), "quillmoor://invite/abc");
  inbox_.give_back_invite();
  EXPECT_EQ(inbox_.take_invite(), "quillmoor://invite/abc");
  inbox_.drop_taken_invite();
  EXPECT_EQ(inbox_.take_invite(), std::nullopt);
  EXPECT_EQ(names(), std::vector<std::string>{"instance.lock"});
}

TEST_F(HandOver, RefusesOverlongLinks) {
  auto result = hand_over_to_running_instance(folder_, std::string(2049, 'a'));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Слишком длинная ссылка приглашения");
  EXPECT_FALSE(fs::exists(folder_ / "activate-window.txt"));
}

TEST_F(HandOver, DiscardsHandedOverTextThatIsNoInviteLink) {
  const std::string cases[] = {
      "https://evil.example/abc",
      "quillmoor://invite/a b",
      "\xff\xfe",
      "quillmoor://invite/" + std::string(4097, 'a'),
  };
  for (const auto& content : cases) {
    write_invite_file(content);
    EXPECT_EQ(inbox_.take_invite(), std::nullopt) << content;
    EXPECT_TRUE(names().empty()) << content;
  }
}

// A second launch may hand its link over at any moment of a poll. The seam is the queueing,
// between the reading of one link and the end of its file: a link handed over there is queued
// by the next poll when the first one found room, and replaces it when it did not, as any later
// hand-over replaces an earlier one.
TEST_F(HandOver, ALinkHandedOverDuringAPollIsNeverLost) {
  struct Case {
    bool first_finds_room;
    std::vector<std::string> queued;
  };
  const Case cases[] = {{true, {"quillmoor://invite/first", "quillmoor://invite/second"}},
                        {false, {"quillmoor://invite/second"}}};
  for (const auto& c : cases) {
    queued_.clear();
    ASSERT_TRUE(hand_over_to_running_instance(folder_, "quillmoor://invite/first"));
    int offers = 0;
    poll([&](const std::string&) {
      EXPECT_TRUE(hand_over_to_running_instance(folder_, "quillmoor://invite/second"));
      ++offers;
      return c.first_finds_room;
    });
    poll([](const std::string&) { return true; });
    poll([](const std::string&) { return true; });
    EXPECT_EQ(offers, 1);
    EXPECT_EQ(queued_, c.queued) << "first finds room: " << c.first_finds_room;
    EXPECT_TRUE(names().empty());
  }
}

// The running instance may end between taking an invite and queuing it: the next poll on the
// folder queues it, unless a newer hand-over has come meanwhile.
TEST_F(HandOver, AnInviteTakenByAnEndedPollIsQueuedByTheNext) {
  platform::testing::write_text(folder_ / "incoming-invite.taken", "quillmoor://invite/taken");
  poll([](const std::string&) { return true; });
  EXPECT_EQ(queued_, std::vector<std::string>{"quillmoor://invite/taken"});

  queued_.clear();
  platform::testing::write_text(folder_ / "incoming-invite.taken", "quillmoor://invite/taken");
  write_invite_file("quillmoor://invite/newer");
  poll([](const std::string&) { return true; });
  EXPECT_EQ(queued_, std::vector<std::string>{"quillmoor://invite/newer"});
  EXPECT_TRUE(names().empty());
}

// Launches killed while they wrote their hand-over leave their temporaries: they go once their
// process is gone, while a launch that still runs keeps its own, and other files stay.
TEST_F(HandOver, TemporariesOfEndedLaunchesAreRemoved) {
  const pid_t ended = ::fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const std::string gone = std::to_string(ended);
  const std::string running = std::to_string(platform::current_process_id());

  std::vector<std::string> kept = {"invite-" + running + ".pending",
                                   "activate-" + running + ".pending",
                                   "invite-0.pending",
                                   "invite-0" + gone + ".pending",
                                   "invite--" + gone + ".pending",
                                   "invite-" + gone + ".pending.old",
                                   "update-" + gone + ".pending",
                                   "profile.json.pending"};
  for (const auto& name : kept) platform::testing::write_text(folder_ / name, "x");
  platform::testing::write_text(folder_ / ("invite-" + gone + ".pending"), "quillmoor://in");
  platform::testing::write_text(folder_ / ("activate-" + gone + ".pending"), "");

  poll([](const std::string&) { return true; });
  std::ranges::sort(kept);
  EXPECT_EQ(names(), kept);
}

}  // namespace
}  // namespace qm::client
