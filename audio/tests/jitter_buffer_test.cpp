#include "audio/jitter_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace qm::audio {
namespace {

// One step of a sequence: insert a packet (its payload is its number) or pop.
struct Step {
  enum { insert, pop } action;
  int sequence = 0;  // insert: the packet; pop: the packet expected, or kLost / kNothing
};
constexpr int kLost = -1;
constexpr int kNothing = -2;

Step in(int sequence) { return {Step::insert, sequence}; }
Step out(int expected) { return {Step::pop, expected}; }

Payload payload_of(int sequence) {
  return {static_cast<std::uint8_t>(sequence >> 8), static_cast<std::uint8_t>(sequence)};
}

int outcome(const PopResult& popped) {
  if (const auto* packet = std::get_if<PoppedPacket>(&popped)) {
    return packet->payload[0] << 8 | packet->payload[1];
  }
  return std::holds_alternative<PacketLost>(popped) ? kLost : kNothing;
}

struct Case {
  std::string name;
  std::vector<Step> steps;
};

class JitterSequence : public ::testing::TestWithParam<Case> {};

TEST_P(JitterSequence, PopsAsExpected) {
  JitterBuffer buffer;
  int index = 0;
  for (const Step& step : GetParam().steps) {
    if (step.action == Step::insert) {
      buffer.insert(static_cast<std::uint16_t>(step.sequence), payload_of(step.sequence));
    } else {
      EXPECT_EQ(outcome(buffer.pop()), step.sequence) << "step " << index;
    }
    ++index;
  }
}

std::vector<Step> then(std::vector<Step> steps, const std::vector<Step>& more) {
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

std::vector<Step> repeated(Step step, int times) { return std::vector<Step>(times, step); }

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, JitterSequence,
    ::testing::Values(
        Case{"StartsOnceThreeAreHeld",
             {in(100), in(101), out(kNothing), out(kNothing), in(102), out(100), out(101),
              out(102)}},
        Case{"AnEarlierPacketBeforeTheStartMovesExpectedBack",
             {in(101), in(100), in(102), out(100), out(101), out(102)}},
        Case{"ALatePacketAfterTheStartIsReleased",
             {in(100), in(101), in(102), out(100), in(99), out(101), out(102), out(kLost)}},
        Case{"FarTooLateIsReleasedEvenBeforeTheStart",
             {in(100), in(88), in(101), out(kNothing), in(102), out(100)}},
        Case{"AJumpOfMoreThan12EmptiesAndRefills",
             {in(100), in(101), in(102), out(100), in(121), out(kNothing), in(122), in(123),
              out(121), out(122)}},
        Case{"TheWindowEndIsStillAccepted",
             {in(100), in(112), in(101), in(102), out(100), out(101), out(102)}},
        Case{"SequenceNumbersWrap", {in(65535), in(0), in(1), out(65535), out(0), out(1)}},
        Case{"DuplicatesAreReleased",
             {in(100), in(100), in(101), out(kNothing), in(102), out(100), out(101), out(102)}},
        Case{"A13thPacketIsReleasedWhile12AreHeld",
             then(std::vector<Step>{in(100), in(101), in(102), in(103), in(104), in(105), in(106),
                                    in(107), in(108), in(109), in(110), in(111), in(112)},
                  {out(100), out(101), out(102), out(103), out(104), out(105), out(106), out(107),
                   out(108), out(109), out(110), out(111), out(kLost)})},
        Case{"TenLossesThenTheEleventhMissResets",
             then(then({in(100), in(101), in(102), out(100), out(101), out(102)},
                       repeated(out(kLost), 10)),
                  {out(kNothing), in(200), in(201), out(kNothing), in(202), out(200)})}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(JitterBuffer, OversizedPayloadsAreReleasedAndTheNextOneIsPeekedAfterALoss) {
  JitterBuffer buffer;
  buffer.insert(5, Payload(JitterBuffer::kMaxPayload + 1, 0));
  EXPECT_EQ(buffer.size(), 0u);
  buffer.insert(5, payload_of(5));
  buffer.insert(7, payload_of(7));
  buffer.insert(8, payload_of(8));
  EXPECT_EQ(outcome(buffer.pop()), 5);
  EXPECT_EQ(buffer.peek_expected(), nullptr);  // 6 is missing
  EXPECT_EQ(outcome(buffer.pop()), kLost);
  ASSERT_NE(buffer.peek_expected(), nullptr);
  EXPECT_EQ(*buffer.peek_expected(), payload_of(7));
  EXPECT_EQ(outcome(buffer.pop()), 7);
}

// A sender whose clock runs `ppm` off the media clock, its packets delayed on the way by up to
// `jitter` (spread evenly, from a fixed seed), played one per 20 ms tick for a simulated hour.
struct DriftCase {
  const char* name;
  double ppm;
  std::chrono::microseconds jitter;
};

class JitterDrift : public ::testing::TestWithParam<DriftCase> {};

TEST_P(JitterDrift, HoldsASmallDelayForAnHourWithFewConcealedFrames) {
  using namespace std::chrono;
  constexpr auto kTick = milliseconds(20);
  constexpr int kTicks = 3600 * 50;
  const JitterBuffer::TimePoint t0(seconds(1000));
  const double sender_tick = 20'000.0 / (1.0 + GetParam().ppm * 1e-6);  // microseconds
  std::uint64_t seed = 0x9E3779B97F4A7C15ULL;
  const auto arrival = [&](int k) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    const auto late = static_cast<std::int64_t>((seed >> 33) % (GetParam().jitter.count() + 1));
    return t0 + microseconds(static_cast<std::int64_t>(k * sender_tick) + late);
  };

  JitterBuffer buffer;
  int next = 0;
  auto next_arrival = arrival(0);
  int lost = 0;
  microseconds longest{0};
  std::vector<JitterBuffer::TimePoint> arrivals;
  for (int j = 1; j <= kTicks; ++j) {
    const auto due = t0 + j * kTick;
    while (next_arrival <= due) {
      arrivals.push_back(next_arrival);
      buffer.insert(static_cast<std::uint16_t>(next), payload_of(next), next_arrival);
      next_arrival = arrival(++next);
    }
    const PopResult popped = buffer.pop(due);
    if (j < 500) continue;  // the first 10 s: the start and the first sheds
    if (const auto* packet = std::get_if<PoppedPacket>(&popped)) {
      // Numbers wrap at 65536: the arrival of the newest packet with these low bits.
      int k = static_cast<int>(arrivals.size()) - 1;
      while ((k & 0xFFFF) != (packet->payload[0] << 8 | packet->payload[1])) --k;
      longest = std::max(longest, duration_cast<microseconds>(due - arrivals[k]));
    } else {
      ++lost;
    }
  }
  // The floor, the jitter, a frame of rounding, the slack before a frame is shed, and the
  // drift between two judgements.
  EXPECT_LE(longest, GetParam().jitter + milliseconds(4 + 20 + 2 + 3));
  // A sender running slow is filled in one frame per 20 ms of drift: 54 an hour at 300 ppm.
  EXPECT_LE(lost, 80) << buffer.frames_filled() << " filled";
  if (GetParam().ppm < 0) {
    EXPECT_GT(buffer.frames_filled(), 40u);
  } else if (GetParam().ppm > 0) {
    EXPECT_GT(buffer.frames_shed(), 40u);
  }
  EXPECT_LE(buffer.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Senders, JitterDrift,
    ::testing::Values(DriftCase{"OnTime", 0.0, std::chrono::microseconds(2000)},
                      DriftCase{"Fast300ppm", 300.0, std::chrono::microseconds(2000)},
                      DriftCase{"Slow300ppm", -300.0, std::chrono::microseconds(2000)},
                      DriftCase{"SlowAndJittery", -300.0, std::chrono::microseconds(15000)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JitterBuffer, ASurplusBeyondAFrameIsShed) {
  using namespace std::chrono;
  const JitterBuffer::TimePoint t0(seconds(1000));
  JitterBuffer buffer;
  // Packets on time, played 65 ms after they come: three frames beyond a 4 ms floor, two of
  // which are shed, leaving less than a frame beyond it.
  int k = 0;
  for (; k < 3; ++k) buffer.insert(static_cast<std::uint16_t>(k), payload_of(k), t0 + k * 20ms);
  int played = 0;
  for (int j = 0; j < 200; ++j, ++k) {
    buffer.insert(static_cast<std::uint16_t>(k), payload_of(k), t0 + k * 20ms);
    if (std::holds_alternative<PoppedPacket>(buffer.pop(t0 + 65ms + j * 20ms))) ++played;
  }
  EXPECT_EQ(buffer.frames_shed(), 2u);
  EXPECT_EQ(played, 200) << "nothing was concealed for it";
}

}  // namespace
}  // namespace qm::audio
