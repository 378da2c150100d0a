#pragma once

#include <filesystem>
#include <string>

#include "platform/testing/child_process.h"

namespace qm::platform::testing {

// pulseaudio on a socket of its own in `folder`, with two null sinks (QmSpeaker, the default,
// and QmMicSink) and a source QmMic that records what QmMicSink plays. Stopped, by its process
// id, when this goes.
class PrivatePulseDaemon {
 public:
  PrivatePulseDaemon(const std::filesystem::path& program, std::filesystem::path folder);

  [[nodiscard]] bool started() const { return process_.started(); }
  // For PULSE_SERVER.
  [[nodiscard]] std::string server() const;
  [[nodiscard]] std::string log() const;

 private:
  std::filesystem::path folder_;
  ChildProcess process_;
};

}  // namespace qm::platform::testing
