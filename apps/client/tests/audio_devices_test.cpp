/*
 * Tests how the audio device drop-downs are built and refreshed. build_device_entries is checked
 * directly, as a function of the listed names and the saved choice. The DeviceListRefresh fixture
 * wires install_device_list_refresh to a real window on an event loop, a runtime, a fake lister
 * and a shared profile. Each test then triggers a settings action and pumps the event loop until
 * the lists or the status change.
 */
#include "client/src/audio/audio_devices.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "client/src/window/commands.h"
#include "fake_audio_device_lister.h"
#include "window_on_event_loop.h"

namespace qm::client {
namespace {

using testing::run_events_until;

using Entries = std::vector<std::string>;

// Traced through the third case: the repeated "b" appears once, and the expected order matches
// byte-wise comparison, so "B" comes before "a" and the Cyrillic name comes last. A saved device
// that is not listed is appended after the sorted names. When the saved device is already listed,
// as in the last case, it appears only once.
TEST(DeviceEntries, DefaultFirstThenSortedUniqueNamesThenAnUnpluggedSavedDevice) {
  EXPECT_EQ(build_device_entries({}, std::nullopt), Entries{"По умолчанию"});
  EXPECT_EQ(build_device_entries({}, "USB Mic"), (Entries{"По умолчанию", "USB Mic"}));
  EXPECT_EQ(build_device_entries({"микрофон", "b", "B", "a", "b"}, std::nullopt),
            (Entries{"По умолчанию", "B", "a", "b", "микрофон"}));
  EXPECT_EQ(build_device_entries({"b", "a"}, "Zed"), (Entries{"По умолчанию", "a", "b", "Zed"}));
  EXPECT_EQ(build_device_entries({"b", "a"}, "b"), (Entries{"По умолчанию", "a", "b"}));
}

// Copies every row of a model into a vector. value() assumes that each index below row_count has
// data.
Entries rows(const RowModel<std::string>& model) {
  Entries out;
  for (std::size_t i = 0; i < model->row_count(); ++i) out.push_back(model->row_data(i).value());
  return out;
}

class DeviceListRefresh : public ::testing::Test {
 protected:
  // The WindowUpdates gets the loop's poster and a weak window handle, so the list updates run on
  // the loop's thread and are skipped once the window is gone.
  DeviceListRefresh() {
    install_device_list_refresh(
        *window_, DeviceListContext{runtime_.handle(), lister_, profile_,
                                    WindowUpdates(loop_.dispatcher.poster(), window_->as_weak())});
  }

  // loop_ is declared first, so window_ binds to an already constructed window before the
  // constructor body uses it.
  testing::WindowOnEventLoop loop_;
  std::shared_ptr<MainWindow>& window_ = loop_.window;
  runtime::Runtime runtime_ = std::move(runtime::Runtime::create().value());
  std::shared_ptr<testing::FakeAudioDeviceLister> lister_ =
      std::make_shared<testing::FakeAudioDeviceLister>();
  std::shared_ptr<SharedProfile> profile_ = std::make_shared<SharedProfile>();
};

// The input list collapses the repeated "USB mic" and appends the unplugged saved mic last. The
// saved output "HDMI" is already listed, so it is not added again.
TEST_F(DeviceListRefresh, OpeningSettingsFillsBothListsFromTheLister) {
  lister_->set_devices({{"USB mic", "Built-in mic", "USB mic"}, {"Speakers", "HDMI"}});
  profile_->profile.input_device = "Unplugged mic";
  profile_->profile.output_device = "HDMI";
  window_->states().open_settings_dialog();
  // More than one row means more than the default entry alone.
  run_events_until([&] { return window_->settings().output_devices.get()->row_count() > 1; });
  EXPECT_EQ(rows(window_->settings().input_devices.get()),
            (Entries{"По умолчанию", "Built-in mic", "USB mic", "Unplugged mic"}));
  EXPECT_EQ(rows(window_->settings().output_devices.get()),
            (Entries{"По умолчанию", "HDMI", "Speakers"}));
}

TEST_F(DeviceListRefresh, AFailingListerSaysSoAndKeepsThePreviousLists) {
  lister_->set_devices({{"Mic"}, {"Speakers"}});
  window_->settings().refresh_devices.call();
  run_events_until([&] { return window_->settings().output_devices.get()->row_count() > 1; });

  // The first refresh already filled both lists. The second, failing refresh must set the status
  // text and leave those rows untouched.
  lister_->fail("Connection refused");
  window_->settings().refresh_devices.call();
  run_events_until([&] { return !window_->dialogs().dialog_status.get().empty(); });
  EXPECT_EQ(window_->dialogs().dialog_status.get(),
            "Не удалось получить список звуковых устройств");
  EXPECT_EQ(rows(window_->settings().input_devices.get()), (Entries{"По умолчанию", "Mic"}));
  EXPECT_EQ(rows(window_->settings().output_devices.get()), (Entries{"По умолчанию", "Speakers"}));
}

}  // namespace
}  // namespace qm::client
