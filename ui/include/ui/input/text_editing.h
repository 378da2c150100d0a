#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "ui/model/items.h"

namespace qm::ui {

class Clipboard;
class TextMeasurer;

// Editing of a text input item. Positions are byte offsets into its UTF-8 text and always
// stand on character boundaries. Every change of the text by the user raises `edited`;
// single-line inputs turn line breaks of inserted text into spaces.

// The first character boundary at or after `offset`; negative offsets count as 0, offsets
// past the end as the end.
[[nodiscard]] std::size_t next_boundary(std::string_view text, long long offset);

// What a password input shows for `text`: one mask character per character.
[[nodiscard]] std::string masked_text(std::string_view text);
// The byte offset in `masked_text(text)` of the place at byte `offset` of `text`.
[[nodiscard]] std::size_t masked_offset(std::string_view text, std::size_t offset);

// Anchor and cursor together; the text between them is selected.
void set_selection(TextInputItem& input, long long anchor, long long cursor);
void select_all(TextInputItem& input);
[[nodiscard]] std::string selected_text(const TextInputItem& input);

// Replaces the selection (or inserts at the cursor) with `text`; nothing for a read-only
// input.
void insert_text(TextInputItem& input, std::string_view text);
// Steps back through the user's edits and forward again; each answers whether it changed
// the text. A password input keeps no history, and a text written from outside since the
// last edit starts it afresh.
bool undo(TextInputItem& input);
bool redo(TextInputItem& input);

// Neither gives the text of a password input away: both do nothing there.
void copy_selection(const TextInputItem& input, Clipboard& clipboard);
void cut_selection(TextInputItem& input, Clipboard& clipboard);
void paste(TextInputItem& input, Clipboard& clipboard);

// The input's built-in keys: typing, Backspace, Delete, the arrows, Home and End (with
// Shift extending the selection), Ctrl+Left/Right by words, Return (raises `accepted`),
// the standard clipboard shortcuts, and Ctrl+Z to undo, Ctrl+Y or Ctrl+Shift+Z to redo (by
// the letter of either layout). The caret moves and deletes by the measurer's caret stops
// (by code points without one). Answers whether the key was used.
EventResult handle_text_input_key(TextInputItem& input, const KeyEvent& event, Clipboard* clipboard,
                                  const TextMeasurer* measurer = nullptr);

// The caret's place in the input's coordinates (its left edge, the line's top) on a
// single-line input, after the line's scroll.
[[nodiscard]] std::pair<float, float> caret_position(const TextInputItem& input,
                                                     const TextMeasurer& measurer);

// The caret stop nearest to `x` (in the input's coordinates) on a single-line input, found
// on one layout of the line.
[[nodiscard]] std::size_t offset_at_x(const TextInputItem& input, const TextMeasurer& measurer,
                                      float x);

// Sets `scroll_x` of a single-line input so that the caret is in view: 0 while the line
// fits, else the least scroll that shows the caret, never past the line's end.
void follow_caret(TextInputItem& input, const TextMeasurer& measurer);

// Tells texts apart without keeping them.
[[nodiscard]] std::size_t text_fingerprint(std::string_view text);

// After the caret moved or the text changed: `follow_caret`, then `cursor_position_changed`
// with the caret's place, so the host can scroll with it.
void report_caret(TextInputItem& input, const TextMeasurer& measurer);
// After a text written from outside (a link, a program's write): caret and anchor back onto
// the text, then reported as after the user's own edit. Nothing when the text is the one
// last reported.
void adopt_written_text(TextInputItem& input, const TextMeasurer* measurer);

}  // namespace qm::ui
