#pragma once

#include <QAccessibleTextInterface>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "ui/model/component.h"

namespace qm::ui::detail {

// Item `index` of `component` when it is a text input that is no password: what assistive
// technology may read the text of.
[[nodiscard]] TextInputItem* readable_text_input(Component& component, std::uint32_t index);
// Item `index` of `component` is a password input.
[[nodiscard]] bool is_password_input(Component& component, std::uint32_t index);

// The caret of a readable text input in UTF-16 units, as Qt counts; a tracked read, so a
// watcher of the call learns when it moves. None for anything else.
[[nodiscard]] std::optional<int> tracked_caret(Component& component, std::uint32_t index);

// One edit of a text as a screen reader is told it: at `position` (UTF-16 units) `removed`
// gave way to `inserted`; one of them may be empty.
struct TextChange {
  int position = 0;
  QString removed;
  QString inserted;
};
// The one edit that turns `before` into `after`, between their common start and end (never
// splitting a surrogate pair); none when they are equal.
[[nodiscard]] std::optional<TextChange> text_change(const QString& before, const QString& after);

// The text side of an accessible text input: its text, caret and selection, read from the
// input item, and the selection and caret changes assistive technologies ask for, performed
// as the component's set-selection action. Qt counts in UTF-16 units, the model in UTF-8
// bytes. A password gives neither its text nor positions in it away.
class AccessibleTextInput final : public QAccessibleTextInterface {
 public:
  AccessibleTextInput(ComponentWeak component, std::uint32_t index)
      : component_(std::move(component)), index_(index) {}

  void selection(int selection_index, int* start, int* end) const override;
  int selectionCount() const override;
  void addSelection(int start, int end) override;
  void removeSelection(int selection_index) override;
  void setSelection(int selection_index, int start, int end) override;
  int cursorPosition() const override;
  void setCursorPosition(int position) override;
  QString text(int start, int end) const override;
  int characterCount() const override;
  // Neither is known without the window's layout of the text.
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override;

 private:
  // The input while it lives and is no password.
  [[nodiscard]] const TextInputItem* shown_input() const;
  [[nodiscard]] std::optional<std::string> shown_text() const;
  [[nodiscard]] std::optional<std::pair<int, int>> anchor_and_cursor() const;
  void select(int anchor, int cursor);

  ComponentWeak component_;
  std::uint32_t index_;
};

}  // namespace qm::ui::detail
