/*
 * Parses JSON text into ReferenceValue trees with a recursive-descent Reader that moves one
 * cursor, at_, over a borrowed string_view, and compares such trees with the project's
 * readers::JsonValue. document() skips surrounding space, reads one value and fails unless the
 * cursor then sits at the end of the text. read_value dispatches on the first byte to the object,
 * array, string, literal and number readers. Each reader moves at_ past what it reads or returns
 * nullopt, which fails the whole parse. The text must outlive the Reader, which keeps only a view
 * of it.
 */
#include "reference_json.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace qm::fuzz {
namespace {

class Reader {
 public:
  Reader(std::string_view text, int max_depth) : text_(text), max_depth_(max_depth) {}

  std::optional<ReferenceValue> document() {
    skip_space();
    auto value = read_value(0);
    skip_space();
    // Trailing bytes after the value, such as the second value in "1 2", make the whole document
    // fail.
    if (!value || at_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  bool more() const { return at_ < text_.size(); }
  // Callers check more() first, since peek() reads text_[at_] without a bound check.
  unsigned char peek() const { return static_cast<unsigned char>(text_[at_]); }

  void skip_space() {
    while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++at_;
  }

  bool take(std::string_view word) {
    // substr clamps at the end of the text, so near the end the shorter view compares unequal; at_
    // never passes the size, so substr does not throw.
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // Depth counts enclosing containers: each container reader receives its parent's depth plus one,
  // so a top-level array is at depth 1, and with the default max_depth of 127, 128 nested brackets
  // make read_array return nullopt.
  std::optional<ReferenceValue> read_value(int depth) {
    if (!more()) return std::nullopt;
    switch (peek()) {
      case '{':
        return read_object(depth + 1);
      case '[':
        return read_array(depth + 1);
      case '"': {
        auto text = read_string();
        if (!text) return std::nullopt;
        return ReferenceValue{std::move(*text)};
      }
      case 't':
        return take("true") ? std::optional(ReferenceValue{true}) : std::nullopt;
      case 'f':
        return take("false") ? std::optional(ReferenceValue{false}) : std::nullopt;
      case 'n':
        return take("null") ? std::optional(ReferenceValue{nullptr}) : std::nullopt;
      default:
        // Any other byte, such as a stray ']' or a letter, reaches read_number, which rejects it
        // for not starting with '-' or a digit.
        return read_number();
    }
  }

  std::optional<ReferenceValue> read_array(int depth) {
    if (depth > max_depth_) return std::nullopt;
    ++at_;
    ReferenceValue::Array array;
    skip_space();
    // An empty array is accepted only here; after a comma a ']' is read as a value and fails, so
    // "[1,]" is rejected.
    if (more() && peek() == ']') {
      ++at_;
      return ReferenceValue{std::move(array)};
    }
    for (;;) {
      skip_space();
      auto element = read_value(depth);
      if (!element) return std::nullopt;
      array.push_back(std::move(*element));
      skip_space();
      if (!more()) return std::nullopt;
      if (peek() == ']') {
        ++at_;
        return ReferenceValue{std::move(array)};
      }
      if (peek() != ',') return std::nullopt;
      ++at_;
    }
  }

  std::optional<ReferenceValue> read_object(int depth) {
    if (depth > max_depth_) return std::nullopt;
    ++at_;
    ReferenceValue::Object object;
    skip_space();
    if (more() && peek() == '}') {
      ++at_;
      return ReferenceValue{std::move(object)};
    }
    for (;;) {
      skip_space();
      // Keys must be strings; the empty object is handled above, so "{,}" and a trailing comma
      // before '}' fail here.
      if (!more() || peek() != '"') return std::nullopt;
      auto key = read_string();
      if (!key) return std::nullopt;
      skip_space();
      if (!more() || peek() != ':') return std::nullopt;
      ++at_;
      skip_space();
      auto member = read_value(depth);
      if (!member) return std::nullopt;
      // Keys are appended in input order with repeats kept, so {"a":1,"a":2} stores both pairs and
      // find() returns the second.
      object.keys.push_back(std::move(*key));
      object.values.push_back(std::move(*member));
      skip_space();
      if (!more()) return std::nullopt;
      if (peek() == '}') {
        ++at_;
        return ReferenceValue{std::move(object)};
      }
      if (peek() != ',') return std::nullopt;
      ++at_;
    }
  }

  // Reads exactly four hex digits of either case, most significant first: "00e9" gives 0xE9. Fewer
  // than four, or any other byte, fails.
  std::optional<unsigned> read_hex4() {
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      if (!more()) return std::nullopt;
      const unsigned char c = peek();
      unsigned digit = 0;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        return std::nullopt;
      }
      value = value * 16 + digit;
      ++at_;
    }
    return value;
  }

  static void append_utf8(std::string& out, unsigned code_point) {
    // Encodes a code point in the shortest UTF-8 form: 0xE9 becomes 0xC3 0xA9, from 0xC0 | (0xE9
    // >> 6) and 0x80 | (0xE9 & 0x3F).
    if (code_point < 0x80) {
      out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
      out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
  }

  // One well-formed UTF-8 sequence, copied as it is: no overlong form, no surrogate, nothing
  // above U+10FFFF.
  bool copy_utf8(std::string& out) {
    const unsigned char lead = peek();
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;
    // The lead byte fixes the length; 0xC0, 0xC1, continuation bytes and bytes from 0xF5 up are
    // refused as leads. Only the second byte's range is narrowed: 0xE0 and 0xF0 need a larger one
    // to exclude overlong forms, 0xED a smaller one to exclude surrogates, 0xF4 a smaller one to
    // stay at or below U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // A sequence cut short by the end of the text fails instead of reading past it.
    if (at_ + length > text_.size()) return false;
    for (int i = 1; i < length; ++i) {
      const auto c = static_cast<unsigned char>(text_[at_ + i]);
      if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) return false;
    }
    out.append(text_.substr(at_, length));
    at_ += length;
    return true;
  }

  std::optional<std::string> read_string() {
    // Called with at_ on the opening quote; returns the decoded text without quotes and leaves at_
    // just past the closing quote.
    ++at_;
    std::string out;
    for (;;) {
      if (!more()) return std::nullopt;
      const unsigned char c = peek();
      if (c == '"') {
        ++at_;
        return out;
      }
      // Raw control bytes must be escaped in JSON, so a literal tab or line feed inside a string
      // fails.
      if (c < 0x20) return std::nullopt;
      if (c >= 0x80) {
        if (!copy_utf8(out)) return std::nullopt;
        continue;
      }
      ++at_;
      if (c != '\\') {
        out.push_back(static_cast<char>(c));
        continue;
      }
      if (!more()) return std::nullopt;
      const unsigned char escape = peek();
      ++at_;
      switch (escape) {
        case '"':
        case '\\':
        case '/':
          out.push_back(static_cast<char>(escape));
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          auto unit = read_hex4();
          if (!unit || (*unit >= 0xDC00 && *unit <= 0xDFFF)) return std::nullopt;
          unsigned code_point = *unit;
          if (*unit >= 0xD800 && *unit <= 0xDBFF) {
            if (!take("\\u")) return std::nullopt;
            auto second = read_hex4();
            if (!second || *second < 0xDC00 || *second > 0xDFFF) return std::nullopt;
            code_point = 0x10000 + ((*unit - 0xD800) << 10) + (*second - 0xDC00);
          }
          append_utf8(out, code_point);
          break;
        }
        default:
          return std::nullopt;
      }
    }
  }

  static bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

  // Follows the JSON number grammar: an optional minus, then a single 0 or digits not starting
  // with 0, an optional fraction and an optional exponent, each needing at least one digit. "+1",
  // ".5" and "1." are refused here; "01" reads as 0 and the leftover '1' makes the caller fail.
  std::optional<ReferenceValue> read_number() {
    const std::size_t start = at_;
    const bool negative = take("-");
    if (!more() || !is_digit(peek())) return std::nullopt;
    if (peek() == '0') {
      ++at_;
    } else {
      while (more() && is_digit(peek())) ++at_;
    }
    bool integer = true;
    if (more() && peek() == '.') {
      integer = false;
      ++at_;
      if (!more() || !is_digit(peek())) return std::nullopt;
      while (more() && is_digit(peek())) ++at_;
    }
    if (more() && (peek() == 'e' || peek() == 'E')) {
      integer = false;
      ++at_;
      if (more() && (peek() == '+' || peek() == '-')) ++at_;
      if (!more() || !is_digit(peek())) return std::nullopt;
      while (more() && is_digit(peek())) ++at_;
    }
    const std::string token(text_.substr(start, at_ - start));
    // Only numbers with neither fraction nor exponent are kept as integers; "1.0" and "1e2" become
    // Float even though their values are whole.
    if (integer) {
      // The digits alone, with the value growing one digit at a time until it no longer fits.
      std::uint64_t magnitude = 0;
      bool fits = true;
      for (char c : std::string_view(token).substr(negative ? 1 : 0)) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // The check runs before the multiply: 18446744073709551615 fits, while for
        // 18446744073709551616 the last step has magnitude 1844674407370955161, above (UINT64_MAX
        // - 6) / 10 = 1844674407370955160, so it falls through to strtod.
        if (magnitude > (UINT64_MAX - digit) / 10) fits = false;
        magnitude = magnitude * 10 + digit;
        if (!fits) break;
      }
      if (fits && !negative) return ReferenceValue{magnitude};
      // The negative range reaches one further than the positive: -9223372036854775808 has
      // magnitude 2^63 and becomes INT64_MIN through unsigned wrap-around, while
      // -9223372036854775809 becomes a Float. "-0" becomes the int64 0.
      if (fits && negative && magnitude <= std::uint64_t{1} << 63) {
        return ReferenceValue{static_cast<std::int64_t>(0 - magnitude)};
      }
    }
    // Overflowing integers and every number with a fraction or exponent go through strtod; a
    // result too large for a double, such as 1e999, is infinite and fails the parse.
    const double value = std::strtod(token.c_str(), nullptr);
    if (!std::isfinite(value)) return std::nullopt;
    return ReferenceValue{ReferenceValue::Float{value}};
  }

  std::string_view text_;
  int max_depth_;
  std::size_t at_ = 0;
};

}  // namespace

// Scans from the last key backwards so that the later of repeated keys wins; a non-object or an
// absent key gives nullptr.
const ReferenceValue* ReferenceValue::find(std::string_view key) const {
  const auto* object = std::get_if<Object>(&value);
  if (!object) return nullptr;
  for (std::size_t i = object->keys.size(); i-- > 0;) {
    if (object->keys[i] == key) return &object->values[i];
  }
  return nullptr;
}

std::optional<ReferenceValue> read_reference_json(std::string_view text, int max_depth) {
  return Reader(text, max_depth).document();
}

bool same_value(const ReferenceValue& reference, const readers::JsonValue& value) {
  const auto& storage = value.storage();
  // Relies on both variants listing their alternatives in the same order, so equal indexes mean
  // the same kind: an integer held as uint64 on one side and int64 on the other does not match.
  if (reference.value.index() != storage.index()) return false;
  switch (storage.index()) {
    case 0:
      return true;
    case 1:
      return std::get<bool>(reference.value) == std::get<bool>(storage);
    case 2:
      return std::get<std::int64_t>(reference.value) == std::get<std::int64_t>(storage);
    case 3:
      return std::get<std::uint64_t>(reference.value) == std::get<std::uint64_t>(storage);
    case 4:
      // Doubles compare exactly with ==, under which -0.0 and 0.0 count as equal.
      return std::get<ReferenceValue::Float>(reference.value).value == std::get<double>(storage);
    case 5:
      return std::get<std::string>(reference.value) == std::get<std::string>(storage);
    case 6: {
      const auto& left = std::get<ReferenceValue::Array>(reference.value);
      const auto& right = std::get<readers::JsonValue::Array>(storage);
      if (left.size() != right.size()) return false;
      for (std::size_t i = 0; i < left.size(); ++i) {
        if (!same_value(left[i], right[i])) return false;
      }
      return true;
    }
    default: {
      const auto& left = std::get<ReferenceValue::Object>(reference.value);
      const auto& right = std::get<readers::JsonValue::Object>(storage);
      // Objects match only with the same keys in the same order, repeats included, each with a
      // matching value.
      if (left.keys.size() != right.size()) return false;
      for (std::size_t i = 0; i < right.size(); ++i) {
        if (left.keys[i] != right[i].first || !same_value(left.values[i], right[i].second)) {
          return false;
        }
      }
      return true;
    }
  }
}

}  // namespace qm::fuzz
