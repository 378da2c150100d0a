/*
 * Runs a thread that sleeps to each 20 ms mark and records how late it woke; the destructor sets
 * the stop flag and joins, so up to one sleep finishes first.
 */
#include "wake_probe.h"

#include <pthread.h>

#include <chrono>

#include "platform/thread_priority.h"

namespace qm::bench {

namespace {

constexpr auto kPeriod = std::chrono::milliseconds(20);

}  // namespace

WakeProbe::WakeProbe() : thread_([this] { run(); }) {}

WakeProbe::~WakeProbe() {
  stop_.store(true, std::memory_order_relaxed);
  thread_.join();
}

void WakeProbe::run() {
  pthread_setname_np(pthread_self(), "wake-probe");
  static_cast<void>(platform::request_realtime());
  auto due = std::chrono::steady_clock::now();
  while (!stop_.load(std::memory_order_relaxed)) {
    // Stepping from the previous due time, not from now, keeps wakes on a fixed 20 ms grid, so one
    // late wake does not shift the later ones.
    due += kPeriod;
    std::this_thread::sleep_until(due);
    lateness_.record(std::chrono::steady_clock::now() - due);
  }
}

}  // namespace qm::bench
