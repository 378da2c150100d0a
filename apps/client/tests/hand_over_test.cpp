#include "hand_over.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/testing/temp_folder.h"

namespace qm::client {
namespace {

namespace fs = std::filesystem;

class HandOver : public ::testing::Test {
 protected:
  void write_invite_file(const std::string& content) {
    platform::testing::write_text(folder_ / "incoming-invite.txt", content);
  }

  platform::testing::TempFolder temp_;
  const fs::path& folder_ = temp_.path();
};

TEST_F(HandOver, SecondLaunchLeavesLinkAndShowRequestForTheRunningInstance) {
  auto lock = lock_data_folder(folder_);
  ASSERT_TRUE(lock.has_value());
  EXPECT_EQ(lock_data_folder(folder_).error(), platform::errc::lock_held);

  ASSERT_TRUE(hand_over_to_running_instance(folder_, "quillmoor://invite/abc").has_value());
  const HandOverInbox inbox(folder_);
  EXPECT_TRUE(inbox.take_activation_request());
  EXPECT_FALSE(inbox.take_activation_request());

  // The link stays until it has been queued, so a full queue only delays it.
  EXPECT_EQ(inbox.peek_invite(), "quillmoor://invite/abc");
  EXPECT_EQ(inbox.peek_invite(), "quillmoor://invite/abc");
  inbox.remove_invite();
  EXPECT_EQ(inbox.peek_invite(), std::nullopt);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1)
      << "only instance.lock remains";
}

TEST_F(HandOver, RefusesOverlongLinks) {
  auto result = hand_over_to_running_instance(folder_, std::string(2049, 'a'));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Слишком длинная ссылка приглашения");
  EXPECT_FALSE(fs::exists(folder_ / "activate-window.txt"));
}

TEST_F(HandOver, DiscardsHandedOverTextThatIsNoInviteLink) {
  const HandOverInbox inbox(folder_);
  const std::string cases[] = {
      "https://evil.example/abc",
      "quillmoor://invite/a b",
      "\xff\xfe",
      "quillmoor://invite/" + std::string(4097, 'a'),
  };
  for (const auto& content : cases) {
    write_invite_file(content);
    EXPECT_EQ(inbox.peek_invite(), std::nullopt) << content;
    EXPECT_FALSE(fs::exists(folder_ / "incoming-invite.txt")) << content;
  }
}

}  // namespace
}  // namespace qm::client
