/*
 * Maps each window callback to a worker command or a profile change. Handlers are installed
 * through `on`, which holds the window weakly and skips a call once the window is gone. Most
 * sending goes through send_command, which marks the window busy only for the commands listed in
 * marks_busy, because only their outcomes post a status or a snapshot that clears busy again.
 * Settings handlers change the shared profile and save it while holding its mutex, and they send
 * the matching command only after a successful save.
 */
#include "client/src/window/commands.h"

#include <string>
#include <variant>

#include "client/src/startup/invite_link.h"
#include "readers/text.h"

namespace qm::client {
namespace {

namespace net = network;

constexpr char kWaitForPrevious[] = "Подожди завершения предыдущего действия";

// Commands every outcome of which ends in a status text or a snapshot, both of which clear
// `busy` again; the others have paths that post neither, so they must not set it.
bool marks_busy(const net::WorkerCommand& command) {
  // SelectChannel, ToggleVoice, ApplyAudioDevices and the mute and sound toggles are not in this
  // list, so sending them leaves busy untouched.
  return std::holds_alternative<net::ChangeServer>(command) ||
         std::holds_alternative<net::ChangeNickname>(command) ||
         std::holds_alternative<net::CreateChannel>(command) ||
         std::holds_alternative<net::CreateInvite>(command) ||
         std::holds_alternative<net::RemoveMember>(command) ||
         std::holds_alternative<net::RevokeAllInvites>(command) ||
         std::holds_alternative<net::DeleteChannel>(command);
}

bool is_hex_token(std::string_view text) { return readers::is_hex_digits(text, 64); }

// The invite token the join dialog sends: a bare 64-digit token, or the one inside a link.
boost::system::result<std::string, std::string> invite_token(std::string_view field) {
  using Token = boost::system::result<std::string, std::string>;
  const std::string_view trimmed = readers::trim_white_space(field);
  // A bare token is accepted after trimming, before any link parsing is tried.
  if (is_hex_token(trimmed)) return Token(boost::system::in_place_value, trimmed);
  // Anything else must parse as an invite link. Its error text is not used; the join dialog gets a
  // fixed message instead.
  auto link = parse_invite_link(trimmed);
  if (!link) {
    return Token(boost::system::in_place_error,
                 "Некорректное приглашение. Скопируй полную ссылку у друга.");
  }
  std::string_view rest = *link;
  constexpr std::string_view kPrefix = "quillmoor://invite/";
  while (rest.starts_with(kPrefix)) rest.remove_prefix(kPrefix.size());
  if (!is_hex_token(rest)) {
    return Token(boost::system::in_place_error,
                 "Приглашение неполное. Попроси друга скопировать ссылку заново.");
  }
  return Token(boost::system::in_place_value, rest);
}

std::optional<std::string> chosen_device(const std::string& name) {
  // Both an empty name and the default-device entry become nullopt, so the profile and
  // ApplyAudioDevices never hold the default entry's name.
  if (name.empty() || name == SettingsState::kDefaultDevice) return std::nullopt;
  return name;
}

// Installs `handler` on a callback; it runs with the window only while the window exists.
template <class Callback, class Handler>
void on(Callback& callback, MainWindow& window, Handler handler) {
  callback.set_handler(
      [handle = window.as_weak(), handler = std::move(handler)](auto... args) mutable {
        if (std::shared_ptr<MainWindow> strong = handle.upgrade()) {
          return handler(*strong, std::move(args)...);
        }
        // With the window gone the handler is skipped and a value-initialised result of its return
        // type is returned: nothing for void handlers, and an empty string for paste_invite_link.
        return decltype(handler(std::declval<MainWindow&>(), std::move(args)...))();
      });
}

// Settings handlers: change the shared profile, save it, report a failed save.
bool save_or_report(SharedProfile& shared, WindowUpdates& updates) {
  // The caller holds the profile mutex. A failed save posts its error text, which also clears busy
  // through post_status.
  auto saved = save_profile(shared.path, shared.profile);
  if (!saved) updates.post_status(saved.error());
  return saved.has_value();
}

}  // namespace

bool send_command(const CommandSender& sender, MainWindow& window, WindowUpdates& updates,
                  network::WorkerCommand command) {
  // This is read before the move below, because the command is gone once it is passed to try_send.
  const bool busy = marks_busy(command);
  if (!sender.try_send(std::move(command))) {
    updates.post_status(kWaitForPrevious);
    return false;
  }
  // Busy is set only after the queue accepted the command. A refused command posts the wait text
  // instead, and that text clears busy.
  if (busy) window.connection().busy.set(true);
  return true;
}

namespace {

// A handler that sends `command` as it is.
auto forward(CommandContext context, net::WorkerCommand command) {
  // The captured command is copied into send_command on every call, so the same handler can fire
  // again and again.
  return [context, command = std::move(command)](MainWindow& window) mutable {
    (void)send_command(context.sender, window, context.updates, command);
  };
}

void install_connection_handlers(MainWindow& window, CommandContext context) {
  on(window.connection().change_server, window,
     [context](MainWindow& window, std::string text) mutable {
       auto url = check_server_url(text);
       if (!url) {
         context.updates.post_status(url.error());
         return;
       }
       // The lock covers the URL change, the save and the read of the nickname for ChangeServer,
       // so the command carries the profile as it was saved.
       std::lock_guard lock(context.profile->mutex);
       context.profile->profile.server_url = *url;
       // A failed save stops here: the displayed URL and the worker keep the old server.
       if (!save_or_report(*context.profile, context.updates)) return;
       context.updates.show_server_url(*url);
       (void)send_command(context.sender, window, context.updates,
                          net::ChangeServer{*url, context.profile->profile.nickname});
     });
}

void install_channel_handlers(MainWindow& window, CommandContext context) {
  // The destructive ones act on the channel shown when they are raised, whatever the worker's
  // current channel is by the time it handles them.
  on(window.channel().delete_channel, window, [context](MainWindow& window) mutable {
    (void)send_command(context.sender, window, context.updates,
                       net::DeleteChannel{window.channel().channel_id.get_untracked()});
  });
  on(window.channel().remove_member, window, [context](MainWindow& window, std::string id) mutable {
    (void)send_command(
        context.sender, window, context.updates,
        net::RemoveMember{window.channel().channel_id.get_untracked(), std::move(id)});
  });
  on(window.channel().create_channel, window,
     [context](MainWindow& window, std::string name) mutable {
       (void)send_command(context.sender, window, context.updates,
                          net::CreateChannel{std::move(name)});
     });
  on(window.channel().select_channel, window,
     [context](MainWindow& window, std::string id) mutable {
       (void)send_command(context.sender, window, context.updates,
                          net::SelectChannel{std::move(id)});
     });
  on(window.channel().send_message, window, [context](MainWindow&, std::string text) mutable {
    if (readers::trim_white_space(text).empty()) return;
    // The flag travels to the worker inside SendMessage. While it is set, a second send is dropped
    // silently, so only one message is queued at a time.
    if (context.message_in_flight->exchange(true)) return;  // the previous send is still handled
    if (!context.sender.try_send(net::SendMessage{context.message_in_flight, std::move(text)})) {
      // The worker never received this message, so nothing else would clear the flag; it is reset
      // here.
      context.message_in_flight->store(false);
      context.updates.post_status(kWaitForPrevious);
    }
  });
}

void install_account_handlers(MainWindow& window, CommandContext context) {
  on(window.account().change_nickname, window,
     [context](MainWindow& window, std::string text) mutable {
       if (!readers::is_valid_nickname(text)) {
         context.updates.post_status("Ник: от 1 до 32 символов");
         return;
       }
       // The trimmed text is the one that is stored, shown and sent.
       const std::string nickname(readers::trim_white_space(text));
       std::lock_guard lock(context.profile->mutex);
       context.profile->profile.nickname = nickname;
       if (!save_or_report(*context.profile, context.updates)) return;
       context.updates.show_nickname(nickname);
       (void)send_command(context.sender, window, context.updates, net::ChangeNickname{nickname});
     });
}

void install_voice_handlers(MainWindow& window, CommandContext context) {
  on(window.voice().toggle_mute, window, forward(context, net::ToggleMute{}));
  on(window.voice().toggle_sound, window, forward(context, net::ToggleSound{}));
  on(window.voice().toggle_voice, window, [context](MainWindow& window) mutable {
    // A running microphone test must stop before voice takes the devices.
    window.settings().cancel_microphone_test.call();
    (void)send_command(context.sender, window, context.updates, net::ToggleVoice{});
  });
}

void install_dialog_handlers(MainWindow& window, CommandContext context) {
  // Like the channel's destructive actions, on the channel shown when raised.
  on(window.dialogs().revoke_all_invites, window, [context](MainWindow& window) mutable {
    (void)send_command(context.sender, window, context.updates,
                       net::RevokeAllInvites{window.channel().channel_id.get_untracked()});
  });
  on(window.dialogs().create_invite, window, [context](MainWindow& window, int uses) mutable {
    // The range is checked before the cast, so only 1 to 1000 reach the unsigned CreateInvite
    // field.
    if (uses < 1 || uses > 1000) {
      context.updates.post_status("Укажи от 1 до 1000 использований");
      return;
    }
    (void)send_command(context.sender, window, context.updates,
                       net::CreateInvite{static_cast<std::uint32_t>(uses)});
  });
  // This uses try_send directly instead of send_command, so busy is not set. Joining is cleared
  // here only when nothing was queued; otherwise it stays set for finish_redeem or fail_redeem to
  // clear.
  on(window.dialogs().redeem_invite_link, window, [context](MainWindow& window, std::string field) {
    auto token = invite_token(field);
    if (token && context.sender.try_send(net::RedeemInvite{*token})) return;
    window.dialogs().dialog_status.set(
        token ? "Подожди завершения предыдущего действия и попробуй ещё раз." : token.error());
    window.dialogs().joining.set(false);
  });
  // Returns the link to the dialog's field. An empty string comes back with the status text set
  // below explaining why.
  on(window.dialogs().paste_invite_link, window, [context](MainWindow& window) -> std::string {
    // A missing clipboard is treated like one that holds no text.
    std::optional<std::string> text = context.clipboard ? context.clipboard->text() : std::nullopt;
    if (!text) {
      window.dialogs().dialog_status.set(
          "Буфер обмена занят или не содержит текста. Скопируй ссылку и попробуй снова.");
      return {};
    }
    auto link = parse_invite_link(*text);
    if (!link) {
      window.dialogs().dialog_status.set(link.error());
      return {};
    }
    // A parsed link clears any earlier status text.
    window.dialogs().dialog_status.set({});
    return *link;
  });
  on(window.dialogs().copy_invite_link, window, [context](MainWindow& window) {
    const std::string& link = window.dialogs().invite_link.get_untracked();
    // There is nothing to copy before an invite link was created or after it was cleared.
    if (link.empty()) return;
    if (!context.clipboard) {
      window.dialogs().dialog_status.set("Буфер обмена занят. Повтори копирование.");
      return;
    }
    context.clipboard->set_text(link);
    window.dialogs().dialog_status.set("Ссылка скопирована. Отправь её другу.");
  });
}

void install_settings_handlers(MainWindow& window, CommandContext context) {
  on(window.settings().apply_audio_devices, window,
     [context](MainWindow& window, std::string input, std::string output) mutable {
       // The command is built first, so the profile stores the same optional values the worker
       // receives.
       net::ApplyAudioDevices command{chosen_device(input), chosen_device(output)};
       std::lock_guard lock(context.profile->mutex);
       context.profile->profile.input_device = command.input_device;
       context.profile->profile.output_device = command.output_device;
       if (!save_or_report(*context.profile, context.updates)) return;
       // "Saved" only when the worker will apply it; otherwise the busy text stays.
       if (send_command(context.sender, window, context.updates, std::move(command))) {
         context.updates.post_status(
             "Настройки сохранены. Переподключение нужно только при смене устройства.");
       }
     });
  // Reduced motion is only saved; the worker gets no command, and a failed save is reported in the
  // status line.
  on(window.settings().reduce_motion_changed, window, [context](MainWindow&, bool on) mutable {
    std::lock_guard lock(context.profile->mutex);
    context.profile->profile.reduce_motion = on;
    (void)save_or_report(*context.profile, context.updates);
  });
}

}  // namespace

void install_command_handlers(MainWindow& window, CommandContext context) {
  // Each group gets its own copy of the context, while the profile, the in-flight flag and the
  // clipboard pointer stay shared among all of them.
  install_connection_handlers(window, context);
  install_channel_handlers(window, context);
  install_account_handlers(window, context);
  install_voice_handlers(window, context);
  install_dialog_handlers(window, context);
  install_settings_handlers(window, context);
}

}  // namespace qm::client
