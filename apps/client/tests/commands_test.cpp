/*
 * Exercises the command handlers that install_command_handlers attaches to a main window. The
 * tests drive them through the window's callbacks and then inspect three places: the bounded
 * worker queue, the window properties, and the profile file on disk. Feedback the handlers post
 * goes through WindowUpdates onto the event loop, so the tests pump events before reading the
 * dialog status. They check that each handler validates its input, reports a full or closed queue
 * with the busy text, and marks the window busy only for commands that wait on the server.
 */
#include "client/src/window/commands.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/testing/temp_folder.h"
#include "window_on_event_loop.h"

namespace qm::client {
namespace {

namespace net = network;

// Each test gets a fresh window on its own event loop, an empty command queue, a default profile
// saved under a temporary folder, and an in-memory clipboard.
class CommandHandlers : public ::testing::Test {
 protected:
  CommandHandlers() {
    profile_->profile = default_profile();
    profile_->path = folder_ / "profile.json";
    // The handlers capture context_, so it must be fully built before this call; declaring it last
    // among the members ensures that.
    install_command_handlers(*window_, context_);
  }

  // Updates posted through the dispatcher only land once events are processed, so the status is
  // read after pumping.
  std::string status() {
    QCoreApplication::processEvents();
    return window_->dialogs().dialog_status.get();
  }

  // Drains every waiting command without blocking, which also frees queue room for the next call.
  std::vector<net::WorkerCommand> queued() {
    std::vector<net::WorkerCommand> commands;
    while (auto command = queue_.receiver.try_receive()) commands.push_back(std::move(*command));
    return commands;
  }

  testing::WindowOnEventLoop loop_;
  runtime::UiDispatcher& dispatcher_ = loop_.dispatcher;
  std::shared_ptr<MainWindow>& window_ = loop_.window;
  platform::testing::TempFolder folder_;
  runtime::BoundedQueue<net::WorkerCommand> queue_ =
      runtime::make_bounded_queue<net::WorkerCommand>(net::kCommandQueueCapacity);
  std::shared_ptr<SharedProfile> profile_ = std::make_shared<SharedProfile>();
  ui::MemoryClipboard clipboard_;
  // The shared atomic flag is the message_in_flight marker that send_message sets and the worker
  // clears.
  CommandContext context_{queue_.sender, WindowUpdates(dispatcher_.poster(), window_->as_weak()),
                          profile_, std::make_shared<std::atomic<bool>>(false), &clipboard_};
};

TEST_F(CommandHandlers, TheThirtyThirdCommandIsRefusedWithTheBusyText) {
  // These 32 calls fill the queue to the capacity the test relies on, and none of them raises a
  // status.
  for (int i = 0; i < 32; ++i) window_->channel().select_channel.call("c" + std::to_string(i));
  EXPECT_EQ(status(), "");
  EXPECT_FALSE(window_->connection().busy.get())
      << "selecting a channel never marks the window busy";
  // With the queue full, try_send fails; the handler shows the busy text and leaves busy false
  // because nothing was sent.
  window_->channel().create_channel.call("новый");
  EXPECT_EQ(status(), "Подожди завершения предыдущего действия");
  EXPECT_FALSE(window_->connection().busy.get());
  EXPECT_EQ(queued().size(), 32u);

  // After queued() drained the 32 commands there is room again, so the same call now queues and
  // marks the window busy.
  window_->channel().create_channel.call("новый");
  EXPECT_TRUE(window_->connection().busy.get());
  ASSERT_EQ(queued().size(), 1u);
}

TEST_F(CommandHandlers, MessagesAreSentOnceAndNeverBlank) {
  // A body of only blanks is dropped before it reaches the queue.
  window_->channel().send_message.call(" \n ");
  EXPECT_TRUE(queued().empty());
  window_->channel().send_message.call("  привет  ");
  // The first send set message_in_flight, so this repeat is ignored until the flag is cleared.
  window_->channel().send_message.call("  привет  ");
  auto commands = queued();
  ASSERT_EQ(commands.size(), 1u) << "the second press waits for the first send";
  // Only the blank check looks at the whitespace: the queued body keeps its surrounding spaces
  // unchanged.
  EXPECT_EQ(std::get<net::SendMessage>(commands[0]).body, "  привет  ");
  context_.message_in_flight->store(false);  // what the worker does when it has sent it

  // A closed receiver makes the send fail; the handler must then report busy and reset the flag it
  // set, or later sends would stay blocked.
  queue_.receiver.close();
  window_->channel().send_message.call("ещё");
  EXPECT_EQ(status(), "Подожди завершения предыдущего действия");
  EXPECT_FALSE(context_.message_in_flight->load());
}

TEST_F(CommandHandlers, InvitesNeedOneToAThousandUses) {
  // Both ends just outside 1..1000 are refused with the range text and queue nothing.
  for (int uses : {0, 1001}) {
    window_->dialogs().create_invite.call(uses);
    EXPECT_EQ(status(), "Укажи от 1 до 1000 использований");
  }
  // Both inclusive bounds are accepted, so exactly two commands are queued.
  window_->dialogs().create_invite.call(1);
  window_->dialogs().create_invite.call(1000);
  auto commands = queued();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(std::get<net::CreateInvite>(commands[1]).max_uses, 1000u);
}

TEST_F(CommandHandlers, DestructiveCommandsCarryTheChannelShownWhenRaised) {
  // Each command reads channel_id at the moment it is raised; the later set() calls must not reach
  // commands already queued.
  window_->channel().channel_id.set("a");
  window_->channel().delete_channel.call();
  window_->channel().channel_id.set("b");
  window_->dialogs().revoke_all_invites.call();
  window_->channel().channel_id.set("c");
  window_->channel().remove_member.call("m");
  window_->channel().channel_id.set("d");
  auto commands = queued();
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(std::get<net::DeleteChannel>(commands[0]).channel_id, "a");
  EXPECT_EQ(std::get<net::RevokeAllInvites>(commands[1]).channel_id, "b");
  EXPECT_EQ(std::get<net::RemoveMember>(commands[2]).channel_id, "c");
  EXPECT_EQ(std::get<net::RemoveMember>(commands[2]).member_id, "m");
  EXPECT_TRUE(window_->connection().busy.get());
}

TEST_F(CommandHandlers, JoiningTakesTheTokenOutOfALink) {
  // A token of 64 characters passes; the 63-character case below shows that shorter tokens are
  // reported as incomplete.
  const std::string token(64, 'a');
  struct Case {
    std::string field;
    std::string status;  // empty when the token is queued
  };
  const Case cases[] = {
      {"quillmoor://invite/" + token, ""},
      {"  " + token + "\n", ""},
      {"quillmoor://invite/" + std::string(63, 'a'),
       "Приглашение неполное. Попроси друга скопировать ссылку заново."},
      {std::string(64, 'z'), "Некорректное приглашение. Скопируй полную ссылку у друга."},
  };
  for (const auto& c : cases) {
    // Status is cleared and joining set before each case, so the checks below see only this call's
    // effect.
    window_->dialogs().dialog_status.set({});
    window_->dialogs().joining.set(true);
    window_->dialogs().redeem_invite_link.call(c.field);
    auto commands = queued();
    if (c.status.empty()) {
      ASSERT_EQ(commands.size(), 1u) << c.field;
      EXPECT_EQ(std::get<net::RedeemInvite>(commands[0]).invite, token);
      // joining stays true while the redeem waits on the server, and is reset to false on any
      // refusal.
      EXPECT_TRUE(window_->dialogs().joining.get());
    } else {
      EXPECT_TRUE(commands.empty()) << c.field;
      // Read without pumping events: a refusal sets the status directly rather than through a
      // posted update.
      EXPECT_EQ(window_->dialogs().dialog_status.get(), c.status);
      EXPECT_FALSE(window_->dialogs().joining.get());
    }
  }
}

TEST_F(CommandHandlers, PasteAndCopyGoThroughTheClipboard) {
  // An empty clipboard yields an empty field and the error status.
  EXPECT_EQ(window_->dialogs().paste_invite_link.call(), "");
  EXPECT_EQ(window_->dialogs().dialog_status.get(),
            "Буфер обмена занят или не содержит текста. Скопируй ссылку и попробуй снова.");
  clipboard_.set_text("quillmoor://invite/abc/");
  // A trailing slash is trimmed from a pasted link and the status is cleared.
  EXPECT_EQ(window_->dialogs().paste_invite_link.call(), "quillmoor://invite/abc");
  EXPECT_EQ(window_->dialogs().dialog_status.get(), "");
  // A link carrying a query string is rejected as no invite link.
  clipboard_.set_text("quillmoor://invite/abc?x=1");
  EXPECT_EQ(window_->dialogs().paste_invite_link.call(), "");
  EXPECT_EQ(window_->dialogs().dialog_status.get(),
            "В буфере нет ссылки Quillmoor. Скопируй приглашение у друга.");

  window_->dialogs().invite_link.set("quillmoor://invite/xyz");
  window_->dialogs().copy_invite_link.call();
  EXPECT_EQ(clipboard_.text(), "quillmoor://invite/xyz");
  EXPECT_EQ(window_->dialogs().dialog_status.get(), "Ссылка скопирована. Отправь её другу.");
}

TEST_F(CommandHandlers, DeviceChoiceIsSavedAndSavedIsSaidOnlyWhenQueued) {
  // The first device name queues no input device (nullopt), while the named output device is both
  // sent and saved to the profile file.
  window_->settings().apply_audio_devices.call("По умолчанию", "Наушники");
  EXPECT_EQ(status(), "Настройки сохранены. Переподключение нужно только при смене устройства.");
  auto commands = queued();
  ASSERT_EQ(commands.size(), 1u);
  const auto& devices = std::get<net::ApplyAudioDevices>(commands[0]);
  EXPECT_EQ(devices.input_device, std::nullopt);
  EXPECT_EQ(devices.output_device, "Наушники");
  EXPECT_EQ(load_profile(profile_->path)->output_device, "Наушники");

  // Closing the receiver makes this apply fail, so the saved text is replaced by the busy text.
  queue_.receiver.close();
  window_->settings().apply_audio_devices.call("", "");
  EXPECT_EQ(status(), "Подожди завершения предыдущего действия");
}

TEST_F(CommandHandlers, ServerChangesAreCheckedSavedAndSent) {
  // Plain HTTP to a host other than localhost is refused before anything is saved or queued.
  window_->connection().change_server.call("http://example.org");
  EXPECT_EQ(status(), "Нужен HTTPS-адрес без пути; HTTP разрешён только для localhost");
  EXPECT_TRUE(queued().empty());

  // The address is trimmed, lowercased and stripped of its trailing slash before it is sent and
  // saved.
  window_->connection().change_server.call(" https://Chat.Example.org/ ");
  // The shown URL still holds the profile's earlier value until the posted update is processed on
  // the next line.
  EXPECT_EQ(window_->connection().server_url.get(), "http://127.0.0.1:8080") << "shown once posted";
  QCoreApplication::processEvents();
  EXPECT_EQ(window_->connection().server_url.get(), "https://chat.example.org");
  auto commands = queued();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(std::get<net::ChangeServer>(commands[0]).server_url, "https://chat.example.org");
  EXPECT_EQ(load_profile(profile_->path)->server_url, "https://chat.example.org");
  EXPECT_TRUE(window_->connection().busy.get());
}

}  // namespace
}  // namespace qm::client
