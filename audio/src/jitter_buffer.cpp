#include "audio/jitter_buffer.h"

#include <algorithm>

namespace qm::audio {

namespace {

// sequence - expected, wrapped into -32768..32767.
int distance(std::uint16_t sequence, std::uint16_t expected) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(sequence - expected));
}

constexpr int kWindow = static_cast<int>(JitterBuffer::kSlots);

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
  entries_.clear();
  has_expected_ = false;
  started_ = false;
}

void JitterBuffer::insert(std::uint16_t sequence, Payload payload) {
  if (payload.size() > kMaxPayload) return;
  if (find(sequence) != entries_.end()) return;  // duplicate
  if (has_expected_) {
    const int d = distance(sequence, expected_);
    if (d < -(kWindow - 1)) return;  // far too late
    if (d < 0) {
      if (started_) return;  // its turn has passed
      expected_ = sequence;  // an earlier packet came before playback began
    } else if (d > kWindow) {
      // A jump ahead: the stream restarts from this packet.
      entries_.clear();
      expected_ = sequence;
      started_ = false;
    }
  } else {
    expected_ = sequence;
    has_expected_ = true;
  }
  if (entries_.size() >= kSlots) return;
  entries_.push_back({sequence, std::move(payload)});
}

PopResult JitterBuffer::pop() {
  if (!started_) {
    if (entries_.size() < kStartDepth) return NothingToPlay{};
    started_ = true;
  }
  if (!has_expected_) return NothingToPlay{};
  const std::uint16_t due = expected_++;
  if (auto entry = find(due); entry != entries_.end()) {
    std::iter_swap(entry, entries_.end() - 1);  // the last entry takes its place
    Payload payload = std::move(entries_.back().payload);
    entries_.pop_back();
    misses_ = 0;
    return PoppedPacket{std::move(payload)};
  }
  if (++misses_ <= kMaxMisses) return PacketLost{};
  restart();
  misses_ = 0;
  return NothingToPlay{};
}

const Payload* JitterBuffer::peek_expected() const {
  if (!has_expected_) return nullptr;
  auto entry = find(expected_);
  return entry == entries_.end() ? nullptr : &entry->payload;
}

}  // namespace qm::audio
