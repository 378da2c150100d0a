/*
 * A one-shot stop signal between any number of senders and one receiver, sharing a mutex-guarded
 * state. wait() returns once a stop has been sent or every sender is gone. send() returns false
 * once the receiver has been destroyed.
 */
#include "audio/stop_channel.h"

namespace qm::audio {

AudioStopSender::AudioStopSender(std::shared_ptr<detail::StopChannelState> state)
    : state_(std::move(state)) {
  std::lock_guard lock(state_->mutex);
  ++state_->senders;
}

AudioStopSender::AudioStopSender(const AudioStopSender& other) : AudioStopSender(other.state_) {}

AudioStopSender::~AudioStopSender() {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  // The last sender leaving wakes the receiver, so wait() cannot block forever.
  if (--state_->senders == 0) state_->wake.notify_all();
}

bool AudioStopSender::send() {
  if (!state_) return false;
  std::lock_guard lock(state_->mutex);
  if (state_->receiver_gone) return false;
  state_->stop_sent = true;
  state_->wake.notify_all();
  return true;
}

AudioStopReceiver::~AudioStopReceiver() {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  state_->receiver_gone = true;
}

void AudioStopReceiver::wait() {
  std::unique_lock lock(state_->mutex);
  state_->wake.wait(lock, [this] { return state_->stop_sent || state_->senders == 0; });
}

AudioStopChannel make_audio_stop_channel() {
  auto state = std::make_shared<detail::StopChannelState>();
  return {AudioStopSender(state), AudioStopReceiver(state)};
}

}  // namespace qm::audio
