#include "client/src/voice/media_stack.h"

#include <gtest/gtest.h>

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

// A module that is not there, and a file in its place that is no shared object.
std::vector<fs::path> unloadable_modules(const fs::path& folder) {
  const fs::path broken = folder / kMediaModuleName;
  std::ofstream(broken) << "not a shared object\n";
  return {folder / "missing" / kMediaModuleName, broken};
}

TEST(MediaStackWithoutItsModule, DevicesAndPeerConnectionsFailWithTheLoadersWords) {
  const platform::testing::TempFolder folder;
  auto runtime = runtime::Runtime::create().value();
  for (const auto& module : unloadable_modules(folder.path())) {
    SCOPED_TRACE(module.string());
    const MediaStack media(module);

    auto host = media.audio_hosts()();
    ASSERT_FALSE(host);
    EXPECT_NE(host.error().message.find(module.string()), std::string::npos)
        << host.error().message;
    EXPECT_FALSE(PulseAudioDeviceLister(std::make_shared<MediaStack>(module)).list_devices());

    // What the worker shows after "Не удалось подключить голос: ".
    auto connection = finish(runtime.spawn(media.peer_connections(runtime.handle())({})));
    ASSERT_FALSE(connection);
    EXPECT_EQ(connection.error().kind(), voice::VoiceError::Kind::web_rtc);
    EXPECT_EQ(voice::describe_voice_error(connection.error()), "WebRTC: " + host.error().message);
  }
}

TEST(MediaStackWithoutItsModule, TheSettingsPageSaysTheDeviceListCouldNotBeHad) {
  const platform::testing::TempFolder folder;
  for (const auto& module : unloadable_modules(folder.path())) {
    SCOPED_TRACE(module.string());
    testing::WindowOnEventLoop loop;
    auto runtime = runtime::Runtime::create().value();
    install_device_list_refresh(
        *loop.window,
        DeviceListContext{
            runtime.handle(),
            std::make_shared<PulseAudioDeviceLister>(std::make_shared<MediaStack>(module)),
            std::make_shared<SharedProfile>(),
            WindowUpdates(loop.dispatcher.poster(), loop.window->as_weak())});
    loop.window->settings().refresh_devices.call();
    run_events_until([&] { return !loop.window->dialogs().dialog_status.get().empty(); });
    EXPECT_EQ(loop.window->dialogs().dialog_status.get(),
              "Не удалось получить список звуковых устройств");
  }
}

// The module built beside this test program loads into it and makes real connections, so a
// symbol the module needs from the program and the program lacks shows here, not in a call.
TEST(MediaStackBesideTheProgram, BuildsAWebRtcBinConnection) {
  auto runtime = runtime::Runtime::create().value();
  auto connection =
      finish(runtime.spawn(MediaStack::beside_program()->peer_connections(runtime.handle())({})));
  ASSERT_TRUE(connection) << voice::describe_voice_error(connection.error());
  EXPECT_EQ((*connection)->connection_state().read(), voice::webrtc::ConnectionState::new_);
  EXPECT_TRUE(runtime.spawn((*connection)->close()).wait_for(std::chrono::seconds(30)));
}

}  // namespace
}  // namespace qm::client
