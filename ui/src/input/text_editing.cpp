/*
 * Edits a single text input item: key handling, selection, clipboard transfer, bounded undo and
 * redo, and caret geometry. Offsets are byte positions in UTF-8 text, which next_boundary snaps
 * forward to code point starts before use. Each text change made here goes through insert_text or
 * restore; both set the text, record history and fire edited. History counts only while its
 * text_after matches the input's text, so text written from elsewhere makes it stale and it is
 * dropped. Geometry goes through ShownLine, which measures a password by its mask, and
 * follow_caret scrolls a single-line input so the caret stays visible.
 */
#include "ui/input/text_editing.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "ui/input/clipboard.h"
#include "ui/layout/text_limits.h"

namespace qm::ui {
namespace {

// A UTF-8 continuation byte has the bit pattern 10xxxxxx, so it never starts a code point.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Drawn once per code point of a password, so offsets into the masked line are multiples of its
// byte size.
constexpr std::string_view kPasswordMask = "\u25CF";
// Edits kept for undo; the oldest go first.
constexpr std::size_t kMaxUndoSteps = 100;

bool is_password(const TextInputItem& input) {
  return input.input_type.get_untracked() == InputType::Password;
}

// Whether `history` still describes the input's text.
bool history_current(const TextInputItem& input) {
  // A password never counts as current, so undo and redo there only clear history; for other
  // inputs, any outside write makes text_after differ.
  return !is_password(input) && input.history.text_after == input.text.get_untracked();
}

// Saves the present text and cursor on `to`, then pops the last state of `from` and makes it
// current; text_after is updated too, so the restored text still counts as current history.
// Precondition: `from` is not empty.
void restore(TextInputItem& input, std::vector<EditHistory::State>& from,
             std::vector<EditHistory::State>& to) {
  to.push_back(
      EditHistory::State{input.text.get_untracked(), input.cursor_position.get_untracked()});
  EditHistory::State state = std::move(from.back());
  from.pop_back();
  input.history.text_after = state.text;
  input.text.set(std::move(state.text));
  // Both ends go to the saved cursor, so undo and redo leave no selection.
  set_selection(input, state.cursor, state.cursor);
  input.edited.call();
}

bool is_space(char c) { return c == ' ' || c == '\t'; }

// Moves left over spaces and tabs, then over the word before them, code point by code point.
// Example: in "ab  cd", from 6 it stops at 4 and from 4 at 0.
std::size_t previous_word(std::string_view text, std::size_t offset) {
  while (offset > 0 && is_space(text[offset - 1])) {
    --offset;
  }
  while (offset > 0 && !is_space(text[offset - 1])) {
    offset = previous_code_point(text, offset);
  }
  return offset;
}

// Passes the rest of the current word, then the spaces after it, landing on the next word's start.
// Example: in "ab  cd", from 0 it stops at 4.
std::size_t next_word(std::string_view text, std::size_t offset) {
  while (offset < text.size() && !is_space(text[offset])) {
    offset = next_code_point(text, offset);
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

// Both ends are snapped and ordered, so start <= end whichever way the selection was dragged.
Selection selection_of(const TextInputItem& input, std::string_view text) {
  const std::size_t cursor = next_boundary(text, input.cursor_position.get_untracked());
  const std::size_t anchor = next_boundary(text, input.anchor_position.get_untracked());
  return Selection{std::min(cursor, anchor), std::max(cursor, anchor)};
}

// Without `extend` the anchor follows the cursor and the selection collapses; with it the anchor
// stays put.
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
  // C0 controls and DEL are not typed text; Return is let through separately by the key handler.
  if (first < 0x20 || first == 0x7F) {
    return false;
  }
  // U+E000 to U+F8FF: special keys.
  return !(first == 0xEE ||
           (first == 0xEF && text.size() > 1 && static_cast<unsigned char>(text[1]) <= 0xA3));
}

}  // namespace

// Offsets below 1 give 0; others are clamped to the size and moved past continuation bytes, so an
// offset inside a character lands after it. Example: in "aé" (é being two bytes), offset 2 gives
// 3.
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

// Read-only or disabled inputs are left unchanged. The piece replaces the selection, or goes in at
// the cursor when the selection is empty.
void insert_text(TextInputItem& input, std::string_view inserted) {
  if (input.read_only.get_untracked() || !input.enabled.get_untracked()) {
    return;
  }
  std::string piece(inserted);
  if (input.single_line.get_untracked()) {
    // "a\r\nb" becomes "a b" in a single-line input.
    std::replace(piece.begin(), piece.end(), '\n', ' ');
    std::erase(piece, '\r');
  }
  std::string text = input.text.get_untracked();
  const Selection s = selection_of(input, text);
  EditHistory& history = input.history;
  // A password's history is wiped on each edit, so none of its text is kept for undo.
  if (is_password(input)) {
    history = {};
  } else {
    if (!history_current(input)) {
      history = {};
    }
    history.undo.push_back(EditHistory::State{text, input.cursor_position.get_untracked()});
    // Beyond kMaxUndoSteps the oldest state goes; any new edit also ends the redo chain.
    if (history.undo.size() > kMaxUndoSteps) {
      history.undo.erase(history.undo.begin());
    }
    history.redo.clear();
  }
  text.replace(s.start, s.end - s.start, piece);
  if (!is_password(input)) {
    history.text_after = text;
  }
  input.text.set(std::move(text));
  // The cursor lands after the piece, in bytes: inserting "ab" over a selection starting at 3 puts
  // it at 5.
  move_cursor(input, s.start + piece.size(), false);
  input.edited.call();
}

std::string masked_text(std::string_view text) {
  std::string masked;
  for (std::size_t at = 0; at < text.size(); at = next_code_point(text, at)) {
    masked += kPasswordMask;
  }
  return masked;
}

// Counts the code points that start before `offset` and scales by the mask's byte size, giving the
// same caret place in the masked line. Example: "aé" with offset 3 counts 2 code points.
std::size_t masked_offset(std::string_view text, std::size_t offset) {
  std::size_t characters = 0;
  for (std::size_t at = 0; at < std::min(offset, text.size()); at = next_code_point(text, at)) {
    ++characters;
  }
  return characters * kPasswordMask.size();
}

bool undo(TextInputItem& input) {
  // Stale history is cleared and no undo is reported.
  if (!history_current(input)) {
    input.history = {};
    return false;
  }
  if (input.history.undo.empty() || input.read_only.get_untracked()) {
    return false;
  }
  restore(input, input.history.undo, input.history.redo);
  return true;
}

bool redo(TextInputItem& input) {
  if (!history_current(input)) {
    input.history = {};
    return false;
  }
  if (input.history.redo.empty() || input.read_only.get_untracked()) {
    return false;
  }
  restore(input, input.history.redo, input.history.undo);
  return true;
}

void copy_selection(const TextInputItem& input, Clipboard& clipboard) {
  if (input.input_type.get_untracked() == InputType::Password) {
    return;
  }
  std::string selection = selected_text(input);
  if (!selection.empty()) {
    clipboard.set_text(selection);
  }
}

void cut_selection(TextInputItem& input, Clipboard& clipboard) {
  // A read-only or password input, or an empty selection, leaves both the clipboard and the text
  // untouched.
  if (input.read_only.get_untracked() || selected_text(input).empty() ||
      input.input_type.get_untracked() == InputType::Password) {
    return;
  }
  copy_selection(input, clipboard);
  // Inserting nothing deletes the selection as a single undo step.
  insert_text(input, "");
}

void paste(TextInputItem& input, Clipboard& clipboard) {
  // Pasted text goes through insert_text, so read-only and single-line rules apply to it.
  if (const std::optional<std::string> text = clipboard.text()) {
    insert_text(input, *text);
  }
}

// Control without Alt tries shortcuts first, and an unmatched one is rejected rather than typed;
// any other Alt combination is rejected; then come navigation, deletion and typed text. Without a
// measurer, caret stops are code point steps.
EventResult handle_text_input_key(TextInputItem& input, const KeyEvent& event, Clipboard* clipboard,
                                  const TextMeasurer* measurer) {
  if (!input.enabled.get_untracked()) {
    return EventResult::Reject;
  }
  const std::string_view k = event.text;
  const KeyboardModifiers& m = event.modifiers;
  const std::string text = input.text.get_untracked();
  auto next_stop = [&](std::size_t at) {
    return measurer != nullptr ? measurer->next_caret_stop(text, at) : next_code_point(text, at);
  };
  auto previous_stop = [&](std::size_t at) {
    return measurer != nullptr ? measurer->previous_caret_stop(text, at)
                               : previous_code_point(text, at);
  };
  const std::size_t cursor = next_boundary(text, input.cursor_position.get_untracked());
  const Selection s = selection_of(input, text);
  const bool editable = !input.read_only.get_untracked();

  if (m.control && !m.alt) {
    if (k == "a" || k == "A") {
      select_all(input);
      return EventResult::Accept;
    }
    // Without a clipboard, copy, cut and paste keys fall through and are rejected.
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
    // Z and Y on the Latin and the Russian layout.
    const bool z = k == "z" || k == "Z" || k == "я" || k == "Я";
    const bool y = k == "y" || k == "Y" || k == "н" || k == "Н";
    if (z && !m.shift) {
      (void)undo(input);
      return EventResult::Accept;
    }
    // The result of undo or redo is ignored: the key is consumed either way.
    if ((z && m.shift) || (y && !m.shift)) {
      (void)redo(input);
      return EventResult::Accept;
    }
    if (k == key::kLeft) {
      // Word jumps start from the cursor, not from the selection's edge.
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
    // With a selection and no Shift, Left collapses to its start instead of stepping; otherwise
    // the cursor moves one caret stop.
    move_cursor(input, s.start != s.end && !m.shift ? s.start : previous_stop(cursor), m.shift);
    return EventResult::Accept;
  }
  if (k == key::kRight) {
    move_cursor(input, s.start != s.end && !m.shift ? s.end : next_stop(cursor), m.shift);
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
  // In a multi-line input Return reaches the insert below as a newline.
  if (k == key::kReturn && input.single_line.get_untracked()) {
    input.accepted.call();
    return EventResult::Accept;
  }
  if (k == key::kBackspace || k == key::kDelete) {
    if (!editable) {
      return EventResult::Reject;
    }
    if (s.start == s.end) {
      // With no selection, Backspace selects the stop before the cursor and Delete the one after,
      // and the shared deletion below removes it; at the text's edge from equals to and nothing
      // changes.
      const std::size_t from = k == key::kBackspace ? previous_stop(cursor) : cursor;
      const std::size_t to = k == key::kBackspace ? cursor : next_stop(cursor);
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

// Measures the line as it is shown: a password by its mask.
class ShownLine {
 public:
  // Text and style are copied at construction; later changes to the input are not seen.
  ShownLine(const TextInputItem& input, const TextMeasurer& measurer)
      : text_(input.text.get_untracked()),
        password_(input.input_type.get_untracked() == InputType::Password),
        style_(input_style(input)),
        measurer_(measurer) {}

  [[nodiscard]] const std::string& text() const { return text_; }
  [[nodiscard]] float width() const {
    return password_ ? measurer_.line_width(style_, masked_text(text_))
                     : measurer_.line_width(style_, text_);
  }
  // Where the caret before byte `offset` stands.
  [[nodiscard]] float caret_x(std::size_t offset) const {
    if (password_) {
      return measurer_.caret_x(style_, masked_text(text_), masked_offset(text_, offset));
    }
    return measurer_.caret_x(style_, text_, offset);
  }
  [[nodiscard]] float line_height() const { return measurer_.line_height(style_); }
  // The byte offset of the text at the caret stop nearest to `x`, found on the line as
  // shown: a password's mask has one character for each of the text's.
  [[nodiscard]] std::size_t offset_at_x(float x) const {
    if (!password_) {
      return measurer_.offset_at_x(style_, text_, x);
    }
    // The masked byte offset becomes a character count, which is then walked that many code points
    // into the real text.
    const std::size_t characters =
        measurer_.offset_at_x(style_, masked_text(text_), x) / kPasswordMask.size();
    std::size_t at = 0;
    for (std::size_t i = 0; i < characters; ++i) {
      at = next_code_point(text_, at);
    }
    return at;
  }

 private:
  std::string text_;
  bool password_;
  TextStyle style_;
  const TextMeasurer& measurer_;
};

// Where the line starts: the alignment moves a short line inside the input; a line wider
// than the input starts at its left edge and scrolls.
float line_start(const TextInputItem& input, float line_width) {
  // Negative room means the line is wider than the input.
  const float room = input.width.get_untracked() - line_width;
  if (room < 0) {
    return 0;
  }
  switch (input.horizontal_alignment.get_untracked()) {
    case TextHorizontalAlignment::Left:
      break;
    case TextHorizontalAlignment::Centre:
      return room / 2;
    case TextHorizontalAlignment::Right:
      return room;
  }
  return 0;
}

}  // namespace

std::pair<float, float> caret_position(const TextInputItem& input, const TextMeasurer& measurer) {
  const ShownLine line(input, measurer);
  const std::size_t cursor = next_boundary(line.text(), input.cursor_position.get_untracked());
  const float line_height = line.line_height();
  // The vertical alignment sets y; x is the line's start plus the caret's offset in it, less the
  // scroll.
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
  return {line_start(input, line.width()) + line.caret_x(cursor) - input.scroll_x.get_untracked(),
          top};
}

std::size_t offset_at_x(const TextInputItem& input, const TextMeasurer& measurer, float x) {
  const ShownLine line(input, measurer);
  // Removes alignment and scroll, so `x` is measured from the line's own start.
  const float shift = line_start(input, line.width()) - input.scroll_x.get_untracked();
  return line.offset_at_x(x - shift);
}

void follow_caret(TextInputItem& input, const TextMeasurer& measurer) {
  if (!input.single_line.get_untracked()) {
    return;
  }
  const ShownLine line(input, measurer);
  const float width = input.width.get_untracked();
  // One pixel beyond the text for the caret at its end.
  const float overflow = line.width() + 1 - width;
  if (overflow <= 0) {
    input.scroll_x.set(0);
    return;
  }
  const float caret =
      line.caret_x(next_boundary(line.text(), input.cursor_position.get_untracked()));
  float scroll = input.scroll_x.get_untracked();
  scroll = std::min(scroll, caret);
  scroll = std::max(scroll, caret + 1 - width);
  input.scroll_x.set(std::clamp(scroll, 0.0F, overflow));
}

// Equal hashes are taken to mean the text has not changed since it was last reported.
std::size_t text_fingerprint(std::string_view text) { return std::hash<std::string_view>{}(text); }

void report_caret(TextInputItem& input, const TextMeasurer& measurer) {
  // Remembered so that adopt_written_text ignores this text until it changes.
  input.reported_text = text_fingerprint(input.text.get_untracked());
  follow_caret(input, measurer);
  if (input.cursor_position_changed.has_handler()) {
    // Coordinates are computed only when the signal has a handler.
    const auto [x, y] = caret_position(input, measurer);
    input.cursor_position_changed.call(x, y);
  }
}

// For text written from outside, re-snaps anchor and cursor to the new text and, given a measurer,
// reports the caret again.
void adopt_written_text(TextInputItem& input, const TextMeasurer* measurer) {
  const std::string& text = input.text.get_untracked();
  if (text_fingerprint(text) == input.reported_text) {
    return;
  }
  set_selection(input, input.anchor_position.get_untracked(),
                input.cursor_position.get_untracked());
  if (measurer != nullptr) {
    report_caret(input, *measurer);
  }
}

}  // namespace qm::ui
