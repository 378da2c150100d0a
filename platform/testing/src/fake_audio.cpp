/*
 * Implements the fake sound layer behind FakeAudioSystem. One shared State holds the declared
 * devices, weak references to every built stream, and the sinks of playback streams, all guarded
 * by State::mutex. FakeHost lists devices from it, FakeDevice builds a StreamCore owned by a
 * FakeStream, and each buffer a core runs either generates input from the device's CaptureSignal
 * or pulls output and appends its first channel to a FakeSink. Buffers run on a per-stream clock
 * thread or through step(). A stream's mutex is taken before State::mutex, and never while
 * State::mutex is held.
 */
#include "platform/testing/fake_audio.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <numbers>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/thread_priority.h"

namespace qm::platform::audio::testing {
namespace {

// Envelope rate of modulated_tone: 0.5 − 0.5·cos goes 0 → 1 → 0 three times a second.
constexpr double kModulationHz = 3.0;

using Buffer =
    std::variant<std::vector<std::int16_t>, std::vector<std::int32_t>, std::vector<std::uint16_t>,
                 std::vector<float>, std::vector<std::uint8_t>>;

// One interleaved buffer in the stream's format. The variant lets std::visit run the same
// per-sample code for every format.
Buffer make_buffer(SampleFormat format, std::size_t samples) {
  switch (format) {
    case SampleFormat::i16:
      return std::vector<std::int16_t>(samples);
    case SampleFormat::i32:
      return std::vector<std::int32_t>(samples);
    case SampleFormat::u16:
      return std::vector<std::uint16_t>(samples);
    case SampleFormat::f32:
      return std::vector<float>(samples);
    case SampleFormat::u8:
      return std::vector<std::uint8_t>(samples);
  }
  return std::vector<float>(samples);
}

// A nominal full-scale mapping; the fake only needs to be consistent and monotonic.
template <class Sample>
Sample from_float(float value) {
  if constexpr (std::is_same_v<Sample, float>) {
    return value;
  } else {
    // Non-finite values, as from the nan and infinity signals, become 0 in integer formats.
    // Everything else is clamped to [-1, 1] before scaling.
    const double clamped = std::isfinite(value) ? std::clamp(double(value), -1.0, 1.0) : 0.0;
    if constexpr (std::is_same_v<Sample, std::int16_t>) {
      // Scaling by 32768 and then clamping keeps +1.0 in range: 1.0 → 32768 → 32767, and -1.0 →
      // -32768.
      return static_cast<std::int16_t>(std::clamp(clamped * 32768.0, -32768.0, 32767.0));
    } else if constexpr (std::is_same_v<Sample, std::int32_t>) {
      return static_cast<std::int32_t>(
          std::clamp(clamped * 2147483648.0, -2147483648.0, 2147483647.0));
    } else if constexpr (std::is_same_v<Sample, std::uint16_t>) {
      // Unsigned formats are the signed value offset by the midpoint: -1.0 → 0, 0.0 → 32768, 1.0 →
      // 65535.
      return static_cast<std::uint16_t>(std::clamp(clamped * 32768.0, -32768.0, 32767.0) + 32768);
    } else {
      // Same offset scheme at 8 bits: -1.0 → 0, 0.0 → 128, 1.0 → 255.
      return static_cast<std::uint8_t>(std::clamp(clamped * 128.0, -128.0, 127.0) + 128);
    }
  }
}

template <class Sample>
float to_float(Sample value) {
  if constexpr (std::is_same_v<Sample, float>) {
    return value;
  } else if constexpr (std::is_same_v<Sample, std::int16_t>) {
    // Inverts from_float's scale, so full-scale negative reads back as exactly -1.0 and the
    // maximum as 32767/32768.
    return static_cast<float>(value) / 32768.0f;
  } else if constexpr (std::is_same_v<Sample, std::int32_t>) {
    return static_cast<float>(static_cast<double>(value) / 2147483648.0);
  } else if constexpr (std::is_same_v<Sample, std::uint16_t>) {
    return (static_cast<float>(value) - 32768.0f) / 32768.0f;
  } else {
    return (static_cast<float>(value) - 128.0f) / 128.0f;
  }
}

// Produces one mono sample per call for consecutive frames. Its frame counter is its only
// position, so each stream needs its own generator and must call it in frame order.
class SignalGenerator {
 public:
  // `played_rate`: the frames per second of the monotonic clock that the card really records.
  SignalGenerator(std::uint32_t rate, double played_rate)
      : rate_(rate), played_rate_(played_rate) {}

  // Where device time 0 lies on the monotonic clock.
  void set_origin(std::chrono::steady_clock::time_point origin) { origin_ = origin; }

  float next(const CaptureSignal& signal) {
    const std::uint64_t frame = frame_++;
    // t is the nominal device time at the stream's rate. Only tone_bursts uses the drifting played
    // rate, because its bursts must line up with the monotonic clock.
    const double t = static_cast<double>(frame) / rate_;
    switch (signal.kind) {
      case CaptureSignal::Kind::silence:
        return 0.0f;
      case CaptureSignal::Kind::modulated_tone: {
        // At t = 0 the envelope is 0, and at t = 1/6 s it reaches 1.
        const double envelope = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * kModulationHz * t);
        return static_cast<float>(signal.amplitude * envelope *
                                  std::sin(2.0 * std::numbers::pi * signal.frequency_hz * t));
      }
      case CaptureSignal::Kind::white_noise:
        // A 64-bit linear congruential step. The top 24 bits (shift by 40) divided by 2^23 lie in
        // [0, 2), and shifting gives [-1, 1) before the amplitude is applied. The seed is fixed,
        // so every stream repeats the same noise.
        noise_ = noise_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return signal.amplitude *
               (static_cast<float>(noise_ >> 40) / static_cast<float>(1ULL << 23) - 1.0f);
      case CaptureSignal::Kind::nan:
        return std::numeric_limits<float>::quiet_NaN();
      case CaptureSignal::Kind::infinity:
        return std::numeric_limits<float>::infinity();
      case CaptureSignal::Kind::recording: {
        // Nearest-earlier resampling. With a stream rate of 48000 and a recording rate of 16000,
        // frame 3 gives t = 1/16000 s and index 1. Past the end the signal is silence.
        const auto index = static_cast<std::size_t>(t * signal.samples_rate);
        return index < signal.samples.size() ? signal.samples[index] : 0.0f;
      }
      case CaptureSignal::Kind::tone_bursts: {
        // The modulo below needs a positive period, so a zero or negative period gives silence.
        if (signal.burst_period.count() <= 0) return 0.0f;
        // The monotonic time of this frame: the origin plus the frame number over the played rate.
        // At 48000 frames per second, frame 480 falls 10 ms after the origin.
        const auto now =
            origin_.time_since_epoch() + std::chrono::nanoseconds(static_cast<std::int64_t>(
                                             static_cast<double>(frame) * 1e9 / played_rate_));
        // The phase is counted from steady_clock's epoch, not from the stream start, so bursts
        // begin at whole multiples of the period on the clock itself. The sine restarts at phase
        // zero in each burst.
        const auto into_burst = now % signal.burst_period;
        if (into_burst >= signal.burst_length) return 0.0f;
        return static_cast<float>(signal.amplitude *
                                  std::sin(2.0 * std::numbers::pi * signal.frequency_hz *
                                           std::chrono::duration<double>(into_burst).count()));
      }
    }
    return 0.0f;
  }

 private:
  std::uint32_t rate_;
  double played_rate_;
  std::chrono::steady_clock::time_point origin_{};
  std::uint64_t frame_ = 0;
  std::uint64_t noise_ = 0x9E3779B97F4A7C15ULL;
};

// A declared device's mutable state, shared by FakeDevice objects and streams. Every read and
// write of it happens under State::mutex.
struct DeviceEntry {
  FakeDeviceSpec spec;
  // Shared with the streams, so a buffer copies a pointer, not a recording.
  std::shared_ptr<const CaptureSignal> signal = std::make_shared<CaptureSignal>(spec.signal);
  bool unplugged = false;
};

class StreamCore;

}  // namespace

// Everything the system, its hosts, devices and streams share. Hosts from host_factory keep it
// alive even after FakeAudioSystem is gone.
struct FakeAudioSystem::State {
  explicit State(Pacing p) : pacing(p) {}

  const Pacing pacing;
  mutable std::mutex mutex;
  std::vector<std::shared_ptr<DeviceEntry>> devices;
  std::optional<std::string> enumeration_error;
  // Weak, so that a stream whose FakeStream is gone drops out. Entries are only appended; expired
  // ones are skipped wherever the list is read.
  std::vector<std::weak_ptr<StreamCore>> streams;
  // Device name and sink, appended in build order; sink() searches from the back, so the newest
  // stream on a name wins.
  std::vector<std::pair<std::string, std::shared_ptr<FakeSink>>> sinks;
};

namespace {

// One stream's buffers and callbacks. Its mutex is held while a buffer runs and while the
// error callback runs, so release waits for both.
class StreamCore {
 public:
  // played_rate_ is adjusted for drift: 48000 Hz at +100 ppm gives 48004.8 frames per second. It
  // is declared before buffer_, mono_ and generator_, which use it in their initializers, so the
  // member order matters.
  StreamCore(std::shared_ptr<DeviceEntry> device, std::shared_ptr<FakeAudioSystem::State> state,
             const StreamConfig& config, InputCallback input, OutputCallback output,
             ErrorCallback error, std::shared_ptr<FakeSink> sink)
      : device_(std::move(device)),
        state_(std::move(state)),
        channels_(config.channels),
        played_rate_(config.rate * (1.0 + device_->spec.drift_ppm * 1e-6)),
        // A drifting card's buffer may hold one frame more than the nominal rate gives.
        buffer_(make_buffer(config.format, (frames_in(1) + 1) * config.channels)),
        mono_(frames_in(1) + 1),
        generator_(config.rate, played_rate_),
        input_(std::move(input)),
        output_(std::move(output)),
        error_(std::move(error)),
        sink_(std::move(sink)) {}

  // Rejects an unplugged device or an injected failure before marking the stream started. origin_
  // is then shared by the generator, the sink and the clock thread, so all three agree on device
  // time 0.
  LayerResult<void> start() {
    std::lock_guard lock(mutex_);
    {
      std::lock_guard state_lock(state_->mutex);
      if (device_->unplugged) return LayerError{"Fake: device unplugged"};
      if (device_->spec.start_fails) return LayerError{"Fake: stream start failed"};
    }
    started_ = true;
    origin_ = std::chrono::steady_clock::now();
    generator_.set_origin(origin_);
    if (sink_) sink_->set_started_at(origin_);
    // The thread uses this, so release() must join it before the core is destroyed; FakeStream's
    // destructor makes that call.
    if (state_->pacing == Pacing::clock) clock_ = std::thread([this] { run_on_clock(); });
    return {};
  }

  // released_ is set under the mutex, so the clock thread's predicate sees it. Joining outside the
  // lock lets that thread take the mutex and exit. Afterwards run_buffer and fail do nothing.
  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    wake_.notify_all();
    if (clock_.joinable()) clock_.join();
  }

  [[nodiscard]] bool released() {
    std::lock_guard lock(mutex_);
    return released_;
  }
  [[nodiscard]] const DeviceEntry* device() const { return device_.get(); }

  void run_buffer() {
    std::lock_guard lock(mutex_);
    run_buffer_locked();
  }

  // The error callback runs at most once, only between start and release, and with the stream's
  // mutex held, so it never overlaps a buffer.
  void fail(const LayerError& error) {
    std::lock_guard lock(mutex_);
    if (!started_ || released_ || failed_) return;
    failed_ = true;
    error_(error);
  }

 private:
  // A sound card's clock is the hardware's, whatever else the machine is busy with; the
  // nearest a thread gets to that is real-time scheduling, as sound servers have.
  void run_on_clock() {
    // Named apart from the thread that started it, so that a measurement tells the stand-in
    // for the sound server from the program.
    pthread_setname_np(pthread_self(), "fake-card");
    // Real-time may be refused; the card then runs at whatever priority it was given.
    static_cast<void>(request_realtime());
    auto next = origin_;
    std::unique_lock lock(mutex_);
    for (;;) {
      // Deadlines are the origin plus whole buffers, not the current time plus 10 ms, so the time
      // spent in a buffer does not build up as lag.
      next += FakeAudioSystem::kBuffer;
      // The predicate is checked on every wakeup, spurious ones included. The mutex is released
      // while waiting and held while the buffer runs.
      if (wake_.wait_until(lock, next, [this] { return released_; })) return;
      run_buffer_locked();
    }
  }

  // Frames the card has run through in its first `buffers` buffers.
  [[nodiscard]] std::uint64_t frames_in(std::uint64_t buffers) const {
    // 100 buffers per second. The 1e-6 keeps a product such as 480.0 that lands just below a whole
    // number from truncating to 479.
    constexpr double kBuffersPerSecond = 1000.0 / FakeAudioSystem::kBuffer.count();
    return static_cast<std::uint64_t>(
        static_cast<double>(buffers) * played_rate_ / kBuffersPerSecond + 1e-6);
  }

  void run_buffer_locked() {
    if (!started_ || released_ || failed_) return;
    ++buffers_run_;
    // Taking the difference of cumulative counts carries fractions forward. At 44100 Hz and +10
    // ppm, most buffers hold 441 frames and roughly one in 227 holds 442, so the total stays at
    // the played rate times the elapsed time.
    const std::size_t frames =
        static_cast<std::size_t>(frames_in(buffers_run_) - frames_in(buffers_run_ - 1));
    if (input_) {
      std::shared_ptr<const CaptureSignal> signal;
      {
        std::lock_guard state_lock(state_->mutex);
        // Copy the pointer under State::mutex and generate without that lock; a concurrent
        // set_signal swaps the pointer but leaves this signal alive.
        signal = device_->signal;
      }
      std::visit(
          [&](auto& samples) {
            using Sample = typename std::decay_t<decltype(samples)>::value_type;
            for (std::size_t frame = 0; frame < frames; ++frame) {
              const Sample value = from_float<Sample>(generator_.next(*signal));
              // Every channel gets the same mono value.
              for (std::size_t c = 0; c < channels_; ++c) samples[frame * channels_ + c] = value;
            }
            // Only this buffer's frames are passed on; the buffer has room for one spare frame for
            // drift.
            input_(std::span<const Sample>(samples).first(frames * channels_));
          },
          buffer_);
    } else {
      std::visit(
          [&](auto& samples) {
            // The callback fills interleaved samples, and only channel 0 of each frame is kept,
            // converted back to float for the sink.
            output_(std::span(samples).first(frames * channels_));
            for (std::size_t frame = 0; frame < frames; ++frame) {
              mono_[frame] = to_float(samples[frame * channels_]);
            }
          },
          buffer_);
      sink_->append(std::span(mono_).first(frames));
    }
  }

  std::shared_ptr<DeviceEntry> device_;
  std::shared_ptr<FakeAudioSystem::State> state_;
  std::size_t channels_;
  double played_rate_;
  // The number of buffers run since start, which feeds frames_in's cumulative count.
  std::uint64_t buffers_run_ = 0;
  Buffer buffer_;
  std::vector<float> mono_;
  SignalGenerator generator_;
  InputCallback input_;
  OutputCallback output_;
  ErrorCallback error_;
  std::shared_ptr<FakeSink> sink_;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool started_ = false;
  bool released_ = false;
  bool failed_ = false;
  std::chrono::steady_clock::time_point origin_{};
  std::thread clock_;
};

// The Stream handed to callers. Destroying it releases the core; step or unplug may still hold a
// reference briefly, but after release anything they trigger returns at once.
class FakeStream final : public Stream {
 public:
  explicit FakeStream(std::shared_ptr<StreamCore> core) : core_(std::move(core)) {}
  ~FakeStream() override { core_->release(); }
  LayerResult<void> start() override { return core_->start(); }

 private:
  std::shared_ptr<StreamCore> core_;
};

class FakeDevice final : public Device {
 public:
  FakeDevice(std::shared_ptr<FakeAudioSystem::State> state, std::shared_ptr<DeviceEntry> entry)
      : state_(std::move(state)), entry_(std::move(entry)) {}

  LayerResult<std::string> name() const override {
    std::lock_guard lock(state_->mutex);
    // Injected failure: the device exists but its name cannot be read.
    if (entry_->spec.name_unreadable) return LayerError{"Fake: device name unreadable"};
    return LayerResult<std::string>(boost::system::in_place_value, entry_->spec.name);
  }

  LayerResult<std::vector<ConfigRange>> supported_configs(Direction direction) const override {
    std::lock_guard lock(state_->mutex);
    // A device of the other direction reports no configurations rather than an error.
    if (entry_->spec.direction != direction) return std::vector<ConfigRange>{};
    return entry_->spec.ranges;
  }

  LayerResult<std::unique_ptr<Stream>> build_input_stream(const StreamConfig& config,
                                                          InputCallback data,
                                                          ErrorCallback error) override {
    return build(Direction::input, config, std::move(data), {}, std::move(error));
  }

  LayerResult<std::unique_ptr<Stream>> build_output_stream(const StreamConfig& config,
                                                           OutputCallback data,
                                                           ErrorCallback error) override {
    return build(Direction::output, config, {}, std::move(data), std::move(error));
  }

 private:
  // The checks and the registration share one hold of State::mutex, so an unplug cannot fall
  // between checking the device and listing the stream it must fail.
  LayerResult<std::unique_ptr<Stream>> build(Direction direction, const StreamConfig& config,
                                             InputCallback input, OutputCallback output,
                                             ErrorCallback error) {
    std::lock_guard lock(state_->mutex);
    if (entry_->unplugged) return LayerError{"Fake: device unplugged"};
    if (entry_->spec.direction != direction) return LayerError{"Fake: wrong direction"};
    // A zero rate would divide by zero in SignalGenerator, and zero channels would give empty
    // buffers.
    if (config.channels == 0 || config.rate == 0) return LayerError{"Fake: invalid config"};
    std::shared_ptr<FakeSink> sink;
    if (direction == Direction::output) {
      // Only playback streams get a sink. It is registered under the device name at build time,
      // before start, so sink() returns it at once.
      sink = std::make_shared<FakeSink>(config.rate, entry_->spec.drift_ppm);
      state_->sinks.emplace_back(entry_->spec.name, sink);
    }
    auto core = std::make_shared<StreamCore>(entry_, state_, config, std::move(input),
                                             std::move(output), std::move(error), sink);
    state_->streams.push_back(core);
    return std::unique_ptr<Stream>(std::make_unique<FakeStream>(std::move(core)));
  }

  std::shared_ptr<FakeAudioSystem::State> state_;
  std::shared_ptr<DeviceEntry> entry_;
};

class FakeHost final : public Host {
 public:
  explicit FakeHost(std::shared_ptr<FakeAudioSystem::State> state) : state_(std::move(state)) {}

  // Each call makes new FakeDevice objects over the same shared entries, so a device listed
  // earlier still sees a later unplug or set_signal.
  LayerResult<std::vector<std::shared_ptr<Device>>> devices(Direction direction) override {
    std::lock_guard lock(state_->mutex);
    if (state_->enumeration_error) return LayerError{*state_->enumeration_error};
    std::vector<std::shared_ptr<Device>> out;
    for (const auto& entry : state_->devices) {
      if (!entry->unplugged && entry->spec.direction == direction) {
        out.push_back(std::make_shared<FakeDevice>(state_, entry));
      }
    }
    return out;
  }

  // The first declared default of the direction that is still plugged in wins; null if there is
  // none.
  std::shared_ptr<Device> default_device(Direction direction) override {
    std::lock_guard lock(state_->mutex);
    for (const auto& entry : state_->devices) {
      if (!entry->unplugged && entry->spec.direction == direction && entry->spec.is_default) {
        return std::make_shared<FakeDevice>(state_, entry);
      }
    }
    return nullptr;
  }

 private:
  std::shared_ptr<FakeAudioSystem::State> state_;
};

}  // namespace

FakeAudioSystem::FakeAudioSystem(Pacing pacing) : state_(std::make_shared<State>(pacing)) {}

FakeAudioSystem::~FakeAudioSystem() = default;

void FakeAudioSystem::add_device(FakeDeviceSpec spec) {
  std::lock_guard lock(state_->mutex);
  state_->devices.push_back(std::make_shared<DeviceEntry>(DeviceEntry{std::move(spec)}));
}

void FakeAudioSystem::set_signal(std::string_view device, CaptureSignal signal) {
  std::lock_guard lock(state_->mutex);
  for (auto& entry : state_->devices) {
    // Every device with that name changes; running streams pick up the new signal at their next
    // buffer.
    if (entry->spec.name == device) entry->signal = std::make_shared<CaptureSignal>(signal);
  }
}

void FakeAudioSystem::fail_enumeration(std::string message) {
  std::lock_guard lock(state_->mutex);
  state_->enumeration_error = std::move(message);
}

// Marks the devices, then collects the live streams on any unplugged device, including ones
// unplugged before. They are failed only after State::mutex is dropped, since fail takes a
// stream's mutex. Streams not yet started are left alone; their start then reports the unplug.
void FakeAudioSystem::unplug(std::string_view device) {
  std::vector<std::shared_ptr<StreamCore>> affected;
  {
    std::lock_guard lock(state_->mutex);
    for (auto& entry : state_->devices) {
      if (entry->spec.name == device) entry->unplugged = true;
    }
    for (const auto& weak : state_->streams) {
      auto core = weak.lock();
      if (core && core->device()->unplugged) affected.push_back(std::move(core));
    }
  }
  for (const auto& core : affected) core->fail(LayerError{"Fake: device unplugged"});
}

HostFactory FakeAudioSystem::host_factory() const {
  // The lambda copies the shared_ptr, so hosts made later still see the same State, including
  // devices added after this call.
  return [state = state_]() -> LayerResult<std::unique_ptr<Host>> {
    return std::unique_ptr<Host>(std::make_unique<FakeHost>(state));
  };
}

// Each round collects the live streams again, so a stream built meanwhile joins the next round.
// Streams run one after another on this thread; under clock pacing these buffers come on top of
// the clock threads' own.
void FakeAudioSystem::step(std::size_t buffers) {
  for (std::size_t i = 0; i < buffers; ++i) {
    std::vector<std::shared_ptr<StreamCore>> running;
    {
      std::lock_guard lock(state_->mutex);
      for (const auto& weak : state_->streams) {
        if (auto core = weak.lock()) running.push_back(std::move(core));
      }
    }
    for (const auto& core : running) core->run_buffer();
  }
}

std::shared_ptr<const FakeSink> FakeAudioSystem::sink(std::string_view device) const {
  std::lock_guard lock(state_->mutex);
  for (auto it = state_->sinks.rbegin(); it != state_->sinks.rend(); ++it) {
    if (it->first == device) return it->second;
  }
  return nullptr;
}

// Cores are copied out first, because released() takes each stream's mutex and must not run under
// State::mutex.
std::size_t FakeAudioSystem::live_streams() const {
  std::vector<std::shared_ptr<StreamCore>> cores;
  {
    std::lock_guard lock(state_->mutex);
    for (const auto& weak : state_->streams) {
      if (auto core = weak.lock()) cores.push_back(std::move(core));
    }
  }
  return static_cast<std::size_t>(std::count_if(
      cores.begin(), cores.end(), [](const auto& core) { return !core->released(); }));
}

}  // namespace qm::platform::audio::testing
