#include "audio/audio_thread.h"

#include <pthread.h>

#include <cassert>
#include <system_error>
#include <utility>

#include "audio/device_streams.h"
#include "layer_failure.h"
#include "runtime/oneshot.h"

namespace qm::audio {
namespace {

constexpr char kThreadName[] = "quillmoor-audio";

// What the audio thread reports once its streams run, or why they could not be opened.
struct StartOutcome {
  std::optional<AudioError> error;
};

struct AudioThreadArgs {
  platform::audio::HostFactory hosts;
  std::optional<std::string> input_device;
  std::optional<std::string> output_device;
  StreamLinks links;
  bool open_input = true;
};

// The audio thread does no audio work: it opens the streams, holds them and sleeps.
void run_audio_thread(AudioThreadArgs args, AudioStopReceiver stop,
                      runtime::OneshotSender<StartOutcome> started) {
  pthread_setname_np(pthread_self(), kThreadName);
  auto host = args.hosts();
  if (!host) {
    (void)started.send({layer_failure(host.error())});
    return;
  }
  auto streams = open_audio_streams(**host, args.input_device, args.output_device, args.links,
                                    args.open_input);
  if (!streams) {
    // Nobody may be waiting any more; the error then goes nowhere.
    (void)started.send({std::move(streams.error())});
    return;
  }
  // The starter gave up waiting: nobody would ever stop the streams.
  if (!started.send({})) return;
  stop.wait();
  // Leaving releases the capture stream, then the playback stream, then the host.
}

}  // namespace

AudioEngine::AudioEngine(AudioStopSender stop_sender, StreamLinks links, std::jthread thread)
    : stop_sender_(std::move(stop_sender)), links_(std::move(links)), thread_(std::move(thread)) {}

AudioEngine::~AudioEngine() { stop(); }

boost::asio::awaitable<AudioResult<AudioEngine>> AudioEngine::start(
    platform::audio::HostFactory hosts, std::optional<std::string> input_device,
    std::optional<std::string> output_device, bool muted, bool sound_off, bool open_input) {
  // Declared first so that it is destroyed last: should this task be dropped while it waits,
  // the start result's receiver and the stop sender go first, the thread then finds nobody to
  // report to (or is told to stop) and ends, and the jthread waits for it.
  std::jthread thread;
  StreamLinks links{std::make_shared<SampleQueue>(SampleQueue::kEngineCapacity),
                    std::make_shared<SampleQueue>(SampleQueue::kEngineCapacity),
                    std::make_shared<AudioControl>(muted, sound_off),
                    std::make_shared<AudioStats>(),
                    std::make_shared<CaptureWake>(),
                    std::make_shared<PlaybackDemand>()};
  AudioStopChannel stop = make_audio_stop_channel();
  auto started = runtime::make_oneshot<StartOutcome>();

  try {
    thread = std::jthread(run_audio_thread,
                          AudioThreadArgs{std::move(hosts), std::move(input_device),
                                          std::move(output_device), links, open_input},
                          std::move(stop.receiver), std::move(started.sender));
  } catch (const std::system_error& error) {
    co_return AudioError::audio_device(error.code().message());
  }

  std::optional<StartOutcome> outcome = co_await started.receiver.receive();
  if (!outcome) {
    thread.join();
    co_return AudioError::audio_device("Аудиопоток неожиданно остановился");
  }
  if (outcome->error) {
    thread.join();
    co_return std::move(*outcome->error);
  }
  co_return AudioEngine(std::move(stop.sender), std::move(links), std::move(thread));
}

void AudioEngine::stop() {
  if (links_.control) {
    // Capture stops feeding and playback goes silent before the streams close.
    links_.control->set_muted(true);
    links_.control->set_sound_off(true);
  }
  if (stop_sender_) {
    // Fails harmlessly when a task's stop message already ended the thread.
    (void)stop_sender_->send();
    stop_sender_.reset();
  }
  if (thread_) {
    if (thread_->joinable()) thread_->join();
    thread_.reset();
  }
}

AudioStopSender AudioEngine::clone_stop_sender() const {
  assert(stop_sender_ && "clone_stop_sender on a stopped engine");
  return *stop_sender_;
}

}  // namespace qm::audio
