/*
 * Estimates how much playout delay incoming 20 ms voice frames need. Each arrival is stored as a
 * transit time in a fixed window of kWindow entries. The smallest stored transit is the baseline,
 * the fastest path seen. `delay` measures a due time against that baseline, and `target` adds
 * kFloor to the 95th-percentile spread above it.
 */
#include "audio/arrival_jitter.h"

#include <algorithm>
#include <limits>

namespace qm::audio {
namespace {

constexpr std::int64_t kFrameMicroseconds = 20'000;

std::int64_t microseconds(ArrivalJitter::TimePoint at) noexcept {
  return std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
}

}  // namespace

void ArrivalJitter::record(std::int64_t index, TimePoint arrival) noexcept {
  // A ring: once kWindow transits are held, each new one overwrites the oldest, while `held` stays
  // at kWindow.
  transits_[recorded_ % kWindow] = microseconds(arrival) - index * kFrameMicroseconds;
  ++recorded_;
}

void ArrivalJitter::clear() noexcept { recorded_ = 0; }

std::size_t ArrivalJitter::held() const noexcept { return std::min(recorded_, kWindow); }

std::int64_t ArrivalJitter::least_transit() const noexcept {
  return *std::min_element(transits_.begin(), transits_.begin() + held());
}

ArrivalJitter::Duration ArrivalJitter::delay(std::int64_t index, TimePoint due) const noexcept {
  return Duration(microseconds(due) - (least_transit() + index * kFrameMicroseconds));
}

ArrivalJitter::Duration ArrivalJitter::target() const noexcept {
  std::array<std::int64_t, kWindow> sorted = transits_;
  const std::size_t count = held();
  // Nearest rank.
  const std::size_t rank = (count * 95 + 99) / 100;
  // Nearest rank: with 20 transits held, rank is (1900+99)/100 = 19, so the 19th smallest is
  // placed at index 18.
  std::nth_element(sorted.begin(), sorted.begin() + (rank - 1), sorted.begin() + count);
  return kFloor + Duration(sorted[rank - 1] - least_transit());
}

}  // namespace qm::audio
