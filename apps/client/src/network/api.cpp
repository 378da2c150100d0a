/*
 * Builds the requests of a logged-in session. The path is appended to the server address, the
 * session token and body are attached, and ids are percent-encoded so each one stays a single
 * segment of a channel address.
 */
#include "client/src/network/api.h"

#include "readers/url.h"

namespace qm::client::network {

http::Request session_request(const ServerSession& session, http::Method method,
                              std::string_view path, std::optional<std::string> json_body) {
  return http::Request{method, session.server_url + std::string(path), session.token,
                       std::move(json_body)};
}

std::string path_segment(std::string_view id) {
  // Each unsafe byte becomes '%' and two upper-case hex digits, from the high and low nibble. For
  // example, '/' (0x2F) becomes "%2F" and '.' becomes "%2E".
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string segment;
  segment.reserve(id.size());
  for (char c : id) {
    // Checked one byte at a time, so each byte of a multibyte UTF-8 character is encoded on its
    // own.
    if (readers::is_url_safe_token(std::string_view(&c, 1))) {
      segment.push_back(c);
    } else {
      // The cast to `unsigned char` keeps bytes above 0x7F in 0..255, so the shift and the mask
      // index the digit table correctly.
      const auto byte = static_cast<unsigned char>(c);
      segment += {'%', kDigits[byte >> 4], kDigits[byte & 0x0F]};
    }
  }
  return segment;
}

std::string channel_path(std::string_view channel_id) {
  return "/v1/channels/" + path_segment(channel_id);
}

std::string channel_path(const ServerSession& session) {
  return channel_path(session.current_channel_id);
}

}  // namespace qm::client::network
