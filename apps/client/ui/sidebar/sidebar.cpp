#include "client/ui/sidebar/sidebar.h"

#include <utility>

#include "client/ui/widgets/theme.h"
#include "client/ui/window/main_window.h"
#include "client/ui/workspace/workspace_screen.h"
#include "ui/fatal.h"

namespace qm::client {

void connect_sidebar(SidebarContent& sidebar, std::function<std::shared_ptr<MainWindow>()> window) {
  // Once the window is gone every input reads its default and every action does nothing.
  const auto read = [window](auto property) {
    return [window, property] {
      const std::shared_ptr<MainWindow> w = window();
      return w ? property(*w) : decltype(property(*w)){};
    };
  };
  sidebar.channel_id.set_binding(read([](MainWindow& w) { return w.channel_id().get(); }));
  sidebar.busy.set_binding(read([](MainWindow& w) { return w.busy().get(); }));
  sidebar.channel_list.set_binding(read([](MainWindow& w) { return w.channels().get(); }));
  sidebar.online.set_binding(read([](MainWindow& w) { return w.online().get(); }));
  sidebar.sound_off.set_binding(read([](MainWindow& w) { return w.sound_off().get(); }));
  sidebar.window_height.set_binding(read([](MainWindow& w) { return w.window_height(); }));
  sidebar.is_admin.set_binding(read([](MainWindow& w) { return w.is_admin().get(); }));
  sidebar.mic_muted.set_binding(read([](MainWindow& w) { return w.muted().get(); }));
  sidebar.nickname.set_binding(read([](MainWindow& w) { return w.nickname().get(); }));
  sidebar.profile_caption.set_binding(
      read([](MainWindow& w) { return w.account_id_short().get(); }));
  sidebar.voice_connected.set_binding(
      read([](MainWindow& w) { return w.voice_connected().get(); }));
  sidebar.voice_connecting.set_binding(
      read([](MainWindow& w) { return w.voice_connecting().get(); }));
  sidebar.voice_level.set_binding(read([](MainWindow& w) { return w.voice_level().get(); }));
  sidebar.voice_roster.set_binding(read([](MainWindow& w) { return w.voice_roster().get(); }));
  sidebar.voice_status.set_binding(read([](MainWindow& w) { return w.voice_status().get(); }));

  const auto act = [window](auto action) {
    return [window, action](auto&&... args) {
      if (const std::shared_ptr<MainWindow> w = window()) {
        action(*w, args...);
      }
    };
  };
  sidebar.select_channel.set_handler(
      act([](MainWindow& w, const std::string& id) { w.select_channel().call(id); }));
  sidebar.toggle_voice.set_handler(act([](MainWindow& w) { w.toggle_voice().call(); }));
  sidebar.toggle_mute.set_handler(act([](MainWindow& w) { w.toggle_mute().call(); }));
  sidebar.toggle_sound.set_handler(act([](MainWindow& w) { w.toggle_sound().call(); }));
  sidebar.open_create_channel.set_handler(
      act([](MainWindow& w) { w.open_create_channel_dialog(); }));
  sidebar.open_settings.set_handler(act([](MainWindow& w) { w.open_settings_dialog(); }));
  sidebar.open_user_volume.set_handler(
      act([](MainWindow& w, const std::string& id, const std::string& name, int volume) {
        w.open_user_volume_dialog(id, name, volume);
      }));
}

void Sidebar::init() {
  if (!window_) {
    ui::fatal("the sidebar overlay without its window");
  }
  const auto window = window_;
  const auto width = [window] {
    const std::shared_ptr<MainWindow> w = window();
    return w ? w->window_width() : 0.0F;
  };
  const auto height = [window] {
    const std::shared_ptr<MainWindow> w = window();
    return w ? w->window_height() : 0.0F;
  };
  backdrop.x.set(kRailWidth);
  backdrop.width.set_binding([width] { return width() - kRailWidth; });
  backdrop.height.set_binding(height);
  backdrop.background.set(theme::workspace::kDrawerBackdrop);
  backdrop_touch.width.set_binding([this] { return backdrop.width.get(); });
  backdrop_touch.height.set_binding([this] { return backdrop.height.get(); });
  backdrop_touch.clicked.set_handler([window] {
    if (const std::shared_ptr<MainWindow> w = window()) {
      w->sidebar_open().set(false);
    }
  });

  const std::shared_ptr<MainWindow> w = window();
  if (!w) {
    ui::fatal("the sidebar overlay without its window");
  }
  content.init(*this, w->ui_state());
  connect_sidebar(content, window);
  content.open_join_link.set_handler([this] {
    if (const auto workspace = parent<WorkspaceScreen>()) {
      workspace->open_join_link_dialog();
    }
  });
  // Picking a channel here also closes the overlay.
  content.select_channel.set_handler([window](const std::string& id) {
    if (const std::shared_ptr<MainWindow> main = window()) {
      main->select_channel().call(id);
      main->sidebar_open().set(false);
    }
  });
  content.root.x.set_binding(
      [width] { return (width() - kRailWidth - SidebarContent::kWidth) * 0.5F; });
}

}  // namespace qm::client
