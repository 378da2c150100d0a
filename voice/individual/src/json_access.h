#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "readers/json_value.h"

namespace qm::voice::detail {

// Reading members of the media server's events, where a member of the wrong type counts as
// absent.

[[nodiscard]] inline const readers::JsonValue* member(const readers::JsonValue* value,
                                                      std::string_view key) {
  return value ? value->find(key) : nullptr;
}

[[nodiscard]] inline const std::string* string_at(const readers::JsonValue* value) {
  return value ? value->get<std::string>() : nullptr;
}

[[nodiscard]] inline std::optional<std::uint64_t> non_negative_at(const readers::JsonValue* value) {
  if (!value) return std::nullopt;
  if (const auto* unsigned_value = value->get<std::uint64_t>()) return *unsigned_value;
  if (const auto* signed_value = value->get<std::int64_t>(); signed_value && *signed_value >= 0) {
    return static_cast<std::uint64_t>(*signed_value);
  }
  return std::nullopt;
}

// "plugindata"."data" of an event.
[[nodiscard]] inline const readers::JsonValue* plugin_data(const readers::JsonValue& event) {
  return member(member(&event, "plugindata"), "data");
}

}  // namespace qm::voice::detail
