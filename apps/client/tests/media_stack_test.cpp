#include "client/src/voice/media_stack.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "client/src/audio/audio_devices.h"
#include "client/src/audio/pulse_audio_device_lister.h"
#include "client/src/window/commands.h"
#include "platform/testing/temp_folder.h"
#include "window_on_event_loop.h"

namespace qm::client {
namespace {

namespace fs = std::filesystem;
using testing::run_events_until;
using ConnectionResult = voice::VoiceResult<std::shared_ptr<voice::webrtc::PeerConnection>>;

// Waits on the test's thread for a runtime task; the limit only keeps a broken build from hanging.
template <class T>
T finish(runtime::JoinHandle<T> task) {
  if (!task.wait_for(std::chrono::seconds(30))) {
    ADD_FAILURE() << "the task did not end";
    std::abort();
  }
  return std::move(task.join_event().poll().value().value());
}

// Folders of modules that cannot be loaded: none there, and files in their place that are no
// shared objects.
std::vector<fs::path> unloadable_modules(const fs::path& folder) {
  for (const char* name : {kPulseModuleName, kWebRtcModuleName}) {
    std::ofstream(folder / name) << "not a shared object\n";
  }
  return {folder / "missing", folder};
}

TEST(MediaStackWithoutItsModule, DevicesAndPeerConnectionsFailWithTheLoadersWords) {
  const platform::testing::TempFolder folder;
  auto runtime = runtime::Runtime::create().value();
  for (const auto& modules : unloadable_modules(folder.path())) {
    SCOPED_TRACE(modules.string());
    const MediaStack media(modules);

    auto host = media.audio_hosts()();
    ASSERT_FALSE(host);
    EXPECT_NE(host.error().message.find((modules / kPulseModuleName).string()), std::string::npos)
        << host.error().message;
    EXPECT_FALSE(PulseAudioDeviceLister(std::make_shared<MediaStack>(modules)).list_devices());

    // What the worker shows after "Не удалось подключить голос: ".
    auto connection = finish(runtime.spawn(media.peer_connections(runtime.handle())({})));
    ASSERT_FALSE(connection);
    EXPECT_EQ(connection.error().kind(), voice::VoiceError::Kind::web_rtc);
    const auto shown = voice::describe_voice_error(connection.error());
    EXPECT_EQ(shown.rfind("WebRTC: ", 0), 0u) << shown;
    EXPECT_NE(shown.find((modules / kWebRtcModuleName).string()), std::string::npos) << shown;
  }
}

TEST(MediaStackWithoutItsModule, AnUnknownProgramFolderLoadsNothingFromTheLibraryPath) {
  const MediaStack media{fs::path{}};
  auto host = media.audio_hosts()();
  ASSERT_FALSE(host);
  EXPECT_NE(host.error().message.find("cannot find the program's folder"), std::string::npos)
      << host.error().message;
}

TEST(MediaStackWithoutItsModule, TheSettingsPageSaysTheDeviceListCouldNotBeHad) {
  const platform::testing::TempFolder folder;
  for (const auto& modules : unloadable_modules(folder.path())) {
    SCOPED_TRACE(modules.string());
    testing::WindowOnEventLoop loop;
    auto runtime = runtime::Runtime::create().value();
    install_device_list_refresh(
        *loop.window,
        DeviceListContext{
            runtime.handle(),
            std::make_shared<PulseAudioDeviceLister>(std::make_shared<MediaStack>(modules)),
            std::make_shared<SharedProfile>(),
            WindowUpdates(loop.dispatcher.poster(), loop.window->as_weak())});
    loop.window->settings().refresh_devices.call();
    run_events_until([&] { return !loop.window->dialogs().dialog_status.get().empty(); });
    EXPECT_EQ(loop.window->dialogs().dialog_status.get(),
              "Не удалось получить список звуковых устройств");
  }
}

// The peer-connection module built beside this test program loads into it and makes real
// connections, so a symbol the module needs from the program and the program lacks shows here,
// not in a call.
TEST(MediaStackBesideTheProgram, BuildsAWebRtcBinConnection) {
  auto runtime = runtime::Runtime::create().value();
  auto connection =
      finish(runtime.spawn(MediaStack::beside_program()->peer_connections(runtime.handle())({})));
  ASSERT_TRUE(connection) << voice::describe_voice_error(connection.error());
  EXPECT_EQ((*connection)->connection_state().read(), voice::webrtc::ConnectionState::new_);
  EXPECT_TRUE(runtime.spawn((*connection)->close()).wait_for(std::chrono::seconds(30)));
}

// The same for the sound-device module: pointed at a sound server that is not there, the answer
// is PulseAudio's, not the loader's.
TEST(MediaStackBesideTheProgram, LoadsTheSoundDeviceModule) {
  const platform::testing::TempFolder folder;
  ASSERT_EQ(setenv("PULSE_SERVER", ("unix:" + (folder / "no-server").string()).c_str(), 1), 0);
  auto host = MediaStack::beside_program()->audio_hosts()();
  unsetenv("PULSE_SERVER");
  ASSERT_FALSE(host);
  EXPECT_EQ(host.error().message.find(kPulseModuleName), std::string::npos) << host.error().message;
}

}  // namespace
}  // namespace qm::client
