/*
 * Builds a single-line text input widget on a TextInputItem. text_field_key turns Ctrl and Insert
 * chords into paste, copy, select-all and cut against an optional clipboard. init installs that
 * handler on the item, along with palette-bound colours and a ChangeTracker on the host's event
 * step queue that hands text changes to adopt_written_text. replace_text and select_range change
 * the text and the selection, and size_limits measures the text through a TextMeasurer. a11y_text
 * and perform_action answer assistive technologies, routing set-value and set-selection requests
 * back into replace_text and select_range.
 */
#include "ui/widgets/text_field.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "ui/fatal.h"
#include "ui/input/input_dispatcher.h"
#include "ui/input/text_editing.h"
#include "ui/layout/text_limits.h"
#include "ui/model/component.h"
#include "ui/model/item_walk.h"

namespace qm::ui {
namespace {

using Letters = std::array<std::string_view, 4>;

// Latin in both cases, then the Russian letter on the same physical key in both cases:
// upper case arrives with Caps Lock (or Shift, for paste).
constexpr Letters kPaste{"v", "V", "м", "М"};
constexpr Letters kCopy{"c", "C", "с", "С"};
constexpr Letters kSelectAll{"a", "A", "ф", "Ф"};
constexpr Letters kCut{"x", "X", "ч", "Ч"};

// Only an event text exactly equal to one of the four spellings counts as a match.
bool in(const Letters& letters, std::string_view text) {
  return std::find(letters.begin(), letters.end(), text) != letters.end();
}

// The selection's colours; the text colour is the palette's foreground.
constexpr ThemeColor kSelectionBackground{Color::from_rgb(0x0078D4), Color::from_rgb(0x0078D4)};
constexpr ThemeColor kSelectionForeground{Color::from_rgb(0xFFFFFF), Color::from_rgb(0xFFFFFF)};
constexpr ThemeColor kPlaceholder{Color::from_argb(0xC9FFFFFF), Color::from_argb(0x9E000000)};

}  // namespace

// Returns Accept for every shortcut it recognises, even when clipboard is null, so the key is
// consumed with no effect; anything else returns Reject. For example, Ctrl+Shift+V on a writable
// field pastes, while Ctrl+Shift+C, Ctrl+Alt+V and Ctrl+X on a read-only field are all rejected.
EventResult text_field_key(TextInputItem& input, const KeyEvent& event, Clipboard* clipboard) {
  const KeyboardModifiers& m = event.modifiers;
  const std::string_view k = event.text;
  const bool writable = !input.read_only.get_untracked();
  // Alt must be up, so every Ctrl+Alt chord falls through to the final Reject.
  if (m.control && !m.alt) {
    // Paste is tested before the Shift check, so Ctrl+Shift with a paste letter also pastes; on a
    // read-only field the chord goes on to the other tests and ends in Reject.
    if (in(kPaste, k) && writable) {
      if (clipboard != nullptr) {
        paste(input, *clipboard);
      }
      return EventResult::Accept;
    }
    // Copy, select-all and cut need Shift to be up.
    if (!m.shift) {
      // Copy also answers Ctrl+Insert and does not check writable, so it works on a read-only
      // field.
      if (in(kCopy, k) || k == key::kInsert) {
        if (clipboard != nullptr) {
          copy_selection(input, *clipboard);
        }
        return EventResult::Accept;
      }
      if (in(kSelectAll, k)) {
        select_all(input);
        return EventResult::Accept;
      }
      if (in(kCut, k) && writable) {
        if (clipboard != nullptr) {
          cut_selection(input, *clipboard);
        }
        return EventResult::Accept;
      }
    }
    return EventResult::Reject;
  }
  // Shift+Insert pastes only with Ctrl and Alt up and the field writable.
  if (m.shift && !m.control && !m.alt && k == key::kInsert && writable) {
    if (clipboard != nullptr) {
      paste(input, *clipboard);
    }
    return EventResult::Accept;
  }
  return EventResult::Reject;
}

// Sets the single-line, enabled and writable defaults, installs the key handler, binds the colours
// and creates the text tracker. The lambdas capture this and a reference to the host's palette, so
// the field and the host context must outlive the item's handler and bindings.
void TextField::init(Component& host) {
  input.single_line.set(true);
  input.enabled.set(true);
  input.read_only.set(false);
  // The clipboard pointer is read once here; if it is null, the shortcuts still consume their keys
  // but do nothing.
  Clipboard* clipboard = host.context().clipboard;
  input.key_pressed.set_handler(
      [this, clipboard](const KeyEvent& e) { return text_field_key(input, e, clipboard); });
  WidgetPalette& palette = host.context().palette;
  input.color.set_binding([&palette] { return palette.foreground.get(); });
  // Each colour is picked by the palette's dark flag, read with get() inside the binding.
  input.selection_background_color.set_binding(
      [&palette] { return Brush(kSelectionBackground.pick(palette.dark.get())); });
  input.selection_foreground_color.set_binding(
      [&palette] { return Brush(kSelectionForeground.pick(palette.dark.get())); });
  input.placeholder_color.set_binding(
      [&palette] { return Brush(kPlaceholder.pick(palette.dark.get())); });
  // The tracker below is built on this queue, so a context without one is reported through fatal
  // first.
  if (host.context().step_queue == nullptr) {
    fatal("text field without an event step queue");
  }
  // Seeded with the fingerprint of the current text before the tracker starts.
  input.reported_text = text_fingerprint(input.text.get_untracked());
  const TextMeasurer* measurer = host.context().measurer;
  // The tracker is owned by the field. It fingerprints the text through get() and, on a change,
  // calls adopt_written_text with the measurer captured here; the fingerprint value it passes is
  // ignored.
  text_tracker_ = std::make_unique<ChangeTracker<std::size_t>>(
      *host.context().step_queue, [this] { return text_fingerprint(input.text.get()); },
      [this, measurer](const std::size_t&) { adopt_written_text(input, measurer); });
}

void TextField::select_range(int anchor, int cursor) { set_selection(input, anchor, cursor); }

// The text is set first so that the selection is re-applied against the new length, and edited
// fires only after both are settled.
void TextField::replace_text(std::string text) {
  input.text.set(std::move(text));
  // Positions past the new end come back to it.
  set_selection(input, input.anchor_position.get_untracked(),
                input.cursor_position.get_untracked());
  input.edited.call();
}

void TextField::focus(Component& host) { request_focus(host, item_node(host, &input)); }

float TextField::preferred_width(const TextMeasurer& measurer) const {
  const TextStyle style{.font_family = input.font_family.get(),
                        .font_size = input.font_size.get(),
                        .font_weight = input.font_weight.get()};
  // A password takes the room of its mask.
  if (input.input_type.get() == InputType::Password) {
    return measurer.line_width(style, masked_text(input.text.get()));
  }
  return measurer.line_width(style, input.text.get());
}

// Horizontal sets only preferred, the text width rounded up, so 87.3 becomes 88. Vertical sets min
// and preferred to one line height rounded up, so 17.2 becomes 18, and stretch 0 keeps the field
// from growing taller.
SizeLimits TextField::size_limits(Orientation orientation, const TextMeasurer& measurer) const {
  if (orientation == Orientation::Horizontal) {
    return SizeLimits{.preferred = std::ceil(preferred_width(measurer))};
  }
  const TextStyle style{.font_family = input.font_family.get(),
                        .font_size = input.font_size.get(),
                        .font_weight = input.font_weight.get()};
  const float line = std::ceil(measurer.line_height(style));
  return SizeLimits{.min = line, .preferred = line, .stretch = 0};
}

std::optional<std::string> TextField::a11y_text(A11yTextKind kind) const {
  // Boolean kinds are answered as the strings true and false.
  auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
  switch (kind) {
    case A11yTextKind::Value:
      // A password is not read out.
      if (input.input_type.get() == InputType::Password) {
        return std::nullopt;
      }
      return input.text.get();
    case A11yTextKind::ReadOnly:
      return flag(input.read_only.get());
    case A11yTextKind::Enabled:
      return flag(input.enabled.get());
    // The placeholder serves as the label; an empty placeholder gives no label.
    case A11yTextKind::Label:
      if (std::string placeholder = input.placeholder_text.get(); !placeholder.empty()) {
        return placeholder;
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// A set-value request is dropped silently on a disabled or read-only field, and any other action
// kind is ignored.
void TextField::perform_action(const ItemAction& action) {
  if (const auto* set = std::get_if<ActionSetValue>(&action)) {
    if (input.enabled.get_untracked() && !input.read_only.get_untracked()) {
      replace_text(set->value);
    }
  } else if (const auto* selection = std::get_if<ActionSetSelection>(&action)) {
    // Offsets past any text clamp to its end.
    constexpr std::uint32_t kMax = std::numeric_limits<int>::max();
    select_range(static_cast<int>(std::min(selection->start, kMax)),
                 static_cast<int>(std::min(selection->end, kMax)));
  }
}

}  // namespace qm::ui
