/*
 * Tests device lookup, device listing and stream-format choice against a fake audio system. Each
 * test registers FakeDeviceSpec devices and gets a host through host_of. It then calls
 * find_audio_device, choose_stream_config or list_audio_devices and compares either the result or
 * the exact AudioError. The choice ranks modes by the engine rate of 48 kHz, then by nearest rate,
 * then by fewer channels, then f32, and among equal keys it keeps the first reported.
 */
#include "audio/device_lookup.h"

#include <gtest/gtest.h>

#include "fake_devices.h"

namespace qm::audio {
namespace {

using device::ConfigRange;
using device::Direction;
using device::SampleFormat;
using platform::audio::testing::FakeAudioSystem;
using platform::audio::testing::FakeDeviceSpec;
using test_devices::host_of;
using test_devices::input;
using test_devices::output;

// The error expected whenever no reported range gives a usable mode, including when a device
// reports no ranges at all.
constexpr char kNoMode[] =
    "Устройство не поддерживает подходящий звуковой режим. Выберите другой микрофон или "
    "наушники в настройках Quillmoor.";

// A range that contains 48 kHz beats an exact 44.1 kHz mode with fewer channels, because rate is
// ranked before channels. A 30–40 kHz range yields 32000 rather than either end. A lone 22050
// range is rejected, which shows that only certain rates are candidates.
TEST(StreamChoice, PrefersTheEngineRateThenTheNearestThenFewerChannelsThenFloat) {
  struct Case {
    const char* what;
    std::vector<ConfigRange> ranges;
    std::optional<StreamChoice> choice;
  };
  const std::vector<Case> cases = {
      {"44.1 kHz stereo i16 only",
       {{44100, 44100, 2, SampleFormat::i16}},
       StreamChoice{44100, 2, SampleFormat::i16}},
      {"channels decide before the format",
       {{48000, 48000, 2, SampleFormat::f32}, {48000, 48000, 1, SampleFormat::i16}},
       StreamChoice{48000, 1, SampleFormat::i16}},
      {"96 kHz is nearer than 192 kHz",
       {{192000, 192000, 1, SampleFormat::f32}, {96000, 96000, 1, SampleFormat::f32}},
       StreamChoice{96000, 1, SampleFormat::f32}},
      {"a wide range gets 48 kHz",
       {{44100, 44100, 1, SampleFormat::f32}, {8000, 192000, 2, SampleFormat::i32}},
       StreamChoice{48000, 2, SampleFormat::i32}},
      {"f32 wins a tie on rate and channels",
       {{48000, 48000, 2, SampleFormat::i16}, {48000, 48000, 2, SampleFormat::f32}},
       StreamChoice{48000, 2, SampleFormat::f32}},
      {"of equal keys the first reported wins",
       {{44100, 44100, 1, SampleFormat::i16}, {44100, 44100, 1, SampleFormat::u16}},
       StreamChoice{44100, 1, SampleFormat::i16}},
      {"first listed rate inside a range",
       {{30000, 40000, 1, SampleFormat::f32}},
       StreamChoice{32000, 1, SampleFormat::f32}},
      {"other formats, 0 or 9 channels and odd rates are ignored",
       {{48000, 48000, 1, SampleFormat::u8},
        {48000, 48000, 0, SampleFormat::f32},
        {48000, 48000, 9, SampleFormat::f32},
        {22050, 22050, 1, SampleFormat::f32}},
       std::nullopt},
      {"nothing reported", {}, std::nullopt},
  };
  // Each case gets a fresh system holding one output named "Out". The lookup is asserted first, so
  // any failure is attributed to the stream choice.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeAudioSystem system;
    system.add_device(output("Out", c.ranges));
    auto host = host_of(system);
    auto found = find_audio_device(*host, "Out", Direction::output);
    ASSERT_TRUE(found);
    auto choice = choose_stream_config(**found, Direction::output);
    if (c.choice) {
      ASSERT_TRUE(choice) << choice.error().text();
      EXPECT_EQ(*choice, *c.choice);
    } else {
      ASSERT_FALSE(choice);
      EXPECT_EQ(choice.error(), AudioError::audio_device(kNoMode));
    }
  }
}

// An unreadable name is skipped here rather than failing the lookup. A choice of 44100 proves that
// the first of the two "Speakers" was matched. In the cases below, the lowercase name fails, so
// matching is case-sensitive. "Mic" asked for as an output fails, so direction filters the
// devices. With no name and no default device, each direction has its own message.
TEST(FindAudioDevice, MatchesExactNamesInOrderAndFallsBackToTheDefaultOnlyWithoutAName) {
  FakeAudioSystem system;
  system.add_device(output("Broken"));
  system.add_device(output("Speakers", {{44100, 44100, 2, SampleFormat::i16}}));
  system.add_device(output("Speakers", {{48000, 48000, 1, SampleFormat::f32}}));
  system.add_device(input("Mic"));
  auto names_fail = output("Unreadable");
  names_fail.name_unreadable = true;
  system.add_device(names_fail);
  auto host = host_of(system);

  // The first of two equal names is used; an unreadable name is skipped.
  auto first = find_audio_device(*host, "Speakers", Direction::output);
  ASSERT_TRUE(first);
  EXPECT_EQ(choose_stream_config(**first, Direction::output)->rate, 44100u);

  struct Case {
    std::optional<std::string> name;
    Direction direction;
    const char* error;
  };
  for (const Case& c : {
           Case{"speakers", Direction::output, "Устройство «speakers» больше недоступно"},
           Case{"Mic", Direction::output, "Устройство «Mic» больше недоступно"},
           Case{std::nullopt, Direction::output, "Наушники или динамики не найдены"},
           Case{std::nullopt, Direction::input, "Микрофон не найден"},
       }) {
    auto found = find_audio_device(*host, c.name, c.direction);
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error(), AudioError::audio_device(c.error));
  }

  // The host was made before this device was added, yet it finds the device, so the fake host
  // reads the system's current devices.
  auto with_default = input("Default mic");
  with_default.is_default = true;
  system.add_device(with_default);
  auto found = find_audio_device(*host, std::nullopt, Direction::input);
  ASSERT_TRUE(found);
  EXPECT_EQ((*found)->name().value(), "Default mic");
}

// Duplicates are kept in registration order, and devices are split by direction. One unreadable
// name fails the whole listing with the fake's message, unlike lookup, which skips it. A failed
// enumeration passes its text through as the error.
TEST(ListAudioDevices, NamesBothDirectionsInOrderOrFailsWhole) {
  FakeAudioSystem system;
  system.add_device(output("B"));
  system.add_device(input("Mic"));
  system.add_device(output("A"));
  system.add_device(output("B"));
  auto names = list_audio_devices(system.host_factory());
  ASSERT_TRUE(names);
  EXPECT_EQ(names->inputs, std::vector<std::string>{"Mic"});
  EXPECT_EQ(names->outputs, (std::vector<std::string>{"B", "A", "B"}));

  auto unreadable = input("?");
  unreadable.name_unreadable = true;
  system.add_device(unreadable);
  EXPECT_EQ(list_audio_devices(system.host_factory()).error(),
            AudioError::audio_device("Fake: device name unreadable"));

  system.fail_enumeration("no server");
  EXPECT_EQ(list_audio_devices(system.host_factory()).error(),
            AudioError::audio_device("no server"));
}

}  // namespace
}  // namespace qm::audio
