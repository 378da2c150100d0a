/*
 * Loads, checks and saves the user's profile as JSON. parse_profile starts from the defaults and
 * feeds the text through ProfileReader, a SAX handler that applies each known field as it arrives
 * and stops at the first wrong type, duplicate key or out-of-range number. Unknown keys and their
 * values are skipped. Besides the usual object form, the reader also accepts a top-level array
 * whose elements fill the fields in declaration order. serialise_profile writes the object form by
 * hand, and save_profile passes that text to write_file_durably along with a sibling pending path.
 * check_server_url and sanitize_user_volumes clean values before they are stored.
 */
#include "client/src/profile/profile.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <nlohmann/json.hpp>

#include "client/build_config.h"
#include "platform/files.h"
#include "readers/json_events.h"
#include "readers/text.h"
#include "readers/url.h"

namespace qm::client {
namespace {

using nlohmann::json;

// The profile file read is capped at 1 MiB.
constexpr std::size_t kMaxProfileBytes = 1 << 20;

enum class Field {
  nickname,
  server_url,
  reduce_motion,
  input_device,
  output_device,
  microphone_volume,
  user_volumes,
  onboarding_completed,
};
// The order must match Field, because field_named and the array form turn indexes into Field
// values by casting.
constexpr std::array<std::string_view, 8> kFieldNames = {
    "nickname",      "server_url",        "reduce_motion", "input_device",
    "output_device", "microphone_volume", "user_volumes",  "onboarding_completed"};

// Returns nullopt for an unknown name, and the reader then ignores that key's value.
std::optional<Field> field_named(std::string_view name) {
  for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
    if (kFieldNames[i] == name) return static_cast<Field>(i);
  }
  return std::nullopt;
}

// Reads the profile from SAX events, so that duplicated keys and wrong types are refused instead
// of being silently merged or converted as a DOM reader would.
class ProfileReader final : public json::json_sax_t {
 public:
  // The reader writes straight into the caller's profile, so fields read before an error stay set
  // there; parse_profile returns only the error in that case.
  explicit ProfileReader(Profile& profile) : profile_(profile) {}

  [[nodiscard]] const std::string& error() const { return error_; }

  // null is accepted only for the optional fields and for user_volumes, which it empties.
  bool null() override {
    return on_scalar([&](Field field) {
      switch (field) {
        case Field::input_device:
          profile_.input_device.reset();
          return true;
        case Field::output_device:
          profile_.output_device.reset();
          return true;
        case Field::onboarding_completed:
          profile_.onboarding_completed.reset();
          return true;
        case Field::user_volumes:
          profile_.user_volumes.clear();
          return true;
        default:
          return fail_type(field, "null");
      }
    });
  }
  bool boolean(bool value) override {
    return on_scalar([&](Field field) {
      if (field == Field::reduce_motion) {
        profile_.reduce_motion = value;
      } else if (field == Field::onboarding_completed) {
        profile_.onboarding_completed = value;
      } else {
        return fail_type(field, "boolean");
      }
      return true;
    });
  }
  // Negative integers are always out of range; the rest go through the unsigned path. Example: -1
  // fails, 65535 is accepted and 65536 fails.
  bool number_integer(json::number_integer_t value) override {
    if (value >= 0) return number_unsigned(static_cast<json::number_unsigned_t>(value));
    return on_number(std::nullopt);
  }
  bool number_unsigned(json::number_unsigned_t value) override {
    return on_number(value <= 0xFFFF ? std::optional<std::uint16_t>(value) : std::nullopt);
  }
  // Every float is refused where a u16 is expected, including whole values such as 5.0.
  bool number_float(json::number_float_t, const json::string_t&) override {
    return on_number(std::nullopt);
  }
  bool string(json::string_t& value) override {
    return on_scalar([&](Field field) {
      switch (field) {
        case Field::nickname:
          profile_.nickname = value;
          return true;
        case Field::server_url:
          profile_.server_url = value;
          return true;
        case Field::input_device:
          profile_.input_device = value;
          return true;
        case Field::output_device:
          profile_.output_device = value;
          return true;
        default:
          return fail_type(field, "string");
      }
    });
  }
  bool binary(json::binary_t&) override { return fail("binary values are not JSON"); }

  // Depth 1 is the profile object and depth 2 may only be the user_volumes map. An object under an
  // unknown key, where current_ is empty, is skipped as a whole.
  bool start_object(std::size_t) override {
    if (skip_depth_ > 0 || (depth_ > 0 && !current_)) return enter_skipped();
    ++depth_;
    if (depth_ == 1) {
      mode_ = Mode::object;
      return true;
    }
    if (depth_ == 2 && *current_ == Field::user_volumes) {
      // The map is cleared on entry, so only the entries read here remain.
      profile_.user_volumes.clear();
      return true;
    }
    return fail_type(*current_, "map");
  }
  // Keys at depth 2 are account ids for user_volumes; keys at depth 1 select the field. Example: a
  // second "nickname" key fails with "duplicate field `nickname`".
  bool key(json::string_t& name) override {
    if (skip_depth_ > 0) return true;
    if (depth_ == 2) {
      volume_key_ = name;
      return true;
    }
    current_ = field_named(name);
    if (!current_) return true;
    if (seen_[static_cast<std::size_t>(*current_)]) {
      return fail("duplicate field `" + name + "`");
    }
    seen_[static_cast<std::size_t>(*current_)] = true;
    return true;
  }
  bool end_object() override {
    if (skip_depth_ > 0) return leave_skipped();
    --depth_;
    // In the array form, closing the user_volumes map uses up that element's position, so the next
    // element maps to the next field.
    if (depth_ == 1 && mode_ == Mode::array) advance_array_field();
    return true;
  }
  bool start_array(std::size_t) override {
    // An array is accepted only at the top level; an array given as a field's value fails as a
    // "sequence".
    if (skip_depth_ > 0 || (depth_ > 0 && !current_)) return enter_skipped();
    if (depth_ == 0) {
      ++depth_;
      mode_ = Mode::array;
      next_element_ = 0;
      // Entering the array points current_ at the first field, nickname.
      advance_array_field();
      return error_.empty();
    }
    return fail_type(*current_, "sequence");
  }
  bool end_array() override {
    if (skip_depth_ > 0) return leave_skipped();
    --depth_;
    return true;
  }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& e) override {
    // Only the first error is kept, and the parser's message gets the byte position appended.
    if (error_.empty()) error_ = e.what() + (" at byte " + std::to_string(position));
    return false;
  }

 private:
  enum class Mode { none, object, array };

  // Both number paths divert depth-2 numbers before they get here, so any other scalar inside the
  // volumes map is a type error. In the array form each scalar uses up one position. Example:
  // after eight elements expect_end_ is set, and a ninth fails with "too many profile fields".
  template <class Apply>
  bool on_scalar(Apply apply) {
    if (skip_depth_ > 0) return true;
    if (depth_ == 0) return fail("invalid type: expected a profile object");
    if (depth_ == 2) return fail("invalid type: expected u16 for a user volume");
    if (!current_) {
      if (expect_end_) return fail("invalid length: too many profile fields");
      return true;  // the value of an unknown key
    }
    bool ok = apply(*current_);
    if (mode_ == Mode::array) advance_array_field();
    return ok && error_.empty();
  }

  bool on_number(std::optional<std::uint16_t> value) {
    if (skip_depth_ > 0) return true;
    if (depth_ == 2) {
      if (!value) return fail("invalid value: expected u16 for a user volume");
      // Example: {"user_volumes": {"a": 80}} stores 80 under "a"; the key is checked later by
      // sanitize_user_volumes, not here.
      profile_.user_volumes[volume_key_] = *value;
      return true;
    }
    return on_scalar([&](Field field) {
      if (field != Field::microphone_volume) return fail_type(field, "number");
      if (!value) return fail("invalid value: expected u16 for `microphone_volume`");
      profile_.microphone_volume = *value;
      return true;
    });
  }

  void advance_array_field() {
    // Once all eight positions are used, current_ is cleared and expect_end_ is set, so any
    // further element fails.
    if (next_element_ >= kFieldNames.size()) {
      current_.reset();
      expect_end_ = true;
      return;
    }
    current_ = static_cast<Field>(next_element_++);
  }

  bool enter_skipped() {
    // Past the last array position, a nested value is also an error. Otherwise the nesting depth
    // is counted so the whole unknown value is passed over.
    if (expect_end_) return fail("invalid length: too many profile fields");
    ++skip_depth_;
    return true;
  }
  bool leave_skipped() {
    if (--skip_depth_ == 0 && mode_ == Mode::array) advance_array_field();
    return true;
  }

  bool fail_type(Field field, std::string_view found) {
    return fail("invalid type: " + std::string(found) + " for `" +
                std::string(kFieldNames[static_cast<std::size_t>(field)]) + "`");
  }
  bool fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  Profile& profile_;
  Mode mode_ = Mode::none;
  int depth_ = 0;
  int skip_depth_ = 0;
  std::optional<Field> current_;
  std::array<bool, kFieldNames.size()> seen_{};
  std::size_t next_element_ = 0;
  bool expect_end_ = false;
  std::string volume_key_;
  std::string error_;
};

std::string json_string(const std::string& text) {
  // Invalid UTF-8 is replaced rather than thrown on, and non-ASCII text is written as it is
  // because ensure_ascii is false.
  return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string json_optional(const std::optional<std::string>& text) {
  return text ? json_string(*text) : "null";
}

bool is_local_host(std::string_view host) {
  // Hosts are compared exactly as given, including the bracketed IPv6 form.
  return host == "localhost" || host == "127.0.0.1" || host == "::1" || host == "[::1]";
}

}  // namespace

Profile default_profile() {
  Profile profile;
  profile.nickname = "Nova";
  profile.server_url = kDefaultServerUrl;
  return profile;
}

boost::system::result<Profile, std::string> parse_profile(std::string_view text) {
  // Fields missing from the text keep their values from default_profile.
  Profile profile = default_profile();
  ProfileReader reader(profile);
  if (!readers::read_json_events(text, reader)) {
    return boost::system::result<Profile, std::string>(
        boost::system::in_place_error,
        reader.error().empty() ? std::string("invalid profile") : reader.error());
  }
  return profile;
}

std::string serialise_profile(const Profile& profile) {
  std::string out = "{\n";
  out += "  \"nickname\": " + json_string(profile.nickname) + ",\n";
  out += "  \"server_url\": " + json_string(profile.server_url) + ",\n";
  out += std::string("  \"reduce_motion\": ") + (profile.reduce_motion ? "true" : "false") + ",\n";
  out += "  \"input_device\": " + json_optional(profile.input_device) + ",\n";
  out += "  \"output_device\": " + json_optional(profile.output_device) + ",\n";
  out += "  \"microphone_volume\": " + std::to_string(profile.microphone_volume) + ",\n";
  // An empty map is left out entirely, and reading the file back then keeps the default.
  if (!profile.user_volumes.empty()) {
    out += "  \"user_volumes\": {\n";
    bool first = true;
    for (const auto& [id, volume] : profile.user_volumes) {
      out += first ? "" : ",\n";
      out += "    " + json_string(id) + ": " + std::to_string(volume);
      first = false;
    }
    out += "\n  },\n";
  }
  out += "  \"onboarding_completed\": ";
  // The three states are written as true, false or null.
  out += profile.onboarding_completed ? (*profile.onboarding_completed ? "true" : "false") : "null";
  out += "\n}";
  return out;
}

boost::system::result<Profile, std::string> load_profile(const std::filesystem::path& path) {
  auto bytes = platform::read_file(path, kMaxProfileBytes);
  if (!bytes) {
    // A missing file counts as the first run and yields the defaults, not an error.
    if (bytes.error() == boost::system::errc::no_such_file_or_directory) return default_profile();
    return boost::system::result<Profile, std::string>(boost::system::in_place_error,
                                                       platform::error_text(bytes.error()));
  }
  return parse_profile(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

boost::system::result<void, std::string> save_profile(const std::filesystem::path& path,
                                                      const Profile& profile) {
  std::filesystem::path pending = path;
  // Example: "profile.json" gives "profile.json.pending".
  pending.replace_extension("json.pending");
  const std::string text = serialise_profile(profile);
  auto ec = platform::write_file_durably(
      path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), pending);
  if (ec)
    return boost::system::result<void, std::string>(boost::system::in_place_error,
                                                    platform::error_text(ec));
  return {};
}

boost::system::result<std::string, std::string> check_server_url(std::string_view text) {
  using Checked = boost::system::result<std::string, std::string>;
  auto url = readers::parse_url(readers::trim_white_space(text));
  if (!url) return Checked(boost::system::in_place_error, "Некорректный адрес сервера");
  const bool local = url->host && is_local_host(*url->host);
  const bool scheme_ok = url->scheme == "https" || (url->scheme == "http" && local);
  // An https address passes with a host and a path of "/" only, and http passes only for the four
  // local host names. User info, a query, a fragment or any other path is refused. On success the
  // URL's origin is returned.
  if (!scheme_ok || !url->host || url->host->empty() || !url->username.empty() ||
      !url->password.empty() || url->query || url->fragment || url->path != "/") {
    return Checked(boost::system::in_place_error,
                   "Нужен HTTPS-адрес без пути; HTTP разрешён только для localhost");
  }
  return Checked(boost::system::in_place_value, url->origin());
}

void sanitize_user_volumes(std::map<std::string, std::uint16_t>& volumes) {
  // Entries whose key is not a user id are dropped first, then each volume is capped at
  // kMaxUserVolume. Finally, entries are removed from the end of the map's key order until at most
  // kMaxUserVolumeEntries remain.
  std::erase_if(volumes, [](const auto& entry) { return !readers::is_user_id(entry.first); });
  for (auto& [id, volume] : volumes) volume = std::min(volume, kMaxUserVolume);
  while (volumes.size() > kMaxUserVolumeEntries) volumes.erase(std::prev(volumes.end()));
}

}  // namespace qm::client
