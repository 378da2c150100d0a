#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "client/src/profile/profile.h"

namespace qm::client {

// A slider or popup value as stored: rounded half away from zero, clamped to 0..maximum;
// nullopt for NaN and infinities, which change nothing.
[[nodiscard]] std::optional<std::uint16_t> volume_percent(float value, std::uint16_t maximum);

enum class UserVolumeChange {
  stored,
  reset,     // 100 %: the entry is removed, since no entry means 100 %
  ignored,   // not an account id, or not a number
  map_full,  // 200 other users have a volume already; nothing changed
};

// Applies a per-user volume from the popup to the profile.
[[nodiscard]] UserVolumeChange apply_user_volume(Profile& profile, std::string_view user_id,
                                                 float value);

}  // namespace qm::client
