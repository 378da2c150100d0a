#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "readers/json_value.h"

namespace qm::readers {

// One field of a flat record read from JSON: its key and the member its value goes to.
template <class Record>
struct JsonField {
  std::string_view key;
  std::variant<std::uint32_t Record::*, std::uint64_t Record::*, std::string Record::*> member;
};

// The values of a flat record document, in the order of `keys`. The document is one JSON object
// with exactly these keys, each once, in any order, or an array of exactly as many values, in
// this order; white space around it and nothing else, and no byte order mark (which nlohmann
// would skip). nullopt for anything else.
[[nodiscard]] std::optional<std::vector<JsonValue>> read_record_values(
    std::string_view text, std::span<const std::string_view> keys);

// A record whose fields are unsigned integers within their member's range (written without sign,
// fraction or exponent) and strings, from a document as read_record_values takes it. nullopt
// when the document or any value does not fit.
template <class Record, std::size_t N>
[[nodiscard]] std::optional<Record> read_json_record(
    std::string_view text, const std::array<JsonField<Record>, N>& fields) {
  std::array<std::string_view, N> keys;
  for (std::size_t i = 0; i < N; ++i) keys[i] = fields[i].key;
  auto values = read_record_values(text, keys);
  if (!values) return std::nullopt;

  Record record{};
  for (std::size_t i = 0; i < N; ++i) {
    const JsonValue& value = (*values)[i];
    const bool stored = std::visit(
        [&record, &value](auto member) {
          using Member = std::remove_reference_t<decltype(record.*member)>;
          if constexpr (std::is_same_v<Member, std::string>) {
            const auto* text_value = value.get<std::string>();
            if (text_value) record.*member = *text_value;
            return text_value != nullptr;
          } else {
            // Non-negative integers come as unsigned; signed ones are negative (or "-0").
            const auto* number = value.get<std::uint64_t>();
            if (!number || *number > std::numeric_limits<Member>::max()) return false;
            record.*member = static_cast<Member>(*number);
            return true;
          }
        },
        fields[i].member);
    if (!stored) return std::nullopt;
  }
  return record;
}

}  // namespace qm::readers
