/*
 * Fixture for joining a voice room. It puts a default 48 kHz mono microphone and stereo speakers
 * on a fake audio system, alongside a scripted server, a manual clock and a runtime. Its
 * VoiceJoinSettings use a connection factory that hands out NamedConnections. The first connection
 * made is the publisher, scripted by publisher_on_answer_ and drop_publisher_watch_; later ones
 * are subscribers, and all of them share one close log. Tests set these fields and muted_ before
 * calling join.
 */
#pragma once

#include <gtest/gtest.h>

#include <boost/asio/awaitable.hpp>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/fake_audio.h"
#include "room_test_support.h"
#include "runtime/runtime.h"
#include "scripted_voice_server.h"
#include "voice/individual/voice_join.h"

namespace qm::voice::testing {

// Joins on a scripted server with fake connections, fake sound devices and a manual clock.
class JoinTest : public ::testing::Test {
 protected:
  JoinTest() {
    using platform::audio::ConfigRange;
    using platform::audio::Direction;
    using platform::audio::SampleFormat;
    platform::audio::testing::FakeDeviceSpec mic;
    mic.name = "Microphone";
    mic.direction = Direction::input;
    mic.ranges = {ConfigRange{48000, 48000, 1, SampleFormat::f32}};
    mic.is_default = true;
    audio_.add_device(mic);
    platform::audio::testing::FakeDeviceSpec speakers;
    speakers.name = "Speakers";
    speakers.ranges = {ConfigRange{48000, 48000, 2, SampleFormat::f32}};
    speakers.is_default = true;
    audio_.add_device(speakers);
  }

  VoiceJoinSettings settings(std::string server_url = {}) {
    // An empty url means the scripted server's own origin, and the volume map gives account('a') a
    // volume of 50.
    return VoiceJoinSettings{
        server_url.empty() ? server_.origin() : std::move(server_url),
        "session-token",
        "channel-1",
        {},
        {http::public_roots()},
        std::nullopt,
        std::nullopt,
        100,
        muted_,
        false,
        events_.sender,
        audio::VolumeMap{{account('a'), 50}},
        audio_.host_factory(),
        [this](const std::vector<IceServer>&) { return ready(next_connection()); },
        RoomRuntime{runtime_.handle(), &clock_}};
  }

  // Blocks the test thread until the join coroutine ends, failing the test after finish's
  // 20-second guard.
  VoiceResult<VoiceRoom> join() { return finish(runtime_, join_individual_voice(settings())); }

  // The publisher comes up with the answer unless a test says otherwise.
  std::vector<webrtc::ConnectionState> publisher_on_answer_{webrtc::ConnectionState::connected};
  bool drop_publisher_watch_ = false;
  bool muted_ = false;

  [[nodiscard]] std::vector<std::shared_ptr<NamedConnection>> connections() {
    // Returns a copy taken under the lock, because the factory adds connections from the runtime's
    // side while a test reads them.
    std::lock_guard lock(mutex_);
    return connections_;
  }

  ScriptedVoiceServer server_;
  runtime::ManualClock clock_;
  platform::audio::testing::FakeAudioSystem audio_;
  std::shared_ptr<CloseLog> closes_ = std::make_shared<CloseLog>();
  runtime::BoundedQueue<VoiceEvent> events_ =
      runtime::make_bounded_queue<VoiceEvent>(kVoiceEventQueue);
  runtime::Runtime runtime_ = runtime::Runtime::create().value();

 private:
  static boost::asio::awaitable<VoiceResult<std::shared_ptr<webrtc::PeerConnection>>> ready(
      std::shared_ptr<webrtc::PeerConnection> connection) {
    co_return connection;
  }

  // The first connection the join asks for gets the publisher name and answer script; every later
  // one is a plain subscriber.
  std::shared_ptr<webrtc::PeerConnection> next_connection() {
    std::lock_guard lock(mutex_);
    const bool first = connections_.empty();
    connections_.push_back(first ? std::make_shared<NamedConnection>("publisher", closes_,
                                                                     publisher_on_answer_,
                                                                     drop_publisher_watch_)
                                 : std::make_shared<NamedConnection>("subscriber", closes_));
    return connections_.back();
  }

  std::mutex mutex_;
  std::vector<std::shared_ptr<NamedConnection>> connections_;
};

}  // namespace qm::voice::testing
