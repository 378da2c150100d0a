// The profile reader and the start-up clean-up on any file content. Whatever is read is one JSON
// value and nothing else; once cleaned up as at start-up (volumes sanitised, the microphone
// volume capped, the server address normalised), the profile written back reads as the same
// profile, before and after the clean-up.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/src/profile/profile.h"
#include "property.h"
#include "readers/text.h"
#include "reference_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qm::client;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto profile = parse_profile(text);
  if (!profile) return 0;
  // Unknown members may nest as deep as they like; only their syntax counts.
  QM_FUZZ_CHECK(qm::fuzz::read_reference_json(text, static_cast<int>(size)).has_value());
  QM_FUZZ_CHECK(parse_profile(serialise_profile(*profile)) == *profile);

  sanitize_user_volumes(profile->user_volumes);
  QM_FUZZ_CHECK(profile->user_volumes.size() <= kMaxUserVolumeEntries);
  for (const auto& [id, volume] : profile->user_volumes) {
    QM_FUZZ_CHECK(qm::readers::is_user_id(id) && volume <= kMaxUserVolume);
  }
  profile->microphone_volume = std::min(profile->microphone_volume, kMaxMicrophoneVolume);
  if (auto server = check_server_url(profile->server_url)) {
    // Normalising is done once: the normalised address is its own normal form.
    const auto again = check_server_url(*server);
    QM_FUZZ_CHECK(again && *again == *server);
    profile->server_url = *server;
  }
  QM_FUZZ_CHECK(parse_profile(serialise_profile(*profile)) == *profile);
  return 0;
}
