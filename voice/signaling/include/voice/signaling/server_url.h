#pragma once

#include <string_view>

#include "voice/voice_error.h"

namespace qm::voice {

// Whether a server address may carry voice: https, or http to this machine by name
// ("localhost", "127.0.0.1", "[::1]"); no user name, password, query or fragment; a path may
// follow. Fails with Server.
[[nodiscard]] VoiceResult<void> check_voice_server_url(std::string_view text);

}  // namespace qm::voice
