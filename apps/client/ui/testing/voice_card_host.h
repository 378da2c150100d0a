#pragma once

#include <memory>

#include "client/ui/voice/voice_control_bar.h"
#include "client/ui/window/main_window.h"
#include "ui/model/component.h"
#include "ui/model/conditional.h"
#include "ui/model/items.h"
#include "ui/render/window.h"

namespace qm::client::testing {

// Stands in for the sidebar's voice card: 228 wide, it shows the control bar at x 12 while
// the main window is in voice, binds the bar to the window's states and forwards its three
// callbacks to the window's. The window must outlive the host.
class VoiceCardHost final : public ui::ComponentOf<VoiceCardHost> {
 public:
  static constexpr float kWidth = 228;
  static constexpr float kHeight = 56;
  static constexpr float kBarX = 12;
  static constexpr float kBarY = 12;
  static constexpr ui::Color kFill = ui::Color::from_rgb(0x1A1824);

  VoiceCardHost(ui::ComponentLinks links, std::shared_ptr<MainWindow> window)
      : ComponentOf(std::move(links)), window_(window) {
    root.background.set(kFill);
    bar.condition.set_binding([window = window_] {
      const std::shared_ptr<MainWindow> w = window.lock();
      return w && w->voice().voice_connected.get();
    });
  }

  ui::WindowItem root;
  ui::Conditional<VoiceControlBar> bar{[this](VoiceControlBar& b) { set_up(b); }};

  static ui::NodeDecl declare_tree() {
    return ui::item<&VoiceCardHost::root>(ui::dynamic<&VoiceCardHost::bar>());
  }
  static constexpr auto dynamic_parts() { return ui::DynamicParts<&VoiceCardHost::bar>{}; }

 private:
  void set_up(VoiceControlBar& b) {
    const std::shared_ptr<MainWindow> window = window_.lock();
    b.set_up(window->ui_state());
    b.root.x.set(kBarX);
    b.root.y.set(kBarY);
    // The card's 228 less its padding and the card's own inset on both sides.
    b.root.width.set(kWidth - 2 * (16 + 12));
    const auto read = [weak = window_](auto get) {
      return [weak, get] {
        const std::shared_ptr<MainWindow> w = weak.lock();
        return w && get(*w);
      };
    };
    b.muted.set_binding(read([](MainWindow& w) { return w.voice().muted.get(); }));
    b.sound_off.set_binding(read([](MainWindow& w) { return w.voice().sound_off.get(); }));
    const auto forward = [weak = window_](auto callback) {
      return [weak, callback] {
        if (const std::shared_ptr<MainWindow> w = weak.lock()) {
          (w->voice().*callback).call();
        }
      };
    };
    b.toggle_mute.set_handler(forward(&VoiceState::toggle_mute));
    b.toggle_sound.set_handler(forward(&VoiceState::toggle_sound));
    b.toggle_voice.set_handler(forward(&VoiceState::toggle_voice));
  }

  std::weak_ptr<MainWindow> window_;
};

// A second offscreen window, of the card's size, on the main window's services.
inline std::shared_ptr<VoiceCardHost> show_voice_card(ui::Window& platform,
                                                      std::shared_ptr<ui::TreeContext> context,
                                                      std::shared_ptr<MainWindow> window) {
  auto host = ui::make_root<VoiceCardHost>(std::move(context), std::move(window));
  platform.set_root(host);
  platform.resize(static_cast<int>(VoiceCardHost::kWidth),
                  static_cast<int>(VoiceCardHost::kHeight));
  return host;
}

}  // namespace qm::client::testing
