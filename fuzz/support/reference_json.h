#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "readers/json_value.h"

// A JSON reader written from the standard's grammar alone, small and slow, for the fuzz targets
// to hold the project's readers against. It keeps what the strict readers rely on: every key in
// order (repeats included), and whether a number was written as an integer that fits 64 bits.
namespace qm::fuzz {

struct ReferenceValue {
  struct Float {
    double value;
  };
  using Array = std::vector<ReferenceValue>;
  // Keys and values side by side: a pair holding the type being defined does not compile
  // everywhere.
  struct Object {
    std::vector<std::string> keys;
    std::vector<ReferenceValue> values;
  };
  // The same alternatives, in the same order, as readers::JsonValue.
  std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, Float, std::string, Array, Object>
      value;

  // The value of the last `key` of an object; nullptr otherwise.
  [[nodiscard]] const ReferenceValue* find(std::string_view key) const;
};

// One JSON value with only space, tab, line feed and carriage return around it, containers
// nested at most `max_depth` deep; nullopt for anything else.
[[nodiscard]] std::optional<ReferenceValue> read_reference_json(std::string_view text,
                                                                int max_depth = 127);

// Whether the project's reader read the same value.
[[nodiscard]] bool same_value(const ReferenceValue& reference, const readers::JsonValue& value);

}  // namespace qm::fuzz
