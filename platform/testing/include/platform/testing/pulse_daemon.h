#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace qm::platform::testing {

// The program of that name on PATH, if any.
[[nodiscard]] std::optional<std::filesystem::path> find_program(const std::string& name);

// pulseaudio on a socket of its own in `folder`, with two null sinks (QmSpeaker, the default,
// and QmMicSink) and a source QmMic that records what QmMicSink plays. Stopped, by its process
// id, when this goes.
class PrivatePulseDaemon {
 public:
  PrivatePulseDaemon(const std::filesystem::path& program, std::filesystem::path folder);
  PrivatePulseDaemon(const PrivatePulseDaemon&) = delete;
  PrivatePulseDaemon& operator=(const PrivatePulseDaemon&) = delete;
  ~PrivatePulseDaemon();

  [[nodiscard]] bool started() const { return pid_ > 0; }
  // For PULSE_SERVER.
  [[nodiscard]] std::string server() const;
  [[nodiscard]] std::string log() const;

 private:
  std::filesystem::path folder_;
  pid_t pid_ = -1;
};

}  // namespace qm::platform::testing
