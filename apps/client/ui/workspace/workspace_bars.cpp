/*
 * Wires the workspace's rail, channel header and conversation area to the window. Each child's
 * inputs are bound to readings of the shared window states, and each child's callbacks get
 * handlers that change those states, mostly by opening a dialog or toggling the overlay sidebar.
 * init_bars runs the rail, then the header, then the conversation, all with the same UiState. The
 * rail is initialised before its bindings are set; the header and the conversation are initialised
 * after theirs.
 */
#include <memory>
#include <string>

#include "client/ui/workspace/workspace_screen.h"

namespace qm::client {
namespace {

// Runs `act` on the workspace's window state.
template <class Act>
auto on_window(WorkspaceScreen& workspace, Act act) {
  // The handler holds a reference to the states object, not a copy, so every call acts on their
  // current values; act itself is copied in.
  return [&states = workspace.states(), act] { act(states); };
}

// Uses the same capture as on_window but returns what read yields, for use as a property binding;
// the get() calls inside read are what the binding follows.
template <class Read>
auto from_window(WorkspaceScreen& workspace, Read read) {
  return [&states = workspace.states(), read] { return read(states); };
}

void init_rail(WorkspaceScreen& w, UiState& ui) {
  WorkspaceRail& rail = w.rail;
  rail.init(w, ui);
  rail.online.set_binding(
      from_window(w, [](const WindowStates& m) { return m.connection.online.get(); }));
  rail.height.set_binding(
      from_window(w, [](const WindowStates& m) { return m.window_height.get(); }));
  // The logo's request opens the overlay sidebar only below the inline column's breakpoint; at or
  // above it, the same call closes the sidebar.
  rail.channels_requested.set_handler(on_window(w, [](const WindowStates& m) {
    m.channel.sidebar_open.set(m.window_width.get() < WorkspaceScreen::kChannelColumnFrom);
  }));
  rail.channels_toggled.set_handler(on_window(w, [](const WindowStates& m) {
    // get_untracked reads the current value for the flip without making sidebar_open a dependency
    // of the handler.
    m.channel.sidebar_open.set(!m.channel.sidebar_open.get_untracked());
  }));
  // While offline, both the create request and the join request fall back to the settings dialog.
  rail.create_channel_requested.set_handler(on_window(w, [](const WindowStates& m) {
    if (m.connection.online.get_untracked()) {
      m.open_create_channel_dialog();
    } else {
      m.open_settings_dialog();
    }
  }));
  rail.join_link_requested.set_handler(on_window(w, [](const WindowStates& m) {
    if (m.connection.online.get_untracked()) {
      // The status is cleared before the dialog switch, so the join dialog opens without a
      // leftover banner.
      m.dialogs.dialog_status.set(std::string());
      m.dialogs.active_dialog.set(Dialog::join_link);
    } else {
      m.open_settings_dialog();
    }
  }));
  rail.app_settings_requested.set_handler(
      on_window(w, [](const WindowStates& m) { m.open_settings_dialog(); }));
}

void init_header(WorkspaceScreen& w, UiState& ui) {
  ChannelHeader& header = w.header;
  header.channel_name.set_binding(
      from_window(w, [](const WindowStates& m) { return m.channel.channel_name.get(); }));
  header.online.set_binding(
      from_window(w, [](const WindowStates& m) { return m.connection.online.get(); }));
  header.busy.set_binding(
      from_window(w, [](const WindowStates& m) { return m.connection.busy.get(); }));
  header.connection_status.set_binding(
      from_window(w, [](const WindowStates& m) { return m.connection.connection_status.get(); }));
  // The header is compact whenever the inline channel column is hidden.
  header.compact.set_binding([&w] { return !w.channel_column_shown.get(); });
  // Needs both a selected channel (a non-empty id) and the right to manage it.
  header.show_channel_settings.set_binding(from_window(w, [](const WindowStates& m) {
    return !m.channel.channel_id.get().empty() && m.channel.can_manage_channel.get();
  }));
  header.width.set_binding([&w] { return w.conversation_width.get(); });
  header.init(w, ui);
  header.invite_requested.set_handler(
      on_window(w, [](const WindowStates& m) { m.open_invite_dialog(); }));
  header.settings_requested.set_handler(on_window(
      w, [](const WindowStates& m) { m.dialogs.active_dialog.set(Dialog::channel_management); }));
  header.channels_toggled.set_handler(on_window(w, [](const WindowStates& m) {
    m.channel.sidebar_open.set(!m.channel.sidebar_open.get_untracked());
  }));
}

void init_conversation(WorkspaceScreen& w, UiState& ui) {
  ConversationArea& chat = w.chat;
  chat.channel_name.set_binding(
      from_window(w, [](const WindowStates& m) { return m.channel.channel_name.get(); }));
  chat.messages.set_binding(
      from_window(w, [](const WindowStates& m) { return m.channel.messages.get(); }));
  chat.selected_channel_id.set_binding(
      from_window(w, [](const WindowStates& m) { return m.channel.channel_id.get(); }));
  chat.width.set_binding([&w] { return w.conversation_width.get(); });
  chat.online.set_binding(
      from_window(w, [](const WindowStates& m) { return m.connection.online.get(); }));
  chat.busy.set_binding(
      from_window(w, [](const WindowStates& m) { return m.connection.busy.get(); }));
  chat.init(w, ui);
  chat.request_settings.set_handler(
      on_window(w, [](const WindowStates& m) { m.open_settings_dialog(); }));
  chat.request_create_channel.set_handler(
      on_window(w, [](const WindowStates& m) { m.open_create_channel_dialog(); }));
  // Unlike its siblings, this request goes through the workspace's own method rather than the
  // window states.
  chat.request_join_link.set_handler([&w] { w.open_join_link_dialog(); });
  chat.request_invite.set_handler(
      on_window(w, [](const WindowStates& m) { m.open_invite_dialog(); }));
}

}  // namespace

void WorkspaceScreen::init_bars() {
  UiState& ui = states().ui;
  init_rail(*this, ui);
  init_header(*this, ui);
  init_conversation(*this, ui);
}

}  // namespace qm::client
