#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

namespace qm::audio {

namespace detail {
struct StopChannelState {
  std::mutex mutex;
  std::condition_variable wake;
  std::size_t senders = 0;
  bool stop_sent = false;
  bool receiver_gone = false;
};
}  // namespace detail

// Sends stop messages to the audio thread. Copies are further senders; when the last one goes,
// the receiver wakes as if it had been told to stop. Any thread.
class AudioStopSender {
 public:
  explicit AudioStopSender(std::shared_ptr<detail::StopChannelState> state);
  AudioStopSender(const AudioStopSender& other);
  AudioStopSender(AudioStopSender&& other) noexcept = default;
  AudioStopSender& operator=(const AudioStopSender&) = delete;
  ~AudioStopSender();

  // False when the receiver is gone (the audio thread has ended).
  bool send();

 private:
  std::shared_ptr<detail::StopChannelState> state_;
};

// The audio thread's end of the channel: a blocking receive, not an awaitable one.
class AudioStopReceiver {
 public:
  explicit AudioStopReceiver(std::shared_ptr<detail::StopChannelState> state)
      : state_(std::move(state)) {}
  AudioStopReceiver(AudioStopReceiver&&) noexcept = default;
  AudioStopReceiver& operator=(AudioStopReceiver&&) = delete;
  ~AudioStopReceiver();

  // Blocks until a stop message arrives or every sender is gone.
  void wait();

 private:
  std::shared_ptr<detail::StopChannelState> state_;
};

struct AudioStopChannel {
  AudioStopSender sender;
  AudioStopReceiver receiver;
};

[[nodiscard]] AudioStopChannel make_audio_stop_channel();

}  // namespace qm::audio
