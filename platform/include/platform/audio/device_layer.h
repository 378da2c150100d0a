#pragma once

#include <boost/assert/source_location.hpp>
#include <boost/system/result.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace qm::platform::audio {

enum class Direction { input, output };

enum class SampleFormat { i16, i32, u16, f32, u8 };

// One way a device can run: a rate range, a channel count and a sample format.
struct ConfigRange {
  std::uint32_t min_rate = 0;  // Hz
  std::uint32_t max_rate = 0;  // Hz
  std::uint16_t channels = 0;
  SampleFormat format = SampleFormat::f32;

  friend bool operator==(const ConfigRange&, const ConfigRange&) = default;
};

struct StreamConfig {
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;  // Hz
  SampleFormat format = SampleFormat::f32;
};

// A failure of the device layer, in the layer's own words. (Being constructible from a string, it
// makes LayerResult<std::string> need in_place_value.)
struct LayerError {
  std::string message;
};

[[noreturn]] void throw_exception_from_error(const LayerError& error,
                                             const boost::source_location& location);

template <class T>
using LayerResult = boost::system::result<T, LayerError>;

// Interleaved samples in the stream's format: one alternative per SampleFormat.
using InputSamples = std::variant<std::span<const std::int16_t>, std::span<const std::int32_t>,
                                  std::span<const std::uint16_t>, std::span<const float>,
                                  std::span<const std::uint8_t>>;
using OutputSamples =
    std::variant<std::span<std::int16_t>, std::span<std::int32_t>, std::span<std::uint16_t>,
                 std::span<float>, std::span<std::uint8_t>>;

// Stream callbacks run on the layer's own threads, one call at a time per stream, from start
// until the stream is released. Real-time contract: they must not allocate, lock or wait.
using InputCallback = std::function<void(InputSamples)>;
// Fills the whole buffer.
using OutputCallback = std::function<void(OutputSamples)>;
// The stream broke (the device went away, the sound server failed); no data follows.
using ErrorCallback = std::function<void(const LayerError&)>;

// A built stream. Destroying it releases it: once the destructor returns, none of its callbacks
// runs any more.
class Stream {
 public:
  virtual ~Stream() = default;
  [[nodiscard]] virtual LayerResult<void> start() = 0;
  // How often an output stream's device ran out of samples and played a gap, where the layer
  // can tell; zero otherwise. Any thread.
  [[nodiscard]] virtual std::uint64_t underruns() const { return 0; }
};

class Device {
 public:
  virtual ~Device() = default;
  // The text users recognise the device by.
  [[nodiscard]] virtual LayerResult<std::string> name() const = 0;
  [[nodiscard]] virtual LayerResult<std::vector<ConfigRange>> supported_configs(
      Direction direction) const = 0;
  [[nodiscard]] virtual LayerResult<std::unique_ptr<Stream>> build_input_stream(
      const StreamConfig& config, InputCallback data, ErrorCallback error) = 0;
  [[nodiscard]] virtual LayerResult<std::unique_ptr<Stream>> build_output_stream(
      const StreamConfig& config, OutputCallback data, ErrorCallback error) = 0;
};

// One connection to the system's sound service. Devices and streams it hands out keep what they
// need of it alive. One thread at a time (callbacks excepted).
class Host {
 public:
  virtual ~Host() = default;
  // The devices of one direction, in the layer's own order.
  [[nodiscard]] virtual LayerResult<std::vector<std::shared_ptr<Device>>> devices(
      Direction direction) = 0;
  // Null when the system has no default device of that direction.
  [[nodiscard]] virtual std::shared_ptr<Device> default_device(Direction direction) = 0;
};

// Opens a Host. Called on the thread that will use it.
using HostFactory = std::function<LayerResult<std::unique_ptr<Host>>()>;

[[nodiscard]] std::size_t sample_bytes(SampleFormat format) noexcept;

}  // namespace qm::platform::audio
