/*
 * Helpers that build FakeDeviceSpec values for tests. output and input default to a single 48 kHz
 * f32 range, stereo for output and mono for input, and host_of makes a host from a fake system.
 */
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/fake_audio.h"

namespace qm::audio::test_devices {

using platform::audio::ConfigRange;
using platform::audio::Direction;
using platform::audio::SampleFormat;
using platform::audio::testing::FakeAudioSystem;
using platform::audio::testing::FakeDeviceSpec;

inline FakeDeviceSpec device_spec(std::string name, Direction direction,
                                  std::vector<ConfigRange> ranges) {
  FakeDeviceSpec spec;
  spec.name = std::move(name);
  spec.direction = direction;
  spec.ranges = std::move(ranges);
  return spec;
}

inline FakeDeviceSpec output(std::string name, std::vector<ConfigRange> ranges = {
                                                   {48000, 48000, 2, SampleFormat::f32}}) {
  return device_spec(std::move(name), Direction::output, std::move(ranges));
}

inline FakeDeviceSpec input(std::string name, std::vector<ConfigRange> ranges = {
                                                  {48000, 48000, 1, SampleFormat::f32}}) {
  return device_spec(std::move(name), Direction::input, std::move(ranges));
}

// Unwraps the factory result with value(), so it expects host creation to succeed.
inline std::unique_ptr<platform::audio::Host> host_of(const FakeAudioSystem& system) {
  return std::move(system.host_factory()().value());
}

}  // namespace qm::audio::test_devices
