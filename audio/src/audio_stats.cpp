/*
 * Counts delays in fixed-width atomic buckets so callbacks can record without locks, and reads a
 * percentile back as the upper edge of the bucket holding the nearest-rank sample.
 */
#include "audio/audio_stats.h"

#include <algorithm>
#include <cmath>

namespace qm::audio {

void DelayHistogram::record(std::chrono::nanoseconds delay) noexcept {
  const auto bucket = delay.count() <= 0 ? 0 : static_cast<std::size_t>(delay / kBucket);
  // A delay past the last bucket is counted in it.
  buckets_[std::min(bucket, kBuckets - 1)].fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t DelayHistogram::count() const noexcept {
  std::uint64_t total = 0;
  for (const auto& bucket : buckets_) total += bucket.load(std::memory_order_relaxed);
  return total;
}

std::chrono::microseconds DelayHistogram::percentile(double fraction) const noexcept {
  const std::uint64_t total = count();
  if (total == 0) return {};
  // Nearest rank.
  const auto rank = std::max<std::uint64_t>(
      1, static_cast<std::uint64_t>(std::ceil(fraction * static_cast<double>(total))));
  std::uint64_t seen = 0;
  for (std::size_t i = 0; i < kBuckets; ++i) {
    seen += buckets_[i].load(std::memory_order_relaxed);
    // With a total of 10 and fraction 0.95, rank is ceil(9.5) = 10, so the bucket reaching the
    // tenth count is reported.
    if (seen >= rank) return kBucket * static_cast<std::int64_t>(i + 1);
  }
  // Reached when a fraction above 1 makes rank exceed the total.
  return kBucket * static_cast<std::int64_t>(kBuckets);
}

}  // namespace qm::audio
