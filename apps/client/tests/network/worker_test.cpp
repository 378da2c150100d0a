/*
 * Runs the network worker against a DevServer with a manual clock and checks what it shows its UI.
 * The tests cover the first login and loading of the workspace, sharing a channel through an
 * invite link, message delivery over the long-polled event feed, and refusals that keep the
 * session. They also cover a delete queued behind a join and reconnection with growing delays.
 * Tests that need the server gone stop it and advance the clock in exact steps, waiting for the
 * worker to park a sleeper before each step.
 */
#include "client/src/network/worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "test_support.h"

namespace qm::client::network {
namespace {

using namespace std::chrono_literals;
using testing::DevServer;
using testing::WorkerClient;

// Status line shown after each login.
constexpr char kLoggedIn[] =
    "status: Подключение защищено. Можно создавать каналы и приглашать друзей.";

class WorkerTest : public ::testing::Test {
 protected:
  std::unique_ptr<WorkerClient> connect(const std::string& nickname) {
    // No voice environment is passed here.
    auto client = std::make_unique<WorkerClient>(runtime_, clock_, server_.origin(), nickname);
    client->ui().wait_for(kLoggedIn);
    return client;
  }

  // Creates a channel as `owner` and brings `guest` in through an invite link.
  void share_channel(WorkerClient& owner, WorkerClient& guest) {
    owner.send(CreateChannel{"Общий"});
    owner.ui().wait_for("status: Готово");
    owner.send(CreateInvite{5});
    owner.ui().wait_for("status: Приглашение создано. Скопируй ссылку и отправь другу.");
    // Returns the text after the prefix on the latest line that carries it, here the link itself.
    const auto link = owner.ui().last_with_prefix("invite_link: ");
    ASSERT_TRUE(link);
    // Padded with spaces and a trailing slash; the redeem is still expected to succeed.
    guest.send(RedeemInvite{"  " + *link + "/ "});
    guest.ui().wait_for("finish_redeem ok");
  }

  DevServer server_;
  runtime::ManualClock clock_;
  runtime::Runtime runtime_ = runtime::Runtime::create().value();
};

TEST_F(WorkerTest, FirstLoginCreatesTheUserAndLoadsItsWorkspace) {
  auto alice = connect("Алиса");
  auto first = alice->ui().last_snapshot();
  ASSERT_TRUE(first);
  // The snapshot's user id is the identity's account id.
  EXPECT_EQ(first->user_id, alice->identity().account_id());
  EXPECT_TRUE(first->channels.empty());
  EXPECT_FALSE(first->current_channel);

  alice->send(CreateChannel{"Общий"});
  auto created = alice->ui().wait_for_snapshot(
      [](const WorkspaceSnapshot& s) { return s.current_channel.has_value(); });
  ASSERT_TRUE(created);
  EXPECT_EQ(created->current_channel->name, "Общий");
  EXPECT_EQ(created->current_channel->owner_id, alice->identity().account_id());
  ASSERT_EQ(created->members.size(), 1U);
  EXPECT_EQ(created->members[0].nickname, "Алиса");
  EXPECT_TRUE(created->members[0].is_owner);

  // 102 messages. The last one is numbered 101, so numbering starts at 0, and with 100 kept the
  // first shown is number 2.
  testing::post_messages(runtime_, server_.origin(), alice->shared_identity(),
                         created->current_channel->id, 102);
  // Alice's own event feed brings the new messages.
  auto loaded = alice->ui().wait_for_snapshot([](const WorkspaceSnapshot& s) {
    return !s.messages.empty() && s.messages.back().body == "сообщение 101";
  });
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->messages.size(), 100U);
  EXPECT_EQ(loaded->messages.front().body, "сообщение 2");
  EXPECT_EQ(loaded->messages.front().nickname, "Алиса");
  EXPECT_EQ(loaded->messages.front().user_id, alice->identity().account_id());
  alice->shut_down();
}

TEST_F(WorkerTest, AMessageReachesTheOtherClientThroughItsLongPoll) {
  auto alice = connect("Алиса");
  auto bob = connect("Боб");
  share_channel(*alice, *bob);
  auto joined = bob->ui().last_snapshot();
  ASSERT_TRUE(joined && joined->current_channel);
  EXPECT_EQ(joined->current_channel->name, "Общий");
  ASSERT_EQ(joined->members.size(), 2U);
  const auto owner = std::find_if(joined->members.begin(), joined->members.end(),
                                  [](const Member& m) { return m.is_owner; });
  ASSERT_NE(owner, joined->members.end());
  EXPECT_EQ(owner->nickname, "Алиса");

  // Bob sends nothing: only his event feed can bring Alice's message.
  alice->send_message("привет, Боб");
  auto received = bob->ui().wait_for_snapshot([](const WorkspaceSnapshot& s) {
    return !s.messages.empty() && s.messages.back().body == "привет, Боб";
  });
  ASSERT_TRUE(received);
  EXPECT_EQ(received->messages.back().nickname, "Алиса");
  alice->shut_down();
  bob->shut_down();
}

TEST_F(WorkerTest, RefusalsShowTheServersTextAndKeepTheSession) {
  auto alice = connect("Алиса");
  auto bob = connect("Боб");
  share_channel(*alice, *bob);

  const auto shared = bob->ui().last_snapshot();
  ASSERT_TRUE(shared && shared->current_channel);
  const std::string channel_id = shared->current_channel->id;
  bob->send(DeleteChannel{channel_id});
  bob->ui().wait_for("status: Это может сделать только владелец канала");
  // An empty member id is never sent: it would address the member list itself.
  bob->send(RemoveMember{channel_id, ""});
  bob->ui().wait_for("clear_busy");
  // A doubled scheme and trailing slashes around a 64-character code. This redeem and the short
  // code below each end in fail_redeem, each with its own status.
  bob->send(RedeemInvite{" quillmoor://invite/quillmoor://invite/" + std::string(64, '0') + "//"});
  bob->ui().wait_for("status: Приглашение не найдено. Попроси друга создать новую ссылку.");
  bob->send(RedeemInvite{"0000"});
  bob->ui().wait_for(
      "status: Не удалось вступить по этому приглашению. Проверь полноту ссылки и ограничения "
      "канала.");
  // Two failed redeems, no offline, and still the single connecting from the first login: the
  // refusals never dropped the session.
  EXPECT_EQ(bob->ui().count("fail_redeem"), 2U);
  EXPECT_EQ(bob->ui().count("offline"), 0U);
  EXPECT_EQ(bob->ui().count("connecting"), 1U);

  // Still logged in: a message still goes through.
  bob->send_message("я тут");
  alice->ui().wait_for_snapshot([](const WorkspaceSnapshot& s) {
    return !s.messages.empty() && s.messages.back().body == "я тут";
  });
  alice->shut_down();
  bob->shut_down();
}

TEST_F(WorkerTest, ADeleteQueuedBehindAJoinDeletesTheChannelItWasRaisedFor) {
  auto alice = connect("Алиса");
  auto bob = connect("Боб");
  bob->send(CreateChannel{"Чужой"});
  bob->ui().wait_for("status: Готово");
  bob->send(CreateInvite{5});
  bob->ui().wait_for("status: Приглашение создано. Скопируй ссылку и отправь другу.");
  const auto link = bob->ui().last_with_prefix("invite_link: ");
  ASSERT_TRUE(link);
  alice->send(CreateChannel{"Свой"});
  const auto own = alice->ui().wait_for_snapshot(
      [](const WorkspaceSnapshot& s) { return s.current_channel.has_value(); });
  ASSERT_TRUE(own);
  const std::string own_id = own->current_channel->id;

  // The join makes Bob's channel current before the worker reaches the delete.
  alice->send(RedeemInvite{*link});
  // The delete names own_id, so it must remove Alice's own channel even though the join changed
  // the current one.
  alice->send(DeleteChannel{own_id});
  const auto after = alice->ui().wait_for_snapshot([&](const WorkspaceSnapshot& s) {
    return !s.channels.empty() && std::none_of(s.channels.begin(), s.channels.end(),
                                               [&](const Channel& c) { return c.id == own_id; });
  });
  ASSERT_TRUE(after);
  // Only Bob's channel is left, and it is the one Bob has as current.
  ASSERT_EQ(after->channels.size(), 1U);
  EXPECT_EQ(after->channels[0].name, "Чужой");
  const auto still = bob->ui().last_snapshot();
  ASSERT_TRUE(still && still->current_channel);
  EXPECT_EQ(after->channels[0].id, still->current_channel->id);
  alice->shut_down();
  bob->shut_down();
}

TEST_F(WorkerTest, ComesBackWithBackOffAfterTheServerWentAway) {
  auto alice = connect("Алиса");
  alice->send(CreateChannel{"Общий"});
  alice->ui().wait_for("status: Готово");

  server_.stop();
  // The held poll either breaks off with the server, or is answered with nothing new, so that
  // the next poll waits a moment instead of spinning and then finds no server.
  clock_.wait_for_sleepers(1);
  // If the poll broke off, offline already shows; otherwise the 2 s pause after the empty answer
  // leads the next poll to it.
  if (alice->ui().count("offline") == 0) {
    clock_.advance(2s);
    alice->ui().wait_for("offline");
    EXPECT_EQ(alice->ui().last_with_prefix("status: "), "Нет соединения с сервером");
    clock_.wait_for_sleepers(1);
  }
  // Going offline turned voice off exactly once, though no room was running.
  EXPECT_EQ(alice->ui().count("voice_off"), 1U);

  // Logins after 2 s, then 2 s and 4 s apart while the server is away.
  clock_.advance(2s);
  alice->ui().wait_for("connection_lost", 1);
  clock_.wait_for_sleepers(1);
  clock_.advance(2s);
  alice->ui().wait_for("connection_lost", 2);
  clock_.wait_for_sleepers(1);
  // Three of the four seconds pass with the server still down; it comes back just before the 4 s
  // login.
  clock_.advance(3s);
  server_.start();
  clock_.advance(1s);
  alice->ui().wait_for(kLoggedIn, 2);
  EXPECT_EQ(alice->ui().count("connection_lost"), 2U);
  // Four logins in all: the first one, two that failed while the server was away, and the one that
  // succeeded.
  EXPECT_EQ(alice->ui().count("connecting"), 4U);
  auto back = alice->ui().last_snapshot();
  ASSERT_TRUE(back && back->current_channel);
  EXPECT_EQ(back->current_channel->name, "Общий");
  alice->shut_down();
}

TEST_F(WorkerTest, LoginsBackOffTwoFourEightSixteenThenThirtySeconds) {
  server_.stop();
  WorkerClient alice(runtime_, clock_, server_.origin(), "Алиса");
  alice.ui().wait_for("connection_lost");
  std::size_t attempts = 1;
  // Delays double from 2 s and stop at 30 s; the two 30 s steps show that the cap holds.
  for (auto delay : {2s, 4s, 8s, 16s, 30s, 30s}) {
    SCOPED_TRACE(::testing::Message() << delay.count() << " s");
    clock_.wait_for_sleepers(1);
    // One second short of each delay, no new login has failed yet.
    clock_.advance(delay - 1s);
    EXPECT_EQ(alice.ui().count("connection_lost"), attempts);
    clock_.advance(1s);
    alice.ui().wait_for("connection_lost", ++attempts);
  }
  alice.shut_down();
}

TEST_F(WorkerTest, ACommandDuringTheLoginWaitLogsInAtOnceAndRunsAfterwards) {
  server_.stop();
  WorkerClient alice(runtime_, clock_, server_.origin(), "Алиса");
  alice.ui().wait_for("connection_lost");
  // Shared flag handed with the message, true while the message is pending.
  auto first = std::make_shared<std::atomic<bool>>(true);
  alice.send(SendMessage{first, "первое"});
  // The clock is not advanced: the command makes the worker log in at once, and with the server
  // down that gives another connection_lost.
  alice.ui().wait_for("connection_lost", 2);
  alice.send(CreateChannel{"Общий"});  // replaces the parked message
  alice.ui().wait_for("connection_lost", 3);
  // The replaced message's flag now reads false.
  EXPECT_FALSE(first->load());

  server_.start();
  // With the server back, this command logs in at once. The test then expects the created channel
  // to list Alice under her new nickname, and the dropped message never to show as sent.
  alice.send(ChangeNickname{"Алиса2"});
  alice.ui().wait_for(kLoggedIn);
  auto created = alice.ui().wait_for_snapshot(
      [](const WorkspaceSnapshot& s) { return s.current_channel.has_value(); });
  ASSERT_TRUE(created);
  EXPECT_EQ(created->members.at(0).nickname, "Алиса2");
  EXPECT_EQ(alice.ui().count("clear_sent: первое"), 0U);
  alice.shut_down();
}

}  // namespace
}  // namespace qm::client::network
