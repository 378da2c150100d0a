#pragma once

#include <gtest/gtest.h>

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdlib>
#include <string>

#include "runtime/runtime.h"
#include "voice/webrtc/peer_connection.h"

// Steps of a peer connection that the tests of webrtcbin share.
namespace qm::voice::webrtc::testing {

// Waits on the test's thread for a runtime task's result. The wait's limit only keeps a broken
// build from hanging.
template <class T>
T finish(runtime::JoinHandle<T> task) {
  if (!task.wait_for(std::chrono::seconds(30))) {
    ADD_FAILURE() << "the step did not end";
    std::abort();
  }
  return std::move(task.join_event().poll().value().value());
}

// Runs `task` as a runtime task and waits for its result.
template <class T>
T run_on(const runtime::Runtime& runtime, boost::asio::awaitable<T> task) {
  return finish(runtime.spawn(std::move(task)));
}

// The local half of one exchange: create, apply, wait for gathering, read back.
inline boost::asio::awaitable<std::string> negotiate_locally(PeerConnection& connection,
                                                             SdpType type) {
  // Not one conditional expression: g++ 12 destroys a co_await operand of one twice.
  auto created = VoiceResult<std::string>(std::string());
  if (type == SdpType::offer) {
    created = co_await connection.create_offer();
  } else {
    created = co_await connection.create_answer();
  }
  EXPECT_TRUE(created) << describe_voice_error(created.error());
  auto gathered = connection.gathering_complete();
  auto applied = co_await connection.set_local_description(type, *created);
  EXPECT_TRUE(applied);
  co_await gathered.receive();
  co_return connection.local_description().value_or("");
}

// Whether the connection reaches `wanted` before its state watch closes.
inline boost::asio::awaitable<bool> reach(runtime::WatchReceiver<ConnectionState> state,
                                          ConnectionState wanted) {
  while (state.read() != wanted) {
    // Kept out of the condition: g++ 12 miscompiles a co_await inside one.
    const bool open = co_await state.changed();
    if (!open) co_return false;
  }
  co_return true;
}

}  // namespace qm::voice::webrtc::testing
