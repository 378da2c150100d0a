#include "client/src/voice/media_stack.h"

#include <dlfcn.h>

#include <system_error>
#include <utility>

namespace qm::client {
namespace {

using EntryResult = boost::system::result<const MediaStackEntry*, std::string>;

EntryResult failure(std::string text) { return EntryResult(boost::system::in_place_error, text); }

}  // namespace

boost::asio::awaitable<voice::VoiceResult<std::shared_ptr<voice::webrtc::PeerConnection>>>
MediaStack::build_peer_connection(MediaStack self, runtime::RuntimeHandle runtime,
                                  voice::webrtc::WebRtcBinSettings settings) {
  // The first load maps GStreamer and its plugins' libraries: file work for the blocking pool.
  auto load = [self] { return self.entry(kWebRtcModuleName); };
  auto found = co_await runtime.spawn_blocking(std::move(load));
  if (!found) co_return voice::VoiceError::web_rtc(std::move(found.error()));
  co_return co_await (*found)->build_peer_connection(std::move(runtime), std::move(settings));
}

std::shared_ptr<const MediaStack> MediaStack::beside_program() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  return std::make_shared<const MediaStack>(program.parent_path());
}

EntryResult MediaStack::entry(const char* module_name) const {
  // A bare file name would have the loader search the library path: modules come from the
  // program's own folder or not at all.
  if (folder_.empty())
    return failure(std::string("cannot find the program's folder for ") + module_name);
  const std::filesystem::path module = folder_ / module_name;
  // RTLD_NODELETE keeps the module mapped after the handle is closed again below, so every use
  // after the first finds it loaded; RTLD_NOW makes a symbol the program lacks a load failure
  // here rather than a crash in the middle of a call.
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) {
    const char* why = dlerror();
    return failure(why ? why : "cannot load " + module.string());
  }
  using EntryFunction = const MediaStackEntry* (*)();
  auto* get_entry = reinterpret_cast<EntryFunction>(dlsym(handle, kMediaStackSymbol));
  const MediaStackEntry* found = get_entry ? get_entry() : nullptr;
  dlclose(handle);
  if (!found) return failure(module.string() + ": no " + kMediaStackSymbol);
  if (found->version != kMediaStackVersion) {
    return failure(module.string() + ": built from other sources than this program");
  }
  return found;
}

platform::audio::HostFactory MediaStack::audio_hosts() const {
  return [self = *this]() -> platform::audio::LayerResult<std::unique_ptr<platform::audio::Host>> {
    auto found = self.entry(kPulseModuleName);
    if (!found) return platform::audio::LayerError{std::move(found.error())};
    return (*found)->connect_audio_host();
  };
}

voice::PeerConnectionFactory MediaStack::peer_connections(
    runtime::RuntimeHandle runtime, voice::webrtc::WebRtcBinSettings settings) const {
  return [self = *this, runtime = std::move(runtime),
          settings = std::move(settings)](const std::vector<voice::IceServer>&) {
    return build_peer_connection(self, runtime, settings);
  };
}

}  // namespace qm::client
