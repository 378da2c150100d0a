/*
 * Connects a sidebar column to the window state and wraps it as an overlay. A dimmed backdrop lies
 * right of the rail, a touch area over it closes the overlay, and the column is centred in the
 * space beside the rail. `connect_sidebar` does the shared wiring. `Sidebar::init` then replaces
 * the channel handler so that a pick also closes the overlay, so it must run after
 * `connect_sidebar`. The workspace must call `attach` first, or `init` stops with a fatal error.
 */
#include "client/ui/sidebar/sidebar.h"

#include <utility>

#include "client/ui/widgets/theme.h"
#include "ui/fatal.h"

namespace qm::client {

void connect_sidebar(SidebarContent& sidebar, const WindowStates& states) {
  // Each binding captures one state property by reference and reads it with `get`, so the column
  // follows that property. The handlers below capture `states` by reference too, so the window
  // state must outlive the column.
  const auto read = [](auto& property) { return [&property] { return property.get(); }; };
  sidebar.channel_id.set_binding(read(states.channel.channel_id));
  sidebar.busy.set_binding(read(states.connection.busy));
  sidebar.channel_list.set_binding(read(states.channel.channels));
  sidebar.online.set_binding(read(states.connection.online));
  sidebar.sound_off.set_binding(read(states.voice.sound_off));
  sidebar.window_height.set_binding(read(states.window_height));
  sidebar.is_admin.set_binding(read(states.channel.is_admin));
  sidebar.mic_muted.set_binding(read(states.voice.muted));
  sidebar.nickname.set_binding(read(states.account.nickname));
  sidebar.profile_caption.set_binding(read(states.account.account_id_short));
  sidebar.voice_connected.set_binding(read(states.voice.voice_connected));
  sidebar.voice_connecting.set_binding(read(states.voice.voice_connecting));
  sidebar.voice_level.set_binding(read(states.voice.voice_level));
  sidebar.voice_roster.set_binding(read(states.voice.voice_roster));
  sidebar.voice_status.set_binding(read(states.voice.voice_status));

  sidebar.select_channel.set_handler(
      [&states](const std::string& id) { states.channel.select_channel.call(id); });
  sidebar.toggle_voice.set_handler([&states] { states.voice.toggle_voice.call(); });
  sidebar.toggle_mute.set_handler([&states] { states.voice.toggle_mute.call(); });
  sidebar.toggle_sound.set_handler([&states] { states.voice.toggle_sound.call(); });
  sidebar.open_create_channel.set_handler([&states] { states.open_create_channel_dialog(); });
  sidebar.open_settings.set_handler([&states] { states.open_settings_dialog(); });
  sidebar.open_user_volume.set_handler(
      [&states](const std::string& id, const std::string& name, int volume) {
        states.open_user_volume_dialog(id, name, volume);
      });
}

void Sidebar::init() {
  // `attach` sets `states_`; without it nothing below can bind.
  if (states_ == nullptr) {
    ui::fatal("the sidebar overlay without its window state");
  }
  const WindowStates& states = *states_;
  backdrop.x.set(kRailWidth);
  // Example: a 400-px window leaves 400 − 72 = 328 px of backdrop beside the rail.
  backdrop.width.set_binding([&states] { return states.window_width.get() - kRailWidth; });
  backdrop.height.set_binding([&states] { return states.window_height.get(); });
  backdrop.background.set(theme::workspace::kDrawerBackdrop);
  // The touch area copies the backdrop's size, so a click anywhere on the dimmed part closes the
  // overlay.
  backdrop_touch.width.set_binding([this] { return backdrop.width.get(); });
  backdrop_touch.height.set_binding([this] { return backdrop.height.get(); });
  backdrop_touch.clicked.set_handler([&states] { states.channel.sidebar_open.set(false); });

  content.init(*this, states.ui);
  connect_sidebar(content, states);
  // The join link is the one action the window state does not answer; the function passed to
  // `attach` answers it.
  content.open_join_link.set_handler([this] { open_join_link_(); });
  // Picking a channel here also closes the overlay.
  content.select_channel.set_handler([&states](const std::string& id) {
    states.channel.select_channel.call(id);
    states.channel.sidebar_open.set(false);
  });
  // The content is a child of the backdrop, so this x is measured from the rail's edge. Example: a
  // 400-px window and a column of width W give x = (328 − W) / 2, which is negative when W is
  // wider than 328.
  content.root.x.set_binding([&states] {
    return (states.window_width.get() - kRailWidth - SidebarContent::kWidth) * 0.5F;
  });
}

}  // namespace qm::client
