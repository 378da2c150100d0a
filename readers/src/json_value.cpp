#include "readers/json_value.h"

#include <nlohmann/json.hpp>
#include <tuple>

#include "readers/json_events.h"

namespace qm::readers {

const JsonValue* JsonValue::find(std::string_view key) const noexcept {
  const auto* object = get<Object>();
  if (!object) return nullptr;
  for (auto it = object->rbegin(); it != object->rend(); ++it) {
    if (it->first == key) return &it->second;
  }
  return nullptr;
}

namespace {

using nlohmann::json;

// Builds a JsonValue from SAX events. nlohmann's own DOM would merge repeated keys and lose
// the integer kinds, and has no depth limit.
class Builder final : public json::json_sax_t {
 public:
  [[nodiscard]] JsonValue take() { return std::move(root_); }
  [[nodiscard]] const std::string& error() const { return error_; }

  bool null() override { return add<std::nullptr_t>(nullptr); }
  bool boolean(bool value) override { return add<bool>(value); }
  bool number_integer(number_integer_t value) override { return add<std::int64_t>(value); }
  bool number_unsigned(number_unsigned_t value) override { return add<std::uint64_t>(value); }
  bool number_float(number_float_t value, const string_t&) override { return add<double>(value); }
  bool string(string_t& value) override { return add<std::string>(std::move(value)); }
  bool binary(binary_t&) override { return fail("binary values are not JSON"); }

  bool start_object(std::size_t) override { return open<JsonValue::Object>(); }
  bool key(string_t& name) override {
    pending_key_ = std::move(name);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open<JsonValue::Array>(); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& e) override {
    return fail(e.what() + (" at byte " + std::to_string(position)));
  }

 private:
  // Where the next value goes: the root, the end of an array, or under the pending key.
  JsonValue* place() {
    if (stack_.empty()) return &root_;
    auto& parent = stack_.back()->storage();
    if (auto* array = std::get_if<JsonValue::Array>(&parent)) return &array->emplace_back();
    auto& object = std::get<JsonValue::Object>(parent);
    return &object
                .emplace_back(std::piecewise_construct,
                              std::forward_as_tuple(std::move(pending_key_)),
                              std::forward_as_tuple())
                .second;
  }

  template <class T, class V>
  bool add(V&& value) {
    place()->storage().emplace<T>(std::forward<V>(value));
    return true;
  }

  template <class Container>
  bool open() {
    if (static_cast<int>(stack_.size()) + 1 >= kMaxJsonDepth) {
      return fail("recursion limit exceeded");
    }
    JsonValue* slot = place();
    slot->storage().emplace<Container>();
    stack_.push_back(slot);
    return true;
  }

  bool close() {
    stack_.pop_back();
    return true;
  }

  bool fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  JsonValue root_;
  // Pointers stay valid: a container's elements are only appended to while it is the innermost
  // open one, and a finished element is never moved again.
  std::vector<JsonValue*> stack_;
  std::string pending_key_;
  std::string error_;
};

}  // namespace

boost::system::result<JsonValue, std::string> parse_json(std::string_view text) {
  Builder builder;
  if (!read_json_events(text, builder)) {
    return boost::system::result<JsonValue, std::string>(boost::system::in_place_error,
                                                         builder.error());
  }
  return builder.take();
}

std::string compact_json(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace qm::readers
