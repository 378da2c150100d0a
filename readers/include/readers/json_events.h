#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace qm::readers {

// Feeds `text` to `events` as exactly one JSON value with only white space around it; false when
// the text is anything else. nlohmann's reader alone takes a NUL byte for the end of the input
// and skips a leading byte-order mark, so whatever follows a NUL would pass unseen; here both
// reach `events.parse_error` like any other fault. Every strict reader of outside JSON goes
// through this.
[[nodiscard]] bool read_json_events(std::string_view text, nlohmann::json::json_sax_t& events);

}  // namespace qm::readers
