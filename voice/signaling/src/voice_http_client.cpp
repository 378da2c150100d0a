/*
 * Builds the shared HTTP client for one voice server with an 8 s connect timeout, a 40 s total
 * timeout and a body cap of kMaxVoiceReplyBytes; a creation failure becomes a Network error.
 */
#include "voice/signaling/voice_http_client.h"

#include <chrono>

#include "voice/signaling/voice_request.h"

namespace qm::voice {

VoiceResult<std::shared_ptr<const http::Client>> make_voice_http_client(
    std::string_view server_url, const http::TrustConfig& trust, const runtime::Clock& clock) {
  using namespace std::chrono_literals;
  auto client = http::Client::create(
      server_url, trust, clock,
      http::Limits{
          .connect_timeout = 8s, .total_timeout = 40s, .max_body_bytes = kMaxVoiceReplyBytes});
  if (!client) return VoiceError::network(http::Failure{client.error()});
  return std::shared_ptr<const http::Client>(std::move(*client));
}

}  // namespace qm::voice
