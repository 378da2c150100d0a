#include "readers/json_events.h"

#include <string>

namespace qm::readers {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool refuse(nlohmann::json::json_sax_t& events, std::size_t position, std::string_view token,
            const std::string& reason) {
  // 101 is nlohmann's own id for a syntax error.
  const auto error = nlohmann::detail::parse_error::create(101, position, reason, nullptr);
  return events.parse_error(position, std::string(token), error);
}

}  // namespace

bool read_json_events(std::string_view text, nlohmann::json::json_sax_t& events) {
  if (text.starts_with(kByteOrderMark)) {
    static_cast<void>(refuse(events, 1, kByteOrderMark, "byte-order mark before the value"));
    return false;
  }
  // A NUL byte is never valid JSON: not between tokens, and not unescaped inside a string.
  if (auto nul = text.find('\0'); nul != std::string_view::npos) {
    static_cast<void>(refuse(events, nul + 1, std::string_view("\0", 1), "NUL byte"));
    return false;
  }
  return nlohmann::json::sax_parse(text, &events, nlohmann::json::input_format_t::json, true);
}

}  // namespace qm::readers
