#pragma once

#include <cstddef>
#include <variant>

#include "runtime/bounded_queue.h"
#include "voice/voice_error.h"

namespace qm::voice {

namespace event {

// The join has finished; the worker moves to live when it takes the join's output.
struct Connected {};
// The microphone's voice activity, 0 to 1.
struct Level {
  float value = 0.0f;
};
// The room's media has ended.
struct Failed {
  VoiceError error;
};
// The publisher connection was lost (true) or is back (false).
struct Reconnecting {
  bool reconnecting = false;
};

}  // namespace event

using VoiceEvent = std::variant<event::Connected, event::Level, event::Failed, event::Reconnecting>;

// One attempt's queue from the room's tasks to the network worker.
inline constexpr std::size_t kVoiceEventQueue = 16;
using VoiceEventSender = runtime::QueueSender<VoiceEvent>;

}  // namespace qm::voice
