#pragma once

#include <memory>
#include <string_view>

#include "http/client.h"
#include "voice/voice_error.h"

namespace qm::voice {

// The HTTP client of one voice attempt: connects within 8 s, 40 s for each whole request, no
// redirects, replies of at most 524288 bytes; requests in flight at once each get a connection
// of their own, so a long-poll never holds up a message or a close. Fails with Network.
[[nodiscard]] VoiceResult<std::shared_ptr<const http::Client>> make_voice_http_client(
    std::string_view server_url, const http::TrustConfig& trust, const runtime::Clock& clock);

}  // namespace qm::voice
