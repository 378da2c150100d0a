/*
 * Lists PulseAudio playback sinks and recording sources and wraps each as a Device whose streams
 * run on one shared Connection. Each query holds the main loop lock, starts a libpulse
 * introspection operation and blocks in Connection::wait, while the callbacks on the loop thread
 * fill a Listing or ServerDefaults and signal at the end. Devices from devices() connect their
 * streams by name; default_device finds the server's default by name and marks it to follow the
 * default.
 */
#include "platform/audio/pulse_host.h"

#include <pulse/introspect.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "pulse_connection.h"
#include "pulse_stream.h"

namespace qm::platform::audio {
namespace pulse {
namespace {

// The highest channel count offered; a device with more channels is mixed down by the server.
constexpr std::uint16_t kMaxOfferedChannels = 8;

// The fields kept from a sink or source info, copied into owned strings so they outlive the
// callback that supplied them.
struct DeviceInfo {
  std::string name;         // libpulse's name
  std::string description;  // what users see in their sound settings
  std::uint32_t rate = 0;
  std::uint16_t channels = 0;
};

// Shared by list() and the list callbacks; it lives on list()'s stack, which lasts until the
// operation ends because list() waits for it.
struct Listing {
  const Connection* connection;
  std::vector<DeviceInfo> devices;
};

// Serves both sink and source infos, which share these member names; a null name or description
// becomes an empty string.
template <class Info>
DeviceInfo device_info(const Info& info) {
  return {info.name ? info.name : "", info.description ? info.description : "",
          info.sample_spec.rate, info.sample_spec.channels};
}

void on_sink(pa_context*, const pa_sink_info* info, int end, void* userdata) {
  auto* listing = static_cast<Listing*>(userdata);
  // libpulse calls once per device with end zero, then once more with end nonzero and no info;
  // only that last call wakes the waiting list().
  if (end != 0) {
    listing->connection->signal();
    return;
  }
  listing->devices.push_back(device_info(*info));
}

void on_source(pa_context*, const pa_source_info* info, int end, void* userdata) {
  auto* listing = static_cast<Listing*>(userdata);
  if (end != 0) {
    listing->connection->signal();
    return;
  }
  // A monitor records what a sink plays; it is not a microphone.
  if (info->monitor_of_sink != PA_INVALID_INDEX) return;
  listing->devices.push_back(device_info(*info));
}

struct ServerDefaults {
  const Connection* connection;
  std::string sink;
  std::string source;
};

void on_server_info(pa_context*, const pa_server_info* info, void* userdata) {
  auto* defaults = static_cast<ServerDefaults*>(userdata);
  // A null info means the query failed: the names stay empty, so default_device returns null, and
  // the wait still ends.
  if (info) {
    defaults->sink = info->default_sink_name ? info->default_sink_name : "";
    defaults->source = info->default_source_name ? info->default_source_name : "";
  }
  defaults->connection->signal();
}

class PulseDevice final : public Device {
 public:
  PulseDevice(std::shared_ptr<Connection> connection, DeviceInfo info, Direction direction,
              bool follow_default)
      : connection_(std::move(connection)),
        info_(std::move(info)),
        direction_(direction),
        follow_default_(follow_default) {}

  LayerResult<std::string> name() const override {
    return LayerResult<std::string>(boost::system::in_place_value,
                                    info_.description.empty() ? info_.name : info_.description);
  }

  LayerResult<std::vector<ConfigRange>> supported_configs(Direction direction) const override {
    std::vector<ConfigRange> ranges;
    // Asked for the other direction, a device offers nothing: an empty list, not an error.
    if (direction != direction_) return ranges;
    // The device's own rate and layout, so the server neither resamples nor remixes; our own
    // converter handles the rest.
    const auto channels = std::clamp<std::uint16_t>(info_.channels, 1, kMaxOfferedChannels);
    // One range per format build_stream accepts; u8 and u16 are left out because it rejects them.
    for (SampleFormat format : {SampleFormat::f32, SampleFormat::i32, SampleFormat::i16}) {
      ranges.push_back({info_.rate, info_.rate, channels, format});
    }
    return ranges;
  }

  LayerResult<std::unique_ptr<Stream>> build_input_stream(const StreamConfig& config,
                                                          InputCallback data,
                                                          ErrorCallback error) override {
    if (direction_ != Direction::input) return layer_error("PulseAudio: not a recording device");
    return build_stream(connection_, target(), config, std::move(data), {}, std::move(error));
  }

  LayerResult<std::unique_ptr<Stream>> build_output_stream(const StreamConfig& config,
                                                           OutputCallback data,
                                                           ErrorCallback error) override {
    if (direction_ != Direction::output) return layer_error("PulseAudio: not a playback device");
    return build_stream(connection_, target(), config, {}, std::move(data), std::move(error));
  }

 private:
  [[nodiscard]] Target target() const { return {info_.name, direction_, follow_default_}; }

  std::shared_ptr<Connection> connection_;
  DeviceInfo info_;
  Direction direction_;
  bool follow_default_;
};

class PulseHost final : public Host {
 public:
  explicit PulseHost(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

  // Every listed device gets follow_default false, so its streams stay on that device by name.
  LayerResult<std::vector<std::shared_ptr<Device>>> devices(Direction direction) override {
    auto infos = list(direction);
    if (!infos) return infos.error();
    std::vector<std::shared_ptr<Device>> devices;
    for (DeviceInfo& info : *infos) {
      devices.push_back(std::make_shared<PulseDevice>(connection_, std::move(info), direction,
                                                      /*follow_default=*/false));
    }
    return devices;
  }

  std::shared_ptr<Device> default_device(Direction direction) override {
    ServerDefaults defaults{connection_.get(), {}, {}};
    {
      MainLoopLock lock(*connection_);
      if (!connection_->wait(
              pa_context_get_server_info(connection_->context(), on_server_info, &defaults))) {
        return nullptr;
      }
    }
    const std::string& wanted = direction == Direction::input ? defaults.source : defaults.sink;
    auto infos = list(direction);
    // Null too when listing fails or the server names no default for this direction.
    if (!infos || wanted.empty()) return nullptr;
    // A monitor as the default source is not in the list: then there is no microphone.
    auto found = std::find_if(infos->begin(), infos->end(),
                              [&](const DeviceInfo& info) { return info.name == wanted; });
    if (found == infos->end()) return nullptr;
    return std::make_shared<PulseDevice>(connection_, std::move(*found), direction,
                                         /*follow_default=*/true);
  }

 private:
  // Starts one introspection operation under the lock and blocks until on_sink or on_source
  // reports the end; a null op or a cancelled one gives the context's last error, read while the
  // lock is still held.
  LayerResult<std::vector<DeviceInfo>> list(Direction direction) {
    Listing listing{connection_.get(), {}};
    MainLoopLock lock(*connection_);
    pa_context* context = connection_->context();
    pa_operation* op = direction == Direction::input
                           ? pa_context_get_source_info_list(context, on_source, &listing)
                           : pa_context_get_sink_info_list(context, on_sink, &listing);
    if (!connection_->wait(op)) return connection_->last_error();
    return std::move(listing.devices);
  }

  std::shared_ptr<Connection> connection_;
};

}  // namespace
}  // namespace pulse

// Each call opens its own connection and loop thread; the host and every device and stream built
// from it share that connection.
LayerResult<std::unique_ptr<Host>> connect_pulse_host() {
  auto connection = pulse::Connection::open();
  if (!connection) return connection.error();
  return std::unique_ptr<Host>(std::make_unique<pulse::PulseHost>(std::move(*connection)));
}

}  // namespace qm::platform::audio
