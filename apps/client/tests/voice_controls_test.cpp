/*
 * Tests the voice bar and the per-user volume popup against the core's command handlers, with no
 * worker running. Clicks on the card or the popup queue worker commands, which the test drains
 * with queued() and checks. The test then plays the worker's part by calling WindowUpdates itself
 * and running the posted work with deliver(). Volume changes go through VolumeSaves, which
 * publishes them on a watch at once but writes the profile file only when its single-shot timer
 * fires. The tests advance the manual timers to see the save. The voice card lives in a window of
 * its own, next to the main window.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "client/src/voice/volume_saves.h"
#include "client/src/window/commands.h"
#include "client/src/window/window_updates.h"
#include "client/ui/testing/main_window_fixture.h"
#include "client/ui/testing/voice_card_host.h"
#include "manual_timers.h"
#include "platform/testing/temp_folder.h"
#include "runtime/ui_poster.h"
#include "ui/model/item_walk.h"

namespace qm::client {
namespace {

namespace net = network;
using namespace std::chrono_literals;

// What must outlive the fixture's window: the GUI application, and the timers that the
// window's volume handler keeps.
struct WindowSurroundings {
  // QApplication keeps references to argc and argv, so they are members declared before it. name
  // holds the 12 letters of client_tests plus the terminator.
  int argc = 1;
  char name[13] = "client_tests";
  char* argv[2] = {name, nullptr};
  QApplication application{argc, argv};
  // WindowSurroundings is listed before MainWindowFixture among the bases. So the application and
  // these timers are built before the fixture's window and destroyed after it.
  testing::ManualTimers timers_;
};

// The offscreen main window with the core's handlers installed and no worker: the test takes
// the queued commands itself and answers with the updates the worker would post.
class VoiceControlsThroughTheCore : public WindowSurroundings, public testing::MainWindowFixture {
 protected:
  // Installs the core's handlers and the volume saves on the main window and renders it once. It
  // then points the card's tree context at the fixture's step queue, ticker, measurer and the
  // card's window, and only after that lets show_voice_card build the bar in it.
  VoiceControlsThroughTheCore() {
    profile_->profile = default_profile();
    profile_->path = folder_ / "profile.json";
    install_command_handlers(*window_, context_);
    saves_->install(*window_);
    render();
    host_context_->step_queue = &steps_;
    host_context_->ticker = &ticker_;
    host_context_->measurer = &measurer_;
    host_context_->window = card_;
    host_ = testing::show_voice_card(*card_, host_context_, window_);
  }

  // Runs what the worker posted, then the frames that show it.
  void deliver() {
    // processEvents runs the work that WindowUpdates posted through the dispatcher. Only after
    // that do the two renders show the new state, one for the main window and one for the card's
    // window.
    QCoreApplication::processEvents();
    render();
    (void)card_->render_now();
  }
  // Drains every command queued since the last call, without blocking, so each check sees only the
  // commands of one action.
  std::vector<net::WorkerCommand> queued() {
    std::vector<net::WorkerCommand> commands;
    while (auto command = queue_.receiver.try_receive()) commands.push_back(std::move(*command));
    return commands;
  }
  template <class Command>
  static bool only(const std::vector<net::WorkerCommand>& commands) {
    return commands.size() == 1 && std::holds_alternative<Command>(commands[0]);
  }
  // Clicks bar node face at its horizontal centre: its window position plus half its width, at a
  // fixed vertical offset of 17. The press and release go to the card window's input, not the main
  // window's.
  void click_bar(std::uint32_t face) {
    const std::shared_ptr<VoiceControlBar> bar = host_->bar.instance();
    const auto position = ui::item_window_position(bar, face);
    const float x = position->first + bar->item_rect(face).width / 2;
    const float y = position->second + 17;
    card_->input().pointer_pressed(x, y, ui::PointerButton::Left);
    card_->input().pointer_released(x, y, ui::PointerButton::Left);
  }
  std::string first_icon() {
    return host_->bar.instance()->microphone.content.instance()->icon.icon_name.get();
  }
  // A click on popup node `face` in the main window.
  void click_popup(std::uint32_t face) {
    const std::shared_ptr<UserVolumePopup> popup =
        window_->workspace()->user_volume_popup.instance();
    const auto position = ui::item_window_position(popup, face);
    const float x = position->first + popup->item_rect(face).width / 2;
    const float y = position->second + 17;
    input().pointer_pressed(x, y, ui::PointerButton::Left);
    input().pointer_released(x, y, ui::PointerButton::Left);
    // Renders right away, so a caller can check the popup's effect without deliver().
    render();
  }

  runtime::UiDispatcher dispatcher_;
  platform::testing::TempFolder folder_;
  // The handlers send commands into this queue, and queued() drains its receiver the way the
  // worker would. It has the real kCommandQueueCapacity.
  runtime::BoundedQueue<net::WorkerCommand> queue_ =
      runtime::make_bounded_queue<net::WorkerCommand>(net::kCommandQueueCapacity);
  std::shared_ptr<SharedProfile> profile_ = std::make_shared<SharedProfile>();
  // Posts through the dispatcher to a weak handle of the window, as the worker's reports do.
  WindowUpdates updates_{dispatcher_.poster(), window_->as_weak()};
  CommandContext context_{queue_.sender, updates_, profile_,
                          std::make_shared<std::atomic<bool>>(false), &clipboard_};
  // Declared before saves_, which moves the sender out when it is built. The receiver stays here
  // so that a test can read a volume before it is saved.
  runtime::Watch<VolumeSettings> published_ = runtime::make_watch(VolumeSettings{});
  std::shared_ptr<VolumeSaves> saves_ = std::make_shared<VolumeSaves>(
      profile_, std::move(published_.sender), timers_.factory()(TimerKind::single_shot));
  // The card's own window, whose clock callback returns the fixture's now_.
  std::shared_ptr<ui::Window> card_ = *ui::Window::create(
      ui::WindowServices{steps_, ticker_, measurer_, &clipboard_, [this] { return now_; }});
  std::shared_ptr<ui::TreeContext> host_context_ = std::make_shared<ui::TreeContext>();
  std::shared_ptr<testing::VoiceCardHost> host_;
};

// Every toggle only queues a command. The bar changes only when the test posts the matching
// update, and the connecting state alone shows no bar.
TEST_F(VoiceControlsThroughTheCore, TheBarQueuesTogglesAndShowsOnlyWhatTheWorkerReports) {
  updates_.show_voice_connecting();
  deliver();
  EXPECT_EQ(host_->bar.instance(), nullptr);
  updates_.show_voice_connected();
  deliver();
  ASSERT_NE(host_->bar.instance(), nullptr);

  click_bar(4);
  deliver();
  // A click on bar node 4 must queue exactly one ToggleMute.
  EXPECT_TRUE(only<net::ToggleMute>(queued()));
  EXPECT_EQ(first_icon(), "mic") << "no change before the worker reports one";
  EXPECT_FALSE(window_->connection().busy.get()) << "the voice toggles never mark the window busy";
  updates_.show_microphone_muted(true);
  deliver();
  EXPECT_EQ(first_icon(), "mic-off");
  EXPECT_EQ(host_->bar.instance()->item_a11y_text(
                ui::accessible_node_of<&VoiceControlBar::microphone>(), ui::A11yTextKind::Label),
            "Включить микрофон");
  updates_.show_microphone_muted(false);
  deliver();
  EXPECT_EQ(first_icon(), "mic");
  // mark_microphone_muted takes no argument and must also give the muted icon.
  updates_.mark_microphone_muted();
  deliver();
  EXPECT_EQ(first_icon(), "mic-off");

  click_bar(8);
  deliver();
  EXPECT_TRUE(only<net::ToggleSound>(queued()));
  updates_.show_sound_off(true);
  deliver();
  EXPECT_EQ(host_->bar.instance()->sound.content.instance()->icon.icon_name.get(), "sound-off");
  EXPECT_EQ(host_->bar.instance()->item_a11y_text(ui::accessible_node_of<&VoiceControlBar::sound>(),
                                                  ui::A11yTextKind::Label),
            "Включить звук");

  click_bar(12);
  deliver();
  EXPECT_TRUE(only<net::ToggleVoice>(queued()));
  // show_voice_left and show_voice_off each remove the bar. The second is tested after a
  // reconnect, so the bar exists before it runs.
  updates_.show_voice_left();
  deliver();
  EXPECT_EQ(host_->bar.instance(), nullptr);

  updates_.show_voice_connected();
  deliver();
  ASSERT_NE(host_->bar.instance(), nullptr);
  updates_.show_voice_off();
  deliver();
  EXPECT_EQ(host_->bar.instance(), nullptr);
}

TEST_F(VoiceControlsThroughTheCore, ThePopupsButtonsAreSavedForTheParticipant) {
  // A participant id of qm_ followed by 64 letters a, 67 characters in all.
  const std::string id = "qm_" + std::string(64, 'a');
  window_->voice().voice_roster.set(
      make_row_model<VoiceRosterEntry>({{id, "Ann", 100, false, false}}));
  // What a roster row asks for.
  window_->states().open_user_volume_dialog(id, "Ann", 100);
  render();

  // Popup node 21 must set the volume to 0 at once, both in the roster row and in the published
  // settings. The profile file is written only after kSaveDelay passes on the manual timers.
  click_popup(21);
  EXPECT_EQ(window_->voice().voice_roster.get()->row_data(0)->volume, 0);
  EXPECT_EQ(published_.receiver.read().user_volumes.at(id), 0);
  EXPECT_FALSE(std::filesystem::exists(profile_->path)) << "saved only when the timer fires";
  timers_.advance(VolumeSaves::kSaveDelay);
  EXPECT_EQ(load_profile(profile_->path)->user_volumes.at(id), 0);

  // Node 25 must bring the volume back to 100. After the save the profile has no entry for the id.
  click_popup(25);
  timers_.advance(VolumeSaves::kSaveDelay);
  EXPECT_EQ(window_->voice().voice_roster.get()->row_data(0)->volume, 100);
  EXPECT_FALSE(load_profile(profile_->path)->user_volumes.contains(id)) << "100 is no entry";
}

TEST_F(VoiceControlsThroughTheCore, TheTwoHundredAndFirstVolumeIsReportedAndKeptOnScreen) {
  // Fills the profile with 200 entries, so the newcomer's volume would be the 201st. snprintf
  // writes qm_ and then i as 64 zero-padded hex digits. For example, i = 10 gives qm_, then 63
  // zeros, then a: 67 characters plus the terminator in the 68-byte buffer.
  for (int i = 0; i < 200; ++i) {
    char id[68];
    std::snprintf(id, sizeof id, "qm_%064x", i);
    profile_->profile.user_volumes[id] = 50;
  }
  const std::string newcomer = "qm_" + std::string(64, 'f');
  window_->states().open_user_volume_dialog(newcomer, "Nova", 100);
  render();
  const std::shared_ptr<UserVolumePopup> popup = window_->workspace()->user_volume_popup.instance();
  // Sets the slider through its accessibility action instead of a pointer drag.
  popup->perform_item_action(ui::accessible_node_of<&UserVolumePopup::slider>(),
                             ui::ActionSetValue{"30"});
  render();
  // The popup must say that the volume was not saved. Even so, the readout and the dialog's value
  // still show 30, and the profile gains no entry for the newcomer.
  EXPECT_EQ(popup->item_a11y_text(ui::node_of<&UserVolumePopup::status>(), ui::A11yTextKind::Label),
            "Громкость не сохранена: личная громкость уже задана для 200 участников.");
  EXPECT_EQ(
      popup->item_a11y_text(ui::node_of<&UserVolumePopup::readout>(), ui::A11yTextKind::Label),
      "30%");
  EXPECT_EQ(window_->dialogs().user_volume_value.get(), 30);
  EXPECT_FALSE(profile_->profile.user_volumes.contains(newcomer));
}

}  // namespace
}  // namespace qm::client
