#pragma once

#include <gtest/gtest.h>

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/bounded_queue.h"
#include "runtime/clock.h"
#include "runtime/runtime.h"
#include "voice/individual/voice_event.h"
#include "voice/webrtc/testing/fake_peer_connection.h"

namespace qm::voice::testing {

// The order in which connections were closed, across connections.
class CloseLog {
 public:
  void add(std::string name) {
    std::lock_guard lock(mutex_);
    closed_.push_back(std::move(name));
  }
  [[nodiscard]] std::vector<std::string> closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> closed_;
};

// A fake connection with a name in the close log, which goes through the given states once an
// answer is applied, as the media server's connection would.
class NamedConnection final : public webrtc::PeerConnection {
 public:
  NamedConnection(std::string name, std::shared_ptr<CloseLog> log,
                  std::vector<webrtc::ConnectionState> on_answer = {},
                  bool drop_watch_on_answer = false)
      : name_(std::move(name)),
        log_(std::move(log)),
        on_answer_(std::move(on_answer)),
        drop_watch_on_answer_(drop_watch_on_answer) {
    webrtc::testing::FakePeerConnection::Script script;
    script.gathering_completes_at_once = true;
    fake_.set_script(script);
  }

  [[nodiscard]] webrtc::testing::FakePeerConnection& fake() { return fake_; }

  // Blocks until an answer has been applied.
  void wait_for_answer() {
    std::unique_lock lock(mutex_);
    answer_applied_.wait(lock, [&] { return answered_; });
  }

  boost::asio::awaitable<VoiceResult<std::string>> create_offer() override {
    return fake_.create_offer();
  }
  boost::asio::awaitable<VoiceResult<std::string>> create_answer() override {
    return fake_.create_answer();
  }
  boost::asio::awaitable<VoiceResult<void>> set_local_description(webrtc::SdpType type,
                                                                  std::string sdp) override {
    return fake_.set_local_description(type, std::move(sdp));
  }
  boost::asio::awaitable<VoiceResult<void>> set_remote_description(webrtc::SdpType type,
                                                                   std::string sdp) override {
    auto applied = co_await fake_.set_remote_description(type, std::move(sdp));
    if (applied && type == webrtc::SdpType::answer) {
      for (const auto state : on_answer_) fake_.set_state(state);
      if (drop_watch_on_answer_) fake_.drop_state_watch();
      std::lock_guard lock(mutex_);
      answered_ = true;
      answer_applied_.notify_all();
    }
    co_return applied;
  }
  runtime::OneshotReceiver<webrtc::GatheringComplete> gathering_complete() override {
    return fake_.gathering_complete();
  }
  std::optional<std::string> local_description() override { return fake_.local_description(); }
  runtime::WatchReceiver<webrtc::ConnectionState> connection_state() override {
    return fake_.connection_state();
  }
  VoiceResult<std::shared_ptr<webrtc::LocalAudioTrack>> add_local_audio_track() override {
    return fake_.add_local_audio_track();
  }
  void set_remote_track_handler(webrtc::RemoteTrackHandler handler) override {
    fake_.set_remote_track_handler(std::move(handler));
  }
  boost::asio::awaitable<void> close() override {
    if (fake_.close_count() == 0) log_->add(name_);
    co_await fake_.close();
  }

 private:
  std::string name_;
  std::shared_ptr<CloseLog> log_;
  std::vector<webrtc::ConnectionState> on_answer_;
  bool drop_watch_on_answer_;
  std::mutex mutex_;
  std::condition_variable answer_applied_;
  bool answered_ = false;
  webrtc::testing::FakePeerConnection fake_;
};

// Waits on the test thread for work run as a task; a guard against hangs, not a measurement.
template <class T>
T finish(const runtime::Runtime& runtime, boost::asio::awaitable<T> work) {
  auto task = runtime.spawn(std::move(work));
  if (!task.wait_for(std::chrono::seconds(20))) {
    ADD_FAILURE() << "the task did not end";
    task.abort();
    static_cast<void>(task.wait_for(std::chrono::seconds(20)));
  }
  return task.join_event().poll().value().value();
}

// The next event of the attempt's queue, waiting for it; nullopt when the queue has ended.
inline std::optional<VoiceEvent> next_event(const runtime::Runtime& runtime,
                                            runtime::QueueReceiver<VoiceEvent>& events) {
  return finish(runtime,
                [](runtime::QueueReceiver<VoiceEvent>* queue)
                    -> boost::asio::awaitable<std::optional<VoiceEvent>> {
                  co_return co_await queue->receive();
                }(&events));
}

// The text of a Failed event, or a note on what came instead.
inline std::string failed_text(const std::optional<VoiceEvent>& event) {
  if (!event) return "(queue ended)";
  const auto* failed = std::get_if<event::Failed>(&*event);
  if (!failed) return "(another event)";
  return failed->error.text();
}

}  // namespace qm::voice::testing
