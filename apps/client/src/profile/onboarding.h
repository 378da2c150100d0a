#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "client/src/startup/ui_timer.h"
#include "client/src/window/commands.h"
#include "runtime/oneshot.h"

namespace qm::client {

// The identity creation sequence: 32 ticks of 90 ms, decoration only (never derived from the key).
inline constexpr std::uint32_t kIdentitySequenceTicks = 32;

// The progress shown after `tick` ticks: tick / 32.
[[nodiscard]] float identity_sequence_progress(std::uint32_t tick);

// Six 8-digit upper-case hexadecimal numbers on two lines, made from the tick number.
[[nodiscard]] std::string identity_digits(std::uint32_t tick);

// The network worker waits for this before it first connects; it carries the nickname. Whoever
// sends first takes the sender out, so it is sent at most once. UI thread only.
using StartSignalSlot = std::shared_ptr<std::optional<runtime::OneshotSender<std::string>>>;

// Takes the sender out of the slot, if it is still there, and sends the nickname.
void send_start_signal(const StartSignalSlot& slot, std::string nickname);

// The first run: the name step saves the nickname, a short sequence of changing numbers plays
// (90 ms ticks, skipped under reduced motion), and the last step marks onboarding as done and
// lets the worker connect. UI thread only.
class Onboarding : public std::enable_shared_from_this<Onboarding> {
 public:
  static constexpr std::chrono::milliseconds kTick{90};

  Onboarding(std::shared_ptr<SharedProfile> profile, StartSignalSlot start_signal,
             std::unique_ptr<UiTimer> sequence_timer);

  // Installs `finish_onboarding`, then `save_profile_name`.
  void install(MainWindow& window);

  void save_profile_name(MainWindow& window, const std::string& name);
  void finish(MainWindow& window);

 private:
  void tick(MainWindow& window);

  std::shared_ptr<SharedProfile> profile_;
  StartSignalSlot start_signal_;
  std::unique_ptr<UiTimer> timer_;
  std::uint32_t ticks_ = 0;
};

}  // namespace qm::client
