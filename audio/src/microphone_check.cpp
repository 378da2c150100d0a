/*
 * Runs a two-phase microphone test as a coroutine. The first phase records about five seconds
 * through the same encoder and an Opus decoder, tracking the peak level both before and after
 * processing. The second phase plays the decoded recording back. Each phase is paced by a 20 ms
 * ticker and reports the seconds left through the progress queue. A phase fails if its device
 * fails or if it runs past its seven-second limit. The two peaks decide whether silence came from
 * the device or from processing. The decoded samples live in a Recording, which wipes them however
 * the coroutine returns.
 */
#include "audio/microphone_check.h"

#include <openssl/crypto.h>
#include <opus/opus.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <vector>

#include "audio/audio_thread.h"
#include "audio/frame_encoder.h"
#include "audio/playback_mixer.h"
#include "opus_failure.h"
#include "runtime/ticker.h"

namespace qm::audio {

namespace {

using namespace std::chrono_literals;
using runtime::Ticker;

constexpr std::size_t kFrames = 250;  // 5 s
constexpr std::size_t kFramesPerSecond = 50;
// Capacity is reserved for all kFrames frames, and the loop appends exactly that many, so the
// vector never reallocates and never frees an unwiped earlier buffer.
constexpr std::size_t kRecordingSamples = kFrames * kVoiceFrame;
// The test never lags more than two frames behind the microphone.
constexpr std::size_t kMaxBacklog = 2 * kVoiceFrame;
// A peak below this counts as silence.
constexpr float kSilence = 0.00001f;
// Each phase gets two seconds beyond its five seconds of frames before it is reported as too slow.
constexpr auto kPhaseLimit = 7s;
constexpr auto kTail = 100ms;

// The decoded recording. The user's voice: its memory is wiped, in a way the compiler may not
// leave out, before it is released, whichever way the test ends.
class Recording {
 public:
  explicit Recording(const MicTestEnvironment& environment) : environment_(environment) {
    samples_.reserve(kRecordingSamples);
  }
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;
  ~Recording() {
    // The wipe covers the whole capacity, not just the size; on_released then sees the wiped
    // vector.
    OPENSSL_cleanse(samples_.data(), samples_.capacity() * sizeof(float));
    if (environment_.on_released) environment_.on_released(samples_);
  }

  [[nodiscard]] std::vector<float>& samples() noexcept { return samples_; }

 private:
  // Held by reference: in test_microphone the environment is a coroutine parameter, so it outlives
  // the Recording declared after it.
  const MicTestEnvironment& environment_;
  std::vector<float> samples_;
};

void raise_peak(float& peak, std::span<const float> samples) {
  for (float sample : samples) {
    if (std::abs(sample) > peak) peak = std::abs(sample);  // a NaN never is
  }
}

// Counts down per second of frames: frame 0 gives 5, frame 50 gives 4, frame 249 gives 1.
std::uint8_t seconds_left(std::size_t frame) {
  return static_cast<std::uint8_t>(5 - frame / kFramesPerSecond);
}

}  // namespace

boost::asio::awaitable<AudioResult<void>> test_microphone(
    std::optional<std::string> input_device, std::optional<std::string> output_device,
    std::uint16_t microphone_volume, runtime::QueueSender<MicTestProgress> progress,
    MicTestEnvironment environment) {
  // A zero volume is rejected before any device is opened.
  if (microphone_volume == 0) {
    co_return AudioError::audio_device(
        "Громкость микрофона установлена на 0%. Увеличьте её перед тестом.");
  }
  const runtime::Clock& clock = *environment.clock;
  // try_send's result is ignored, so a full or closed progress queue loses messages without
  // stopping the test.
  auto report = [&progress](MicTestProgress message) { (void)progress.try_send(message); };

  Recording recording(environment);
  // Only the input is opened, going by the last flag; output_device is copied rather than moved
  // because the playback phase needs it.
  auto engine = co_await AudioEngine::start(environment.hosts, std::move(input_device),
                                            output_device, false, false, true);
  if (!engine) co_return engine.error();
  auto encoder = FrameEncoder::create();
  if (!encoder) co_return encoder.error();
  auto decoder = new_opus_decoder();
  if (!decoder) co_return decoder.error();

  float raw_peak = 0.0f;
  float processed_peak = 0.0f;
  {
    // The first tick comes one period after the start, not at once.
    Ticker ticker(clock, 20ms, Ticker::FirstTick::after_period);
    const auto deadline = clock.now() + kPhaseLimit;
    SampleQueue& captured = *engine->capture_queue();
    std::array<float, kVoiceFrame> frame;
    std::array<std::uint8_t, kMaxOpusPacket> packet;
    std::array<float, kVoiceFrame> decoded;
    for (std::size_t k = 0; k < kFrames; ++k) {
      (void)co_await ticker.tick();
      if (engine->control()->device_failed()) {
        co_return AudioError::audio_device("Микрофон отключён во время теста");
      }
      if (clock.now() > deadline) {
        co_return AudioError::audio_device("Тест прерван: система не успевает обрабатывать звук");
      }
      if (k % kFramesPerSecond == 0) report(mic_test::Recording{seconds_left(k)});
      while (captured.length() > kMaxBacklog) (void)captured.pop();
      // pop fills as many samples as are ready; the rest of the frame is padded with silence.
      std::fill(frame.begin() + static_cast<std::ptrdiff_t>(captured.pop(frame)), frame.end(),
                0.0f);
      raise_peak(raw_peak, frame);

      auto encoded = encoder->encode(frame, packet, microphone_volume);
      if (!encoded) co_return encoded.error();
      // Zeroing first means a decode shorter than a frame leaves silence, not the previous frame,
      // in the tail.
      decoded.fill(0.0f);
      const int count =
          opus_decode_float(decoder->get(), packet.data(), static_cast<opus_int32>(encoded->length),
                            decoded.data(), kVoiceFrame, 0);
      if (count < 0) co_return opus_failure("opus_decode_float", count);
      raise_peak(processed_peak, decoded);
      // A full kVoiceFrame is appended whatever count was, which keeps the reserve above exact.
      recording.samples().insert(recording.samples().end(), decoded.begin(), decoded.end());
    }
  }
  engine->stop();
  report(mic_test::Level{raw_peak, processed_peak});
  if (environment.on_recorded) environment.on_recorded(recording.samples());

  // The raw peak is checked first, so a silent device is reported before processing is blamed.
  if (raw_peak < kSilence) {
    co_return AudioError::audio_device(
        "Микрофон не передал звук. Проверьте выбранное устройство, его выключатель и "
        "разрешение Windows.");
  }
  if (processed_peak < kSilence) {
    co_return AudioError::audio_device(
        "После обработки звук не слышен. Проверьте громкость микрофона и повторите тест, "
        "говоря ближе к нему.");
  }

  // A second engine opens only the output device: no input name, and the last flag is false.
  auto playback = co_await AudioEngine::start(environment.hosts, std::nullopt,
                                              std::move(output_device), true, false, false);
  if (!playback) co_return playback.error();
  {
    // Unlike capture, playback pushes its first frame immediately.
    Ticker ticker(clock, 20ms, Ticker::FirstTick::now);
    const auto deadline = clock.now() + kPhaseLimit;
    SampleQueue& queue = *playback->playback_queue();
    const std::span<const float> samples = recording.samples();
    // Only whole frames are played.
    for (std::size_t j = 0; (j + 1) * kVoiceFrame <= samples.size(); ++j) {
      (void)co_await ticker.tick();
      if (playback->control()->device_failed()) {
        co_return AudioError::audio_device("Устройство воспроизведения отключено");
      }
      if (clock.now() > deadline) co_return AudioError::timeout();
      if (j % kFramesPerSecond == 0) report(mic_test::Playing{seconds_left(j)});
      // force_push makes room by dropping the oldest queued samples if the queue is full.
      queue.force_push(samples.subspan(j * kVoiceFrame, kVoiceFrame));
    }
  }
  co_await clock.sleep_for(kTail);  // the last samples leave the queue
  playback->stop();
  co_return AudioResult<void>{};
}

}  // namespace qm::audio
