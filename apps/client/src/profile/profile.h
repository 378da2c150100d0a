#pragma once

#include <boost/system/result.hpp>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qm::client {

inline constexpr std::uint16_t kMaxMicrophoneVolume = 1000;
inline constexpr std::uint16_t kMaxUserVolume = 200;
inline constexpr std::size_t kMaxUserVolumeEntries = 200;

// The user's settings, kept in "profile.json". Field order is the order of the keys in the file.
struct Profile {
  std::string nickname;
  std::string server_url;
  bool reduce_motion = false;
  std::optional<std::string> input_device;            // absent: the system default
  std::optional<std::string> output_device;           // absent: the system default
  std::uint16_t microphone_volume = 100;              // percent
  std::map<std::string, std::uint16_t> user_volumes;  // account id to percent; 100 is not stored
  std::optional<bool> onboarding_completed;

  friend bool operator==(const Profile&, const Profile&) = default;
};

[[nodiscard]] Profile default_profile();

// Reads the file's text strictly: a duplicated known key, a wrong type or a number out of range
// is an error (English text), never repaired. Unknown keys are skipped.
[[nodiscard]] boost::system::result<Profile, std::string> parse_profile(std::string_view text);

// The exact text written to "profile.json": indented by two spaces, keys in field order,
// `user_volumes` left out when empty, no line break after the closing brace.
[[nodiscard]] std::string serialise_profile(const Profile& profile);

// A missing file gives the default profile.
[[nodiscard]] boost::system::result<Profile, std::string> load_profile(
    const std::filesystem::path& path);

// Writes through "profile.json.pending" so the file is always either old or new and complete.
// The error is the platform's text, for the status line.
[[nodiscard]] boost::system::result<void, std::string> save_profile(
    const std::filesystem::path& path, const Profile& profile);

// The server address in its normalised form ("https://host[:port]"), or the Russian message
// for the status line. Plain HTTP is allowed for a local host only.
[[nodiscard]] boost::system::result<std::string, std::string> check_server_url(
    std::string_view text);

// Start-up clean-up of stored volumes: drops keys that are not account ids, caps values at 200,
// keeps the 200 smallest keys.
void sanitize_user_volumes(std::map<std::string, std::uint16_t>& volumes);

}  // namespace qm::client
