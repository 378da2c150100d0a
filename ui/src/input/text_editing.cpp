#include "ui/input/text_editing.h"

#include <algorithm>
#include <cmath>

#include "ui/input/clipboard.h"
#include "ui/layout/text_limits.h"

namespace qm::ui {
namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t previous_boundary(std::string_view text, std::size_t offset) {
  if (offset == 0) {
    return 0;
  }
  --offset;
  while (offset > 0 && is_continuation(text[offset])) {
    --offset;
  }
  return offset;
}

std::size_t following_boundary(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) {
    return text.size();
  }
  ++offset;
  while (offset < text.size() && is_continuation(text[offset])) {
    ++offset;
  }
  return offset;
}

bool is_space(char c) { return c == ' ' || c == '\t'; }

std::size_t previous_word(std::string_view text, std::size_t offset) {
  while (offset > 0 && is_space(text[offset - 1])) {
    --offset;
  }
  while (offset > 0 && !is_space(text[offset - 1])) {
    offset = previous_boundary(text, offset);
  }
  return offset;
}

std::size_t next_word(std::string_view text, std::size_t offset) {
  while (offset < text.size() && !is_space(text[offset])) {
    offset = following_boundary(text, offset);
  }
  while (offset < text.size() && is_space(text[offset])) {
    ++offset;
  }
  return offset;
}

struct Selection {
  std::size_t start;
  std::size_t end;
};

Selection selection_of(const TextInputItem& input, std::string_view text) {
  const std::size_t cursor = next_boundary(text, input.cursor_position.get_untracked());
  const std::size_t anchor = next_boundary(text, input.anchor_position.get_untracked());
  return Selection{std::min(cursor, anchor), std::max(cursor, anchor)};
}

void move_cursor(TextInputItem& input, std::size_t to, bool extend) {
  input.cursor_position.set(static_cast<int>(to));
  if (!extend) {
    input.anchor_position.set(static_cast<int>(to));
  }
}

// The byte length of the printable key text, 0 for control keys and private-use specials.
bool is_typed_text(std::string_view text) {
  if (text.empty()) {
    return false;
  }
  const auto first = static_cast<unsigned char>(text[0]);
  if (first < 0x20 || first == 0x7F) {
    return false;
  }
  // U+E000 to U+F8FF: special keys.
  return !(first == 0xEE ||
           (first == 0xEF && text.size() > 1 && static_cast<unsigned char>(text[1]) <= 0xA3));
}

}  // namespace

std::size_t next_boundary(std::string_view text, long long offset) {
  if (offset < 1) {
    return 0;
  }
  auto at = std::min(static_cast<std::size_t>(offset), text.size());
  while (at < text.size() && is_continuation(text[at])) {
    ++at;
  }
  return at;
}

void set_selection(TextInputItem& input, long long anchor, long long cursor) {
  const std::string text = input.text.get_untracked();
  input.anchor_position.set(static_cast<int>(next_boundary(text, anchor)));
  input.cursor_position.set(static_cast<int>(next_boundary(text, cursor)));
}

void select_all(TextInputItem& input) {
  set_selection(input, 0, static_cast<long long>(input.text.get_untracked().size()));
}

std::string selected_text(const TextInputItem& input) {
  const std::string& text = input.text.get_untracked();
  const Selection s = selection_of(input, text);
  return text.substr(s.start, s.end - s.start);
}

void insert_text(TextInputItem& input, std::string_view inserted) {
  if (input.read_only.get_untracked() || !input.enabled.get_untracked()) {
    return;
  }
  std::string piece(inserted);
  if (input.single_line.get_untracked()) {
    std::replace(piece.begin(), piece.end(), '\n', ' ');
    std::erase(piece, '\r');
  }
  std::string text = input.text.get_untracked();
  const Selection s = selection_of(input, text);
  text.replace(s.start, s.end - s.start, piece);
  input.text.set(std::move(text));
  move_cursor(input, s.start + piece.size(), false);
  input.edited.call();
}

void copy_selection(const TextInputItem& input, Clipboard& clipboard) {
  std::string selection = selected_text(input);
  if (!selection.empty()) {
    clipboard.set_text(selection);
  }
}

void cut_selection(TextInputItem& input, Clipboard& clipboard) {
  if (input.read_only.get_untracked() || selected_text(input).empty()) {
    return;
  }
  copy_selection(input, clipboard);
  insert_text(input, "");
}

void paste(TextInputItem& input, Clipboard& clipboard) {
  if (const std::optional<std::string> text = clipboard.text()) {
    insert_text(input, *text);
  }
}

EventResult handle_text_input_key(TextInputItem& input, const KeyEvent& event,
                                  Clipboard* clipboard) {
  if (!input.enabled.get_untracked()) {
    return EventResult::Reject;
  }
  const std::string_view k = event.text;
  const KeyboardModifiers& m = event.modifiers;
  const std::string text = input.text.get_untracked();
  const std::size_t cursor = next_boundary(text, input.cursor_position.get_untracked());
  const Selection s = selection_of(input, text);
  const bool editable = !input.read_only.get_untracked();

  if (m.control && !m.alt) {
    if (k == "a" || k == "A") {
      select_all(input);
      return EventResult::Accept;
    }
    if (clipboard != nullptr && (k == "c" || k == "C" || k == key::kInsert)) {
      copy_selection(input, *clipboard);
      return EventResult::Accept;
    }
    if (clipboard != nullptr && (k == "x" || k == "X")) {
      cut_selection(input, *clipboard);
      return EventResult::Accept;
    }
    if (clipboard != nullptr && (k == "v" || k == "V")) {
      paste(input, *clipboard);
      return EventResult::Accept;
    }
    if (k == key::kLeft) {
      move_cursor(input, previous_word(text, cursor), m.shift);
      return EventResult::Accept;
    }
    if (k == key::kRight) {
      move_cursor(input, next_word(text, cursor), m.shift);
      return EventResult::Accept;
    }
    return EventResult::Reject;
  }
  if (m.alt) {
    return EventResult::Reject;
  }
  if (k == key::kLeft) {
    move_cursor(input, s.start != s.end && !m.shift ? s.start : previous_boundary(text, cursor),
                m.shift);
    return EventResult::Accept;
  }
  if (k == key::kRight) {
    move_cursor(input, s.start != s.end && !m.shift ? s.end : following_boundary(text, cursor),
                m.shift);
    return EventResult::Accept;
  }
  if (k == key::kHome) {
    move_cursor(input, 0, m.shift);
    return EventResult::Accept;
  }
  if (k == key::kEnd) {
    move_cursor(input, text.size(), m.shift);
    return EventResult::Accept;
  }
  if (k == key::kReturn && input.single_line.get_untracked()) {
    input.accepted.call();
    return EventResult::Accept;
  }
  if (k == key::kBackspace || k == key::kDelete) {
    if (!editable) {
      return EventResult::Reject;
    }
    if (s.start == s.end) {
      const std::size_t from = k == key::kBackspace ? previous_boundary(text, cursor) : cursor;
      const std::size_t to = k == key::kBackspace ? cursor : following_boundary(text, cursor);
      if (from == to) {
        return EventResult::Accept;
      }
      set_selection(input, static_cast<long long>(from), static_cast<long long>(to));
    }
    insert_text(input, "");
    return EventResult::Accept;
  }
  if (m.shift && k == key::kInsert && clipboard != nullptr) {
    paste(input, *clipboard);
    return EventResult::Accept;
  }
  if (is_typed_text(k) || k == key::kReturn) {
    if (!editable) {
      return EventResult::Reject;
    }
    insert_text(input, k);
    return EventResult::Accept;
  }
  return EventResult::Reject;
}

namespace {

TextStyle input_style(const TextInputItem& input) {
  return TextStyle{.font_family = input.font_family.get_untracked(),
                   .font_size = input.font_size.get_untracked(),
                   .font_weight = input.font_weight.get_untracked()};
}

// Where the line starts: the alignment moves a short line inside the input.
float line_start(const TextInputItem& input, float line_width) {
  switch (input.horizontal_alignment.get_untracked()) {
    case TextHorizontalAlignment::Left:
      break;
    case TextHorizontalAlignment::Centre:
      return (input.width.get_untracked() - line_width) / 2;
    case TextHorizontalAlignment::Right:
      return input.width.get_untracked() - line_width;
  }
  return 0;
}

}  // namespace

std::pair<float, float> caret_position(const TextInputItem& input, const TextMeasurer& measurer) {
  const std::string text = input.text.get_untracked();
  const TextStyle style = input_style(input);
  const std::size_t cursor = next_boundary(text, input.cursor_position.get_untracked());
  const float line_height = measurer.line_height(style);
  float top = 0;
  switch (input.vertical_alignment.get_untracked()) {
    case TextVerticalAlignment::Top:
      break;
    case TextVerticalAlignment::Centre:
      top = (input.height.get_untracked() - line_height) / 2;
      break;
    case TextVerticalAlignment::Bottom:
      top = input.height.get_untracked() - line_height;
      break;
  }
  return {line_start(input, measurer.line_width(style, text)) +
              measurer.line_width(style, std::string_view(text).substr(0, cursor)),
          top};
}

std::size_t offset_at_x(const TextInputItem& input, const TextMeasurer& measurer, float x) {
  const std::string text = input.text.get_untracked();
  const TextStyle style = input_style(input);
  const float shift = line_start(input, measurer.line_width(style, text));
  std::size_t best = 0;
  float best_distance = std::abs(x - shift);
  std::size_t at = 0;
  while (at < text.size()) {
    at = following_boundary(text, at);
    const float distance = std::abs(x - shift - measurer.line_width(style, text.substr(0, at)));
    if (distance < best_distance) {
      best = at;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace qm::ui
