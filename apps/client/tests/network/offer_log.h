#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "voice/individual/voice_join.h"
#include "voice/webrtc/peer_connection.h"

namespace qm::client::network::testing {

// Counts, for every connection a client's rooms build, the remote offers applied to it: a
// subscriber that takes a new publisher in renegotiates, and shows a second offer on the same
// connection rather than a new connection. Thread-safe.
class OfferLog {
 public:
  // The factory whose connections are counted here; the log must outlive them.
  [[nodiscard]] voice::PeerConnectionFactory counting(voice::PeerConnectionFactory factory) {
    return [this, factory = std::move(factory)](const std::vector<voice::IceServer>& ice) {
      return build(*this, factory, ice);
    };
  }

  // Runs `action` once, on the client's thread, right after one of its connections applies the
  // media server's answer: the publisher's, just before the room subscribes. The client goes on
  // only when it returns.
  void on_answer(std::function<void()> action) {
    std::lock_guard lock(mutex_);
    on_answer_ = std::move(action);
  }

  // The offers applied to each connection, in the order they were built.
  [[nodiscard]] std::vector<std::size_t> offers() const {
    std::lock_guard lock(mutex_);
    return offers_;
  }

 private:
  class Counted final : public voice::webrtc::PeerConnection {
   public:
    Counted(std::shared_ptr<PeerConnection> inner, OfferLog& log, std::size_t index)
        : inner_(std::move(inner)), log_(log), index_(index) {}

    boost::asio::awaitable<voice::VoiceResult<std::string>> create_offer() override {
      return inner_->create_offer();
    }
    boost::asio::awaitable<voice::VoiceResult<std::string>> create_answer() override {
      return inner_->create_answer();
    }
    boost::asio::awaitable<voice::VoiceResult<void>> set_local_description(
        voice::webrtc::SdpType type, std::string sdp) override {
      return inner_->set_local_description(type, std::move(sdp));
    }
    boost::asio::awaitable<voice::VoiceResult<void>> set_remote_description(
        voice::webrtc::SdpType type, std::string sdp) override {
      auto applied = co_await inner_->set_remote_description(type, std::move(sdp));
      if (applied && type == voice::webrtc::SdpType::offer) {
        std::lock_guard lock(log_.mutex_);
        ++log_.offers_[index_];
      }
      if (applied && type == voice::webrtc::SdpType::answer) {
        std::function<void()> action;
        {
          std::lock_guard lock(log_.mutex_);
          action = std::exchange(log_.on_answer_, nullptr);
        }
        if (action) action();
      }
      co_return applied;
    }
    runtime::OneshotReceiver<voice::webrtc::GatheringComplete> gathering_complete() override {
      return inner_->gathering_complete();
    }
    std::optional<std::string> local_description() override { return inner_->local_description(); }
    runtime::WatchReceiver<voice::webrtc::ConnectionState> connection_state() override {
      return inner_->connection_state();
    }
    voice::VoiceResult<std::shared_ptr<voice::webrtc::LocalAudioTrack>> add_local_audio_track()
        override {
      return inner_->add_local_audio_track();
    }
    void set_remote_track_handler(voice::webrtc::RemoteTrackHandler handler) override {
      inner_->set_remote_track_handler(std::move(handler));
    }
    boost::asio::awaitable<void> close() override { return inner_->close(); }

   private:
    std::shared_ptr<PeerConnection> inner_;
    OfferLog& log_;
    std::size_t index_;
  };

  // Its arguments are copies, so the factory's caller may let its function go meanwhile.
  static boost::asio::awaitable<voice::VoiceResult<std::shared_ptr<voice::webrtc::PeerConnection>>>
  build(OfferLog& log, voice::PeerConnectionFactory factory, std::vector<voice::IceServer> ice) {
    auto built = co_await factory(ice);
    if (!built) co_return built;
    std::lock_guard lock(log.mutex_);
    log.offers_.push_back(0);
    co_return std::shared_ptr<voice::webrtc::PeerConnection>(
        std::make_shared<Counted>(std::move(*built), log, log.offers_.size() - 1));
  }

  mutable std::mutex mutex_;
  std::vector<std::size_t> offers_;
  std::function<void()> on_answer_;
};

}  // namespace qm::client::network::testing
