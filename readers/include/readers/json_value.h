#pragma once

#include <boost/system/result.hpp>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qm::readers {

// One JSON value as the server sent it: objects keep every key in order (repeats included),
// numbers keep whether they were written as integers. The record readers need both to refuse
// what a map-based reader would silently repair.
class JsonValue {
 public:
  using Array = std::vector<JsonValue>;
  using Object = std::vector<std::pair<std::string, JsonValue>>;
  using Storage = std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double,
                               std::string, Array, Object>;

  JsonValue() = default;
  explicit JsonValue(Storage storage) : storage_(std::move(storage)) {}

  [[nodiscard]] const Storage& storage() const noexcept { return storage_; }
  [[nodiscard]] Storage& storage() noexcept { return storage_; }

  template <class T>
  [[nodiscard]] const T* get() const noexcept {
    return std::get_if<T>(&storage_);
  }

  // The value under `key` in an object; the last one when the key repeats. nullptr otherwise.
  [[nodiscard]] const JsonValue* find(std::string_view key) const noexcept;

 private:
  Storage storage_;
};

// Containers nested this deep or deeper are refused.
inline constexpr int kMaxJsonDepth = 128;

// Exactly one JSON value, with white space around it and nothing else. The error is the
// reader's own English description.
[[nodiscard]] boost::system::result<JsonValue, std::string> parse_json(std::string_view text);

// Compact JSON text of a request body. Text that is not valid UTF-8 is sent with replacement
// characters rather than failing the request.
[[nodiscard]] std::string compact_json(const nlohmann::json& value);

}  // namespace qm::readers
