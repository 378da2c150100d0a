// How long leaving a voice room holds a runtime thread in stop_audio_engine: the audio thread
// releases its streams and is joined. Fake devices paced by the clock, as real ones would run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <utility>

#include "audio/audio_thread.h"
#include "platform/testing/fake_audio.h"
#include "runtime/runtime.h"

namespace {

using namespace qm;
using platform::audio::ConfigRange;
using platform::audio::Direction;
using platform::audio::SampleFormat;
using platform::audio::testing::FakeDeviceSpec;

// Builds a default device of one format only, 48 kHz 32-bit float with the given channel count, so
// the engine has a single configuration to choose.
FakeDeviceSpec device(const char* name, Direction direction, std::uint16_t channels) {
  FakeDeviceSpec spec;
  spec.name = name;
  spec.direction = direction;
  spec.ranges = {ConfigRange{48000, 48000, channels, SampleFormat::f32}};
  spec.is_default = true;
  return spec;
}

void BM_StopAudioEngine(benchmark::State& state) {
  // Clock pacing makes the fake devices ask for and deliver samples in real time, so stopping
  // waits on a thread that is really running.
  platform::audio::testing::FakeAudioSystem audio(platform::audio::testing::Pacing::clock);
  audio.add_device(device("Microphone", Direction::input, 1));
  audio.add_device(device("Speakers", Direction::output, 2));
  auto runtime = runtime::Runtime::create().value();
  for (auto _ : state) {
    // Starting the engine is untimed; only the stop below and the engine's destruction at the end
    // of the loop body are measured.
    state.PauseTiming();
    auto started = runtime.spawn(audio::AudioEngine::start(audio.host_factory(), std::nullopt,
                                                           std::nullopt, false, false, true));
    if (!started.wait_for(std::chrono::seconds(10))) {
      state.SkipWithError("the audio engine did not start");
      break;
    }
    // The first value() takes the join result, the second the engine start's own result; a null
    // engine is then treated as a failed start.
    auto engine = started.join_event().poll().value().value();
    if (!engine) {
      state.SkipWithError("the audio engine failed to start");
      break;
    }
    state.ResumeTiming();
    engine->stop();
  }
}
// A fixed 200 iterations, each of which starts a fresh engine.
BENCHMARK(BM_StopAudioEngine)
    ->Name("leave_stop_audio_engine")
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200);

}  // namespace
