#include "pulse_stream.h"

#include <pulse/sample.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

namespace qm::platform::audio::pulse {
namespace {

// The server's default buffering would add up to two seconds; voice wants about 10 ms buffers.
constexpr pa_usec_t kBufferMicroseconds = 10'000;
// What playback keeps queued at the server, which is what it adds to the delay: chosen by
// measurement against a busy machine with the loop thread at real-time priority. Against 20 ms
// it costs 6.5 ms more (the server reports 20 ms instead of 13.5) and ran dry less often in
// every paired run under a hog on each core: 8, 15 and 44 underruns a minute against 30, 41, 51.
constexpr pa_usec_t kPlaybackTargetMicroseconds = 30'000;
constexpr char kStreamName[] = "Quillmoor";

std::optional<pa_sample_format_t> pulse_format(SampleFormat format) {
  switch (format) {
    case SampleFormat::i16:
      return PA_SAMPLE_S16NE;
    case SampleFormat::i32:
      return PA_SAMPLE_S32NE;
    case SampleFormat::f32:
      return PA_SAMPLE_FLOAT32NE;
    case SampleFormat::u16:
    case SampleFormat::u8:
      return std::nullopt;
  }
  return std::nullopt;
}

template <class Sample>
InputSamples input_view(const void* data, std::size_t bytes) {
  return std::span(static_cast<const Sample*>(data), bytes / sizeof(Sample));
}

template <class Sample>
OutputSamples output_view(void* data, std::size_t bytes) {
  return std::span(static_cast<Sample*>(data), bytes / sizeof(Sample));
}

class PulseStream final : public Stream {
 public:
  PulseStream(std::shared_ptr<Connection> connection, const StreamConfig& config,
              InputCallback input, OutputCallback output, ErrorCallback error)
      : connection_(std::move(connection)),
        config_(config),
        frame_bytes_(sample_bytes(config.format) * config.channels),
        input_(std::move(input)),
        output_(std::move(output)),
        error_(std::move(error)) {}

  ~PulseStream() override {
    if (!stream_) return;
    MainLoopLock lock(*connection_);
    // The loop thread runs callbacks only while holding the lock, so none runs after this.
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
  }

  LayerResult<void> connect(const Target& target, pa_sample_format_t format) {
    MainLoopLock lock(*connection_);
    const pa_sample_spec spec{format, config_.rate, static_cast<std::uint8_t>(config_.channels)};
    stream_ = pa_stream_new(connection_->context(), kStreamName, &spec, nullptr);
    if (!stream_) return connection_->last_error();
    pa_stream_set_state_callback(stream_, on_state, this);

    const auto buffer_bytes =
        static_cast<std::uint32_t>(pa_usec_to_bytes(kBufferMicroseconds, &spec));
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(-1);
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    int flags = PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED;
    // On a device chosen by name the stream fails when the device goes away instead of
    // moving silently to another one.
    if (!target.follow_default) flags |= PA_STREAM_DONT_MOVE;
    const char* device = target.follow_default ? nullptr : target.device.c_str();
    int connected = 0;
    if (target.direction == Direction::input) {
      attr.fragsize = buffer_bytes;
      pa_stream_set_read_callback(stream_, on_readable, this);
      connected =
          pa_stream_connect_record(stream_, device, &attr, static_cast<pa_stream_flags_t>(flags));
    } else {
      attr.tlength =
          static_cast<std::uint32_t>(pa_usec_to_bytes(kPlaybackTargetMicroseconds, &spec));
      attr.minreq = buffer_bytes;
      // One request's worth restarts playback after an underrun; the default, the whole target,
      // would pause it until the buffer had filled again.
      attr.prebuf = buffer_bytes;
      pa_stream_set_write_callback(stream_, on_writable, this);
      pa_stream_set_underflow_callback(stream_, on_underflow, this);
      connected = pa_stream_connect_playback(
          stream_, device, &attr, static_cast<pa_stream_flags_t>(flags), nullptr, nullptr);
    }
    if (connected < 0) return connection_->last_error();
    for (;;) {
      const pa_stream_state_t state = pa_stream_get_state(stream_);
      if (state == PA_STREAM_READY) return {};
      if (!PA_STREAM_IS_GOOD(state)) return connection_->last_error();
      pa_threaded_mainloop_wait(connection_->loop());
    }
  }

  LayerResult<void> start() override {
    MainLoopLock lock(*connection_);
    if (!connection_->wait(pa_stream_cork(stream_, 0, on_success, connection_.get()))) {
      return connection_->last_error();
    }
    started_ = true;
    return {};
  }

  [[nodiscard]] std::uint64_t underruns() const override {
    return underruns_.load(std::memory_order_relaxed);
  }

 private:
  static void on_success(pa_stream*, int, void* userdata) {
    static_cast<const Connection*>(userdata)->signal();
  }

  static void on_state(pa_stream* stream, void* userdata) {
    auto* self = static_cast<PulseStream*>(userdata);
    self->connection_->signal();
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (PA_STREAM_IS_GOOD(state) || !self->started_ || self->failed_) return;
    self->failed_ = true;
    self->error_(self->connection_->last_error());
  }

  static void on_underflow(pa_stream*, void* userdata) {
    static_cast<PulseStream*>(userdata)->underruns_.fetch_add(1, std::memory_order_relaxed);
  }

  static void on_readable(pa_stream* stream, std::size_t, void* userdata) {
    auto* self = static_cast<PulseStream*>(userdata);
    while (pa_stream_readable_size(stream) > 0) {
      const void* data = nullptr;
      std::size_t bytes = 0;
      if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
      // A null buffer with a length is a hole in the recording: nothing to deliver.
      if (data && self->started_) self->input_(self->input_samples(data, bytes));
      pa_stream_drop(stream);
    }
  }

  static void on_writable(pa_stream* stream, std::size_t requested, void* userdata) {
    auto* self = static_cast<PulseStream*>(userdata);
    while (requested >= self->frame_bytes_) {
      void* data = nullptr;
      std::size_t bytes = requested;
      if (pa_stream_begin_write(stream, &data, &bytes) < 0 || !data) return;
      bytes -= bytes % self->frame_bytes_;
      if (bytes == 0) {
        pa_stream_cancel_write(stream);
        return;
      }
      if (self->started_) {
        self->output_(self->output_samples(data, bytes));
      } else {
        // The server asks to prefill before start: silence until the stream really starts.
        std::memset(data, 0, bytes);
      }
      if (pa_stream_write(stream, data, bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
      requested -= std::min(requested, bytes);
    }
  }

  InputSamples input_samples(const void* data, std::size_t bytes) const {
    switch (config_.format) {
      case SampleFormat::i16:
        return input_view<std::int16_t>(data, bytes);
      case SampleFormat::i32:
        return input_view<std::int32_t>(data, bytes);
      default:
        return input_view<float>(data, bytes);
    }
  }

  OutputSamples output_samples(void* data, std::size_t bytes) const {
    switch (config_.format) {
      case SampleFormat::i16:
        return output_view<std::int16_t>(data, bytes);
      case SampleFormat::i32:
        return output_view<std::int32_t>(data, bytes);
      default:
        return output_view<float>(data, bytes);
    }
  }

  std::shared_ptr<Connection> connection_;
  StreamConfig config_;
  std::size_t frame_bytes_;
  InputCallback input_;
  OutputCallback output_;
  ErrorCallback error_;
  pa_stream* stream_ = nullptr;
  // Both are touched only with the loop's lock held.
  bool started_ = false;
  bool failed_ = false;
  std::atomic<std::uint64_t> underruns_{0};
};

}  // namespace

LayerResult<std::unique_ptr<Stream>> build_stream(std::shared_ptr<Connection> connection,
                                                  const Target& target, const StreamConfig& config,
                                                  InputCallback input, OutputCallback output,
                                                  ErrorCallback error) {
  const auto format = pulse_format(config.format);
  if (!format) return layer_error("PulseAudio: sample format not supported");
  if (config.channels == 0 || config.channels > PA_CHANNELS_MAX) {
    return layer_error("PulseAudio: channel count not supported");
  }
  auto stream = std::make_unique<PulseStream>(std::move(connection), config, std::move(input),
                                              std::move(output), std::move(error));
  if (auto connected = stream->connect(target, *format); !connected) return connected.error();
  return std::unique_ptr<Stream>(std::move(stream));
}

}  // namespace qm::platform::audio::pulse
