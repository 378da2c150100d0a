#include "audio/jitter_buffer.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qm::audio
