/*
 * Turns a popup volume into a stored percentage and keeps the profile's per-user map. A value of
 * 100 removes the user's entry. Any other value is stored while the map has room or already holds
 * that user.
 */
#include "client/src/voice/user_volume.h"

#include <cmath>
#include <string>

#include "readers/text.h"

namespace qm::client {

std::optional<std::uint16_t> volume_percent(float value, std::uint16_t maximum) {
  if (!std::isfinite(value)) return std::nullopt;
  const float rounded = std::round(value);
  // Negative values clamp to 0; for example, -3.4 rounds to -3 and is stored as 0.
  if (rounded <= 0.0f) return 0;
  if (rounded >= static_cast<float>(maximum)) return maximum;
  return static_cast<std::uint16_t>(rounded);
}

UserVolumeChange apply_user_volume(Profile& profile, std::string_view user_id, float value) {
  auto percent = volume_percent(value, kMaxUserVolume);
  if (!percent || !readers::is_user_id(user_id)) return UserVolumeChange::ignored;
  const std::string id(user_id);
  if (*percent == 100) {
    profile.user_volumes.erase(id);
    return UserVolumeChange::reset;
  }
  // A user already in the map may still be changed when the map is full; only a new id is refused.
  if (profile.user_volumes.size() >= kMaxUserVolumeEntries && !profile.user_volumes.contains(id)) {
    return UserVolumeChange::map_full;
  }
  profile.user_volumes[id] = *percent;
  return UserVolumeChange::stored;
}

}  // namespace qm::client
