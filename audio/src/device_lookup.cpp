/*
 * Finds audio devices and picks a stream format the engine's callbacks can handle.
 * list_audio_devices asks a host made by the factory for every input name, then every output name.
 * find_audio_device returns the default device when no name is given, otherwise the device whose
 * name matches exactly. choose_stream_config skips ranges with an unusable format, channel count
 * or rate, then ranks the rest. Device-layer failures pass through layer_failure; the rest become
 * audio_device errors with text meant for the user.
 */
#include "audio/device_lookup.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "layer_failure.h"

namespace qm::audio {
namespace {

using device::Direction;
using device::SampleFormat;

// Tried in this order within a range; the first rate the range covers is used, so 48000 wins
// whenever the range reaches it.
constexpr std::array<std::uint32_t, 8> kRatePreference{48000, 44100, 96000, 32000,
                                                       24000, 16000, 8000,  192000};
constexpr std::uint16_t kMaxChannels = 8;

// The four sample types the stream callbacks are instantiated for.
bool engine_format(SampleFormat format) {
  return format == SampleFormat::i16 || format == SampleFormat::i32 ||
         format == SampleFormat::u16 || format == SampleFormat::f32;
}

std::optional<std::uint32_t> preferred_rate(const device::ConfigRange& range) {
  for (std::uint32_t rate : kRatePreference) {
    if (rate >= range.min_rate && rate <= range.max_rate) return rate;
  }
  return std::nullopt;
}

// The first device whose name cannot be read fails the whole listing.
AudioResult<std::vector<std::string>> device_names(device::Host& host, Direction direction) {
  auto devices = host.devices(direction);
  if (!devices) return layer_failure(devices.error());
  std::vector<std::string> names;
  for (const auto& found : *devices) {
    auto name = found->name();
    if (!name) return layer_failure(name.error());
    names.push_back(std::move(*name));
  }
  return names;
}

}  // namespace

AudioResult<AudioDeviceNames> list_audio_devices(const device::HostFactory& hosts) {
  auto host = hosts();
  if (!host) return layer_failure(host.error());
  auto inputs = device_names(**host, Direction::input);
  if (!inputs) return inputs.error();
  auto outputs = device_names(**host, Direction::output);
  if (!outputs) return outputs.error();
  return AudioDeviceNames{std::move(*inputs), std::move(*outputs)};
}

AudioResult<std::shared_ptr<device::Device>> find_audio_device(
    device::Host& host, const std::optional<std::string>& name, Direction direction) {
  if (!name) {
    if (auto found = host.default_device(direction)) return found;
    return AudioError::audio_device(
        direction == Direction::input ? "Микрофон не найден" : "Наушники или динамики не найдены");
  }
  // Without a default the enumeration is skipped entirely; with a name, the default device is
  // never consulted.
  auto devices = host.devices(direction);
  if (!devices) return layer_failure(devices.error());
  for (auto& candidate : *devices) {
    // A device whose name cannot be read cannot be the one asked for.
    auto candidate_name = candidate->name();
    if (candidate_name && *candidate_name == *name) return std::move(candidate);
  }
  return AudioError::audio_device("Устройство «" + *name + "» больше недоступно");
}

AudioResult<StreamChoice> choose_stream_config(const device::Device& device, Direction direction) {
  auto ranges = device.supported_configs(direction);
  if (!ranges) return layer_failure(ranges.error());
  std::optional<StreamChoice> best;
  // A lexicographic key where smaller is better: exact engine rate first, then nearest rate, then
  // fewer channels, then f32. If kEngineRate were 48000, 44100 Hz (distance 3900) would beat 96000
  // Hz (distance 48000) whatever their channel counts.
  const auto key = [](const StreamChoice& choice) {
    // Subtracts the smaller rate from the larger so the unsigned difference cannot wrap.
    const std::uint32_t distance =
        choice.rate > kEngineRate ? choice.rate - kEngineRate : kEngineRate - choice.rate;
    return std::tuple(choice.rate != kEngineRate, distance, choice.channels,
                      choice.format != SampleFormat::f32);
  };
  for (const device::ConfigRange& range : *ranges) {
    if (!engine_format(range.format) || range.channels < 1 || range.channels > kMaxChannels) {
      continue;
    }
    // A range covering none of the preferred rates is skipped even if it supports some other rate.
    const auto rate = preferred_rate(range);
    if (!rate) continue;
    const StreamChoice candidate{*rate, range.channels, range.format};
    // Strictly smaller only: of equal keys the first reported wins.
    if (!best || key(candidate) < key(*best)) best = candidate;
  }
  if (!best) {
    return AudioError::audio_device(
        "Устройство не поддерживает подходящий звуковой режим. Выберите другой микрофон или "
        "наушники в настройках Quillmoor.");
  }
  return *best;
}

}  // namespace qm::audio
