/*
 * Builds and starts the device streams behind the audio engine. For each direction it makes a
 * state shared with the stream's callback and fills it with the engine's shared queue, control and
 * stats, plus the capture wake or the playback demand. It adds a resampler when the device rate
 * differs from kEngineRate, and wraps the state in a callback for the chosen sample format.
 * open_audio_streams resolves and configures the output first, then the optional input. It builds
 * capture before playback, starts both, and returns the first error it meets.
 */
#include "audio/device_streams.h"

#include <variant>

#include "audio/device_callbacks.h"
#include "layer_failure.h"

namespace qm::audio {
namespace {

using device::Direction;
using device::SampleFormat;

// The callback owns a share of the state, which therefore lives as long as the stream keeps the
// callback; a buffer of a sample type other than Sample is ignored.
template <DeviceSample Sample>
device::InputCallback capture_callback_for(std::shared_ptr<CaptureStreamState> state) {
  return [state = std::move(state)](device::InputSamples samples) {
    if (auto* view = std::get_if<std::span<const Sample>>(&samples)) {
      on_capture_data<Sample>(*state, *view);
    }
  };
}

template <DeviceSample Sample>
device::OutputCallback playback_callback_for(std::shared_ptr<PlaybackStreamState> state) {
  return [state = std::move(state)](device::OutputSamples samples) {
    if (auto* view = std::get_if<std::span<Sample>>(&samples)) {
      on_playback_data<Sample>(*state, *view);
    }
  };
}

// choose_stream_config never picks a format outside the four below.
device::InputCallback capture_callback(SampleFormat format,
                                       std::shared_ptr<CaptureStreamState> state) {
  // f32 takes the default branch.
  switch (format) {
    case SampleFormat::i32:
      return capture_callback_for<std::int32_t>(std::move(state));
    case SampleFormat::i16:
      return capture_callback_for<std::int16_t>(std::move(state));
    case SampleFormat::u16:
      return capture_callback_for<std::uint16_t>(std::move(state));
    default:
      return capture_callback_for<float>(std::move(state));
  }
}

device::OutputCallback playback_callback(SampleFormat format,
                                         std::shared_ptr<PlaybackStreamState> state) {
  switch (format) {
    case SampleFormat::i32:
      return playback_callback_for<std::int32_t>(std::move(state));
    case SampleFormat::i16:
      return playback_callback_for<std::int16_t>(std::move(state));
    case SampleFormat::u16:
      return playback_callback_for<std::uint16_t>(std::move(state));
    default:
      return playback_callback_for<float>(std::move(state));
  }
}

// Both streams share one control, so a failure of either sets the same flag.
device::ErrorCallback stream_error_callback(std::shared_ptr<AudioControl> control) {
  // Streams and queues stay as they are; the engine's owner decides what follows.
  return
      [control = std::move(control)](const device::LayerError&) { control->set_device_failed(); };
}

device::StreamConfig stream_config(const StreamChoice& choice) {
  return {choice.channels, choice.rate, choice.format};
}

AudioResult<std::unique_ptr<device::Stream>> build_capture_stream(device::Device& device,
                                                                  const StreamChoice& choice,
                                                                  const StreamLinks& links) {
  auto state = std::make_shared<CaptureStreamState>();
  state->control = links.control;
  state->capture_queue = links.capture_queue;
  state->channels = choice.channels;
  // Capture converts from the device rate to kEngineRate; playback below runs the other way.
  if (choice.rate != kEngineRate) state->resampler = Resampler::create(choice.rate, kEngineRate);
  state->stats = links.stats;
  state->wake = links.capture_wake;
  auto stream = device.build_input_stream(stream_config(choice),
                                          capture_callback(choice.format, std::move(state)),
                                          stream_error_callback(links.control));
  if (!stream) return layer_failure(stream.error());
  return std::move(*stream);
}

AudioResult<std::unique_ptr<device::Stream>> build_playback_stream(device::Device& device,
                                                                   const StreamChoice& choice,
                                                                   const StreamLinks& links) {
  auto state = std::make_shared<PlaybackStreamState>();
  if (choice.rate != kEngineRate) state->resampler = Resampler::create(kEngineRate, choice.rate);
  state->channels = choice.channels;
  state->playback_queue = links.playback_queue;
  state->control = links.control;
  state->stats = links.stats;
  // The playback callback reports through this how many 48 kHz samples each device buffer
  // consumes.
  state->demand = links.playback_demand;
  auto stream = device.build_output_stream(stream_config(choice),
                                           playback_callback(choice.format, std::move(state)),
                                           stream_error_callback(links.control));
  if (!stream) return layer_failure(stream.error());
  return std::move(*stream);
}

}  // namespace

// Playback starts first; capture, when there is one, starts only if that succeeded, and its result
// becomes the result.
device::LayerResult<void> AudioStreams::start() {
  if (auto started = playback_->start(); !started) return started;
  if (capture_) return capture_->start();
  return {};
}

AudioResult<AudioStreams> open_audio_streams(device::Host& host,
                                             const std::optional<std::string>& input_device,
                                             const std::optional<std::string>& output_device,
                                             const StreamLinks& links, bool open_input) {
  // A missing or unusable output device fails before any input device is looked at.
  auto output = find_audio_device(host, output_device, Direction::output);
  if (!output) return output.error();
  auto output_choice = choose_stream_config(**output, Direction::output);
  if (!output_choice) return output_choice.error();

  std::unique_ptr<device::Stream> capture;
  // With open_input false, no capture stream exists and AudioStreams holds a null capture.
  if (open_input) {
    auto input = find_audio_device(host, input_device, Direction::input);
    if (!input) return input.error();
    auto input_choice = choose_stream_config(**input, Direction::input);
    if (!input_choice) return input_choice.error();
    auto built = build_capture_stream(**input, *input_choice, links);
    if (!built) return built.error();
    capture = std::move(*built);
  }

  // If this build fails, the capture stream already built is released as `capture` goes out of
  // scope.
  auto playback = build_playback_stream(**output, *output_choice, links);
  if (!playback) return playback.error();
  AudioStreams streams(std::move(capture), std::move(*playback));
  // On a failure `streams` releases what was built.
  if (auto started = streams.start(); !started) return layer_failure(started.error());
  return streams;
}

}  // namespace qm::audio
