/*
 * Accepts a voice server address only if it parses as a URL and is either HTTPS or plain HTTP to
 * one of three loopback host names, with no user name, password, query or fragment; anything else
 * comes back as a Server error.
 */
#include "voice/signaling/server_url.h"

#include "readers/url.h"

namespace qm::voice {
namespace {

bool is_loopback_name(const std::optional<std::string>& host) {
  return host && (*host == "localhost" || *host == "127.0.0.1" || *host == "[::1]");
}

}  // namespace

VoiceResult<void> check_voice_server_url(std::string_view text) {
  const auto url = readers::parse_url(text);
  if (!url) return VoiceError::server("Некорректный адрес сервера");
  const bool secure =
      url->scheme == "https" || (url->scheme == "http" && is_loopback_name(url->host));
  if (!secure || !url->username.empty() || !url->password.empty() || url->query || url->fragment) {
    return VoiceError::server("Для голосового сервера требуется HTTPS");
  }
  return {};
}

}  // namespace qm::voice
