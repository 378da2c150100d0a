#include "a11y/accessible_text.h"

#include <algorithm>
#include <utility>

#include "text/fonts.h"
#include "ui/input/text_editing.h"

namespace qm::ui::detail {

const TextInputItem* AccessibleTextInput::shown_input() const {
  const ComponentRc c = component_.lock();
  if (!c) {
    return nullptr;
  }
  const ItemPtr item = c->item_at(index_);
  auto* const* input = std::get_if<TextInputItem*>(&item);
  if (input == nullptr || (*input)->input_type.get_untracked() == InputType::Password) {
    return nullptr;
  }
  return *input;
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
  return std::pair{position(input->anchor_position.get_untracked()),
                   position(input->cursor_position.get_untracked())};
}

void AccessibleTextInput::select(int anchor, int cursor) {
  const std::optional<std::string> text = shown_text();
  if (!text) {
    return;
  }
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
  return to_qstring(*text).mid(std::max(start, 0), end - std::max(start, 0));
}

int AccessibleTextInput::characterCount() const {
  const std::optional<std::string> text = shown_text();
  return text ? static_cast<int>(utf16_offset(*text, text->size())) : 0;
}

QString AccessibleTextInput::attributes(int offset, int* start, int* end) const {
  *start = offset;
  *end = offset;
  return {};
}

}  // namespace qm::ui::detail
