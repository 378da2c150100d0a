/*
 * Reads a model text input for accessibility and serves Qt's text interface for it. Positions are
 * byte offsets in the model's UTF-8 text but UTF-16 offsets on Qt's side. Reads snap a byte
 * position with `next_boundary` and convert it with `utf16_offset`; writes convert back with
 * `byte_offset` and go through the selection action. Password inputs are hidden:
 * `readable_text_input` rejects them, so the text interface then reports no text, caret or
 * selection.
 */
#include "a11y/accessible_text.h"

#include <algorithm>
#include <utility>

#include "text/fonts.h"
#include "ui/input/text_editing.h"

namespace qm::ui::detail {

namespace {

// Null unless the item at `index` is a text input.
TextInputItem* text_input(Component& component, std::uint32_t index) {
  const ItemPtr item = component.item_at(index);
  auto* const* input = std::get_if<TextInputItem*>(&item);
  return input != nullptr ? *input : nullptr;
}

}  // namespace

TextInputItem* readable_text_input(Component& component, std::uint32_t index) {
  TextInputItem* input = text_input(component, index);
  return input != nullptr && input->input_type.get() != InputType::Password ? input : nullptr;
}

bool is_password_input(Component& component, std::uint32_t index) {
  const TextInputItem* input = text_input(component, index);
  return input != nullptr && input->input_type.get() == InputType::Password;
}

std::optional<int> tracked_caret(Component& component, std::uint32_t index) {
  const TextInputItem* input = readable_text_input(component, index);
  if (input == nullptr) {
    return std::nullopt;
  }
  const std::string& text = input->text.get();
  // Read with `get` rather than `get_untracked`, so a caret move reaches the watcher around
  // `report`.
  return static_cast<int>(utf16_offset(text, next_boundary(text, input->cursor_position.get())));
}

// Trims the common prefix and suffix, leaving the change as the single span between them. For
// example, "abc" to "axc" gives start 1, end 1, removed "b", inserted "x".
std::optional<TextChange> text_change(const QString& before, const QString& after) {
  const qsizetype shorter = std::min(before.size(), after.size());
  qsizetype start = 0;
  while (start < shorter && before[start] == after[start]) {
    ++start;
  }
  // Equal strings give no change.
  if (start == before.size() && start == after.size()) {
    return std::nullopt;
  }
  // A prefix ending just after a high surrogate would split a pair, so it is backed off by one
  // unit.
  if (start > 0 && before[start - 1].isHighSurrogate()) {
    --start;
  }
  qsizetype end = 0;
  // The suffix may not overlap the prefix within the shorter string. For example, "aa" to "aaa"
  // gives start 2 and end 0, inserting one "a" at 2.
  while (end < shorter - start &&
         before[before.size() - 1 - end] == after[after.size() - 1 - end]) {
    ++end;
  }
  // A suffix that begins on a low surrogate is shortened by one, so the pair stays whole in the
  // changed span.
  if (end > 0 && after[after.size() - end].isLowSurrogate()) {
    --end;
  }
  return TextChange{static_cast<int>(start), before.mid(start, before.size() - start - end),
                    after.mid(start, after.size() - start - end)};
}

// Null when the component is gone, or the item is a password or not a text input; the queries
// below treat that as empty.
const TextInputItem* AccessibleTextInput::shown_input() const {
  const ComponentRc c = component_.lock();
  return c ? readable_text_input(*c, index_) : nullptr;
}

std::optional<std::string> AccessibleTextInput::shown_text() const {
  const TextInputItem* input = shown_input();
  return input != nullptr ? std::optional(input->text.get_untracked()) : std::nullopt;
}

std::optional<std::pair<int, int>> AccessibleTextInput::anchor_and_cursor() const {
  const TextInputItem* input = shown_input();
  if (input == nullptr) {
    return std::nullopt;
  }
  const std::string& text = input->text.get_untracked();
  auto position = [&](int byte) {
    return static_cast<int>(utf16_offset(text, next_boundary(text, byte)));
  };
  // Anchor first, then cursor, both in UTF-16 units.
  return std::pair{position(input->anchor_position.get_untracked()),
                   position(input->cursor_position.get_untracked())};
}

void AccessibleTextInput::select(int anchor, int cursor) {
  const std::optional<std::string> text = shown_text();
  if (!text) {
    return;
  }
  // Negative positions clamp to 0 before conversion to bytes.
  auto bytes = [&](int position) {
    return static_cast<std::uint32_t>(byte_offset(*text, std::max(position, 0)));
  };
  const ComponentRc c = component_.lock();
  c->perform_item_action(index_, ActionSetSelection{bytes(anchor), bytes(cursor)});
}

void AccessibleTextInput::selection(int selection_index, int* start, int* end) const {
  *start = 0;
  *end = 0;
  const auto positions = anchor_and_cursor();
  // Only selection 0 exists, and only while anchor and cursor differ. Start and end are ordered
  // whatever the selection's direction; otherwise both stay 0.
  if (selection_index == 0 && positions && positions->first != positions->second) {
    *start = std::min(positions->first, positions->second);
    *end = std::max(positions->first, positions->second);
  }
}

int AccessibleTextInput::selectionCount() const {
  const auto positions = anchor_and_cursor();
  return positions && positions->first != positions->second ? 1 : 0;
}

void AccessibleTextInput::addSelection(int start, int end) { select(start, end); }

void AccessibleTextInput::removeSelection(int selection_index) {
  const auto positions = anchor_and_cursor();
  if (selection_index == 0 && positions) {
    // Collapses the selection onto the cursor, so the caret stays where it was.
    select(positions->second, positions->second);
  }
}

void AccessibleTextInput::setSelection(int selection_index, int start, int end) {
  if (selection_index == 0) {
    select(start, end);
  }
}

int AccessibleTextInput::cursorPosition() const {
  const auto positions = anchor_and_cursor();
  return positions ? positions->second : 0;
}

void AccessibleTextInput::setCursorPosition(int position) { select(position, position); }

QString AccessibleTextInput::text(int start, int end) const {
  const std::optional<std::string> text = shown_text();
  if (!text || end <= start) {
    return {};
  }
  // Offsets are UTF-16 units; start clamps to 0, and `mid` clips the end to the text's length.
  return to_qstring(*text).mid(std::max(start, 0), end - std::max(start, 0));
}

int AccessibleTextInput::characterCount() const {
  const std::optional<std::string> text = shown_text();
  // The UTF-16 length of the whole text.
  return text ? static_cast<int>(utf16_offset(*text, text->size())) : 0;
}

// No text attributes: the reported range is empty at `offset`.
QString AccessibleTextInput::attributes(int offset, int* start, int* end) const {
  *start = offset;
  *end = offset;
  return {};
}

}  // namespace qm::ui::detail
