/*
 * Builds the workspace's composer: a framed single-line input with a placeholder, an emoji button
 * and a send button. The frame's border animates with the input's focus on the shared ticker, and
 * the input's width and x are managed by hand to keep the caret in view. Accepting the input sends
 * through send_text, the send button through send_current_text, and picking an emoji appends it
 * and closes the picker. init_composer_controls needs a text measurer and a ticker in the context,
 * or it stops with a fatal error.
 */
#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "client/ui/widgets/icon_labels.h"
#include "client/ui/widgets/motion.h"
#include "client/ui/widgets/text_input_style.h"
#include "client/ui/widgets/theme.h"
#include "client/ui/workspace/workspace_screen.h"
#include "ui/anim/animated.h"
#include "ui/fatal.h"
#include "ui/input/input_dispatcher.h"
#include "ui/model/item_walk.h"

namespace qm::client {
namespace {

constexpr float kInputHeight = 36;
// The caret is kept this far inside the right edge.
constexpr float kCaretRoom = 2;

// The rounded box around the buttons and the input, lit while the input has the keyboard.
struct ComposerFrameStyle {
  ui::Color fill = theme::conversation::kComposerFill;
  ui::Color border = theme::conversation::kComposerBorder;
  ui::Color focused_border = theme::conversation::kComposerFocusBorder;
  float border_width = theme::kBorderWidth;
  float border_radius = 15;
};
constexpr ComposerFrameStyle kFrameStyle{};

// The border fades like the buttons' colours, so the focus ring follows the motion setting.
void init_frame(WorkspaceScreen& w, UiState& ui, ui::Ticker& ticker) {
  ui::RectangleItem& frame = w.composer_frame;
  frame.background.set(kFrameStyle.fill);
  frame.border_width.set(kFrameStyle.border_width);
  frame.border_radius.set(kFrameStyle.border_radius);
  ui::set_animated_binding(
      frame.border_color, ticker,
      [&w] {
        return ui::Brush(w.composer.has_focus() ? kFrameStyle.focused_border : kFrameStyle.border);
      },
      [&ui] { return icon_button_transition(ui); });
}

void init_input(WorkspaceScreen& w, const std::function<bool()>& enabled,
                const ui::TextMeasurer& measurer) {
  ui::TextInputItem& input = w.composer.input;
  style_text_input(input, theme::text_size::kMessage);
  input.single_line.set(true);
  input.height.set(kInputHeight);
  input.enabled.set_binding(enabled);
  // One pixel wider than its line, so the input never scrolls the line itself: the caret
  // rule below is the only scroll.
  const auto area = [&w] { return w.input_cell.width.get(); };
  // With short text, width equals the cell and x is 0. With long text, width is the text's width
  // plus 1, wider than the cell, and x starts centred (negative) until the caret rule moves it.
  input.width.set_binding(
      [&w, &measurer, area] { return std::max(area(), w.composer.preferred_width(measurer) + 1); });
  input.x.set_binding([&w, area] { return (area() - w.composer.input.width.get()) / 2; });
  // Keeps the caret between 0 and visible - 2 within the cell. E.g. with a 600 cell, x 0 and the
  // caret at 700: 700 > 598, so x becomes 600 - 700 - 2 = -102 and the caret lands at 598. A caret
  // left of the cell snaps to the left edge.
  input.cursor_position_changed.set_handler([&w, area](float cursor_x, float) {
    ui::TextInputItem& field = w.composer.input;
    const float x = field.x.get_untracked();
    const float visible = area();
    if (x + cursor_x < 0) {
      field.x.set(-cursor_x);
    } else if (x + cursor_x > visible - kCaretRoom) {
      field.x.set(visible - cursor_x - kCaretRoom);
    }
  });
  // Reads untracked because this runs on an event. Blank text or a disabled composer sends
  // nothing.
  input.accepted.set_handler([&w, enabled] {
    const std::string text = w.composer.input.text.get_untracked();
    if (enabled() && !text.empty()) {
      w.send_text.call(text);
    }
  });
}

void init_placeholder(WorkspaceScreen& w, const std::function<bool()>& text_empty) {
  w.placeholder_wrapper.clip.set_binding([text_empty] { return !text_empty(); });
  ui::TextItem& placeholder = w.placeholder;
  placeholder.text.set_binding([&w] { return w.placeholder_text.get(); });
  placeholder.font_size.set(theme::text_size::kBody);
  placeholder.color.set(theme::conversation::kComposerPlaceholder);
  placeholder.overflow.set(ui::TextOverflow::Elide);
  placeholder.vertical_alignment.set(ui::TextVerticalAlignment::Centre);
  // Shares the input's cell width and its 36 height, so the placeholder lies exactly over the
  // input line.
  placeholder.width.set_binding([&w] { return w.input_cell.width.get(); });
  placeholder.height.set(kInputHeight);
}

}  // namespace

void WorkspaceScreen::init_composer_controls() {
  WorkspaceScreen& w = *this;
  const ui::TextMeasurer* measurer = w.context().measurer;
  ui::Ticker* ticker = w.context().ticker;
  // Checked before init_frame and init_input dereference both.
  if (measurer == nullptr || ticker == nullptr) {
    ui::fatal("the composer needs a text measurer and an animation clock");
  }
  UiState& ui = w.states().ui;
  // Shared by the input, the placeholder and the emoji button, so all of them follow
  // composer_enabled and composer_text_empty from one place.
  const std::function<bool()> enabled = [&w] { return w.composer_enabled.get(); };
  const std::function<bool()> text_empty = [&w] { return w.composer_text_empty.get(); };

  init_frame(w, ui, *ticker);
  init_input(w, enabled, *measurer);
  init_placeholder(w, text_empty);

  // The emoji button is 34 square and the send button 36. Send dims on send_enabled rather than
  // composer_enabled, so it can dim while the input stays usable.
  w.emoji_button.init(w, ui, {34, 34}, kEmojiButtonStyle);
  w.emoji_button.dimmed.set_binding([enabled] { return !enabled(); });
  w.emoji_button.active.set_binding([&w] { return w.emoji_picker_open.get(); });
  w.emoji_button.accessible_label.set(std::string(icon_label("smile")));
  w.emoji_button.clicked.set_handler([&w] { w.toggle_emoji_picker.call(); });

  w.send_button.init(w, ui, {36, 36}, kSendButtonStyle);
  w.send_button.dimmed.set_binding([&w] { return !w.send_enabled.get(); });
  w.send_button.accessible_label.set(std::string(icon_label("send")));
  w.send_button.clicked.set_handler([&w] { w.send_current_text.call(); });
}

// Appends, then refocuses the input so it holds the keyboard again after the picker's click, and
// only then closes the picker.
void WorkspaceScreen::pick_emoji(const std::string& emoji) {
  // At the end, wherever the caret stands.
  composer.replace_text(composer.input.text.get_untracked() + emoji);
  composer.focus(*this);
  emoji_picker_open.set(false);
}

}  // namespace qm::client
