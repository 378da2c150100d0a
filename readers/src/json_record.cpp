/*
 * Reads a record sent either as a JSON array in the order of `keys` or as an object naming exactly
 * those keys, and returns the values in `keys` order. A parse failure, any other JSON type, a
 * wrong count, an unknown key or a repeated key all give nullopt.
 */
#include "readers/json_record.h"

#include <algorithm>

namespace qm::readers {

std::optional<std::vector<JsonValue>> read_record_values(std::string_view text,
                                                         std::span<const std::string_view> keys) {
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  auto parsed = parse_json(text);
  if (!parsed) return std::nullopt;

  if (auto* array = std::get_if<JsonValue::Array>(&parsed->storage())) {
    if (array->size() != keys.size()) return std::nullopt;
    return std::move(*array);
  }
  auto* object = std::get_if<JsonValue::Object>(&parsed->storage());
  if (!object || object->size() != keys.size()) return std::nullopt;
  std::vector<JsonValue> values(keys.size());
  std::vector<bool> seen(keys.size(), false);
  for (auto& [key, value] : *object) {
    const auto known = std::ranges::find(keys, key);
    if (known == keys.end()) return std::nullopt;
    const auto index = static_cast<std::size_t>(known - keys.begin());
    if (seen[index]) return std::nullopt;
    seen[index] = true;
    // Each value lands at its key's index, whatever order the object lists it in.
    values[index] = std::move(value);
  }
  // As many members as keys, none unknown and none repeated: every key is present.
  return values;
}

}  // namespace qm::readers
