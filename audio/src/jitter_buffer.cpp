#include "audio/jitter_buffer.h"

#include <algorithm>

namespace qm::audio {

namespace {

// sequence - expected, wrapped into -32768..32767.
int distance(std::uint16_t sequence, std::uint16_t expected) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(sequence - expected));
}

constexpr int kWindow = static_cast<int>(JitterBuffer::kSlots);
constexpr auto kFrame = std::chrono::milliseconds(20);
// Less than this over a frame of surplus is left alone, so that one frame is not shed and
// concealed back and forth.
constexpr auto kHysteresis = std::chrono::milliseconds(2);
// How long a surplus waits for a quiet frame before any frame is shed: 1 s.
constexpr unsigned kShedPatience = 50;
// After a shed, the next judgement waits for half a second of new arrivals.
constexpr unsigned kSettlePops = 25;

}  // namespace

std::vector<JitterBuffer::Entry>::iterator JitterBuffer::find(std::uint16_t sequence) {
  return std::find_if(entries_.begin(), entries_.end(),
                      [sequence](const Entry& entry) { return entry.sequence == sequence; });
}

std::vector<JitterBuffer::Entry>::const_iterator JitterBuffer::find(std::uint16_t sequence) const {
  return std::find_if(entries_.begin(), entries_.end(),
                      [sequence](const Entry& entry) { return entry.sequence == sequence; });
}

void JitterBuffer::restart() {
  slack_.reset();
  entries_.clear();
  has_expected_ = false;
  started_ = false;
  // After a gap or a jump the old arrivals say nothing about the new ones.
  jitter_.clear();
  shed_wanted_ = false;
  fill_wanted_ = false;
}

std::int64_t JitterBuffer::extended(std::uint16_t sequence) const noexcept {
  return has_last_ ? last_index_ + distance(sequence, last_sequence_) : sequence;
}

bool JitterBuffer::keep(std::uint16_t sequence, Payload& payload) {
  if (payload.size() > kMaxPayload) return false;
  if (find(sequence) != entries_.end()) return false;  // duplicate
  if (has_expected_) {
    const int d = distance(sequence, expected_);
    if (d < -(kWindow - 1)) return false;  // far too late
    if (d < 0) {
      if (started_) return false;  // its turn has passed
      expected_ = sequence;        // an earlier packet came before playback began
    } else if (d > kWindow) {
      // A jump ahead: the stream restarts from this packet.
      entries_.clear();
      expected_ = sequence;
      started_ = false;
      jitter_.clear();
    }
  } else {
    expected_ = sequence;
    has_expected_ = true;
  }
  if (entries_.size() >= kSlots) return false;
  entries_.push_back({sequence, std::move(payload)});
  return true;
}

void JitterBuffer::insert(std::uint16_t sequence, Payload payload) {
  static_cast<void>(keep(sequence, payload));
}

void JitterBuffer::insert(std::uint16_t sequence, Payload payload, TimePoint arrival) {
  const std::int64_t index = extended(sequence);
  const bool duplicate = find(sequence) != entries_.end();
  const bool kept = keep(sequence, payload);
  // A packet too late to play still tells how late packets come; a copy tells nothing.
  if (!duplicate && (kept || started_)) {
    jitter_.record(index, arrival);
    if (!has_last_ || distance(sequence, last_sequence_) > 0) {
      last_index_ = index;
      last_sequence_ = sequence;
      has_last_ = true;
    }
  }
}

void JitterBuffer::steer(TimePoint due) {
  slack_.reset();
  if (settle_pops_ > 0) --settle_pops_;
  if (!jitter_.settled() || settle_pops_ > 0) return;
  const auto delay = jitter_.delay(extended(expected_), due);
  const auto target = jitter_.target();
  slack_ = delay - target;
  fill_wanted_ = delay < target;
  if (!shed_wanted_ && delay >= target + kFrame + kHysteresis) {
    shed_wanted_ = true;
    pops_waited_ = 0;
  } else if (shed_wanted_ && delay < target + kFrame) {
    shed_wanted_ = false;  // the surplus went by itself
  }
}

void JitterBuffer::shed_if_possible() {
  const auto due = find(expected_);
  if (due == entries_.end() || find(static_cast<std::uint16_t>(expected_ + 1)) == entries_.end()) {
    ++pops_waited_;
    return;
  }
  if (due->payload.size() > kQuietPayload && ++pops_waited_ <= kShedPatience) return;
  std::iter_swap(due, entries_.end() - 1);
  entries_.pop_back();
  ++expected_;
  ++frames_shed_;
  shed_wanted_ = false;
  settle_pops_ = kSettlePops;
}

PopResult JitterBuffer::pop() { return pop(TimePoint{}); }

PopResult JitterBuffer::pop(TimePoint due) {
  if (!started_) {
    if (entries_.size() < kStartDepth) return NothingToPlay{};
    started_ = true;
  }
  if (!has_expected_) return NothingToPlay{};
  if (due != TimePoint{}) {
    steer(due);
    if (shed_wanted_) shed_if_possible();
  }
  if (auto entry = find(expected_); entry != entries_.end()) {
    ++expected_;
    std::iter_swap(entry, entries_.end() - 1);  // the last entry takes its place
    Payload payload = std::move(entries_.back().payload);
    entries_.pop_back();
    misses_ = 0;
    return PoppedPacket{std::move(payload)};
  }
  if (++misses_ > kMaxMisses) {
    restart();
    misses_ = 0;
    return NothingToPlay{};
  }
  if (fill_wanted_) {
    // Concealed now and played when it comes: the delay grows by this frame.
    ++frames_filled_;
  } else {
    ++expected_;
  }
  return PacketLost{};
}

const Payload* JitterBuffer::peek_expected() const {
  if (!has_expected_) return nullptr;
  auto entry = find(expected_);
  return entry == entries_.end() ? nullptr : &entry->payload;
}

}  // namespace qm::audio
