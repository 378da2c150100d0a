#include "client/ui/workspace/workspace_bars.h"

#include <memory>
#include <string>

#include "client/ui/window/main_window.h"
#include "client/ui/workspace/workspace_screen.h"
#include "ui/fatal.h"

namespace qm::client {
namespace {

// Runs `act` on the workspace's window while it lives.
template <class Act>
auto on_window(WorkspaceScreen& workspace, Act act) {
  return [&workspace, act] {
    if (const std::shared_ptr<MainWindow> window = workspace.parent<MainWindow>()) {
      act(*window);
    }
  };
}

template <class Read>
auto from_window(WorkspaceScreen& workspace, Read read) {
  return [&workspace, read] { return workspace.from_parent<MainWindow>(read); };
}

void init_rail(WorkspaceScreen& w, UiState& ui) {
  WorkspaceRail& rail = w.rail;
  rail.init(w, ui);
  rail.online.set_binding(from_window(w, [](MainWindow& m) { return m.online().get(); }));
  rail.height.set_binding(from_window(w, [](MainWindow& m) { return m.window_height(); }));
  rail.channels_requested.set_handler(on_window(w, [](MainWindow& m) {
    m.sidebar_open().set(m.window_width() < WorkspaceScreen::kChannelColumnFrom);
  }));
  rail.channels_toggled.set_handler(
      on_window(w, [](MainWindow& m) { m.sidebar_open().set(!m.sidebar_open().get_untracked()); }));
  rail.create_channel_requested.set_handler(on_window(w, [](MainWindow& m) {
    if (m.online().get_untracked()) {
      m.open_create_channel_dialog();
    } else {
      m.open_settings_dialog();
    }
  }));
  rail.join_link_requested.set_handler(on_window(w, [](MainWindow& m) {
    if (m.online().get_untracked()) {
      m.dialog_status().set(std::string());
      m.active_dialog().set(static_cast<int>(Dialog::join_link));
    } else {
      m.open_settings_dialog();
    }
  }));
  rail.app_settings_requested.set_handler(
      on_window(w, [](MainWindow& m) { m.open_settings_dialog(); }));
}

void init_header(WorkspaceScreen& w, UiState& ui) {
  ChannelHeader& header = w.header;
  header.channel_name.set_binding(
      from_window(w, [](MainWindow& m) { return m.channel_name().get(); }));
  header.online.set_binding(from_window(w, [](MainWindow& m) { return m.online().get(); }));
  header.busy.set_binding(from_window(w, [](MainWindow& m) { return m.busy().get(); }));
  header.connection_status.set_binding(
      from_window(w, [](MainWindow& m) { return m.connection_status().get(); }));
  header.compact.set_binding([&w] { return !w.channel_column_shown.get(); });
  header.show_channel_settings.set_binding(from_window(w, [](MainWindow& m) {
    return !m.channel_id().get().empty() && m.can_manage_channel().get();
  }));
  header.width.set_binding([&w] { return w.conversation_width.get(); });
  header.init(w, ui);
  header.invite_requested.set_handler(on_window(w, [](MainWindow& m) { m.open_invite_dialog(); }));
  header.settings_requested.set_handler(on_window(w, [](MainWindow& m) {
    m.active_dialog().set(static_cast<int>(Dialog::channel_management));
  }));
  header.channels_toggled.set_handler(
      on_window(w, [](MainWindow& m) { m.sidebar_open().set(!m.sidebar_open().get_untracked()); }));
}

void init_conversation(WorkspaceScreen& w, UiState& ui) {
  ConversationArea& chat = w.chat;
  chat.channel_name.set_binding(
      from_window(w, [](MainWindow& m) { return m.channel_name().get(); }));
  chat.messages.set_binding(from_window(w, [](MainWindow& m) { return m.messages().get(); }));
  chat.selected_channel_id.set_binding(
      from_window(w, [](MainWindow& m) { return m.channel_id().get(); }));
  chat.width.set_binding([&w] { return w.conversation_width.get(); });
  chat.online.set_binding(from_window(w, [](MainWindow& m) { return m.online().get(); }));
  chat.busy.set_binding(from_window(w, [](MainWindow& m) { return m.busy().get(); }));
  chat.init(w, ui);
  chat.request_settings.set_handler(on_window(w, [](MainWindow& m) { m.open_settings_dialog(); }));
  chat.request_create_channel.set_handler(
      on_window(w, [](MainWindow& m) { m.open_create_channel_dialog(); }));
  chat.request_join_link.set_handler([&w] { w.open_join_link_dialog(); });
  chat.request_invite.set_handler(on_window(w, [](MainWindow& m) { m.open_invite_dialog(); }));
}

}  // namespace

void init_workspace_bars(WorkspaceScreen& workspace) {
  const std::shared_ptr<MainWindow> window = workspace.parent<MainWindow>();
  if (!window) {
    ui::fatal("the workspace's rail and header need their main window");
  }
  init_rail(workspace, window->ui_state());
  init_header(workspace, window->ui_state());
  init_conversation(workspace, window->ui_state());
}

}  // namespace qm::client
