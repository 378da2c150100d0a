/*
 * Drives the workspace composer through the main window fixture. Each test sets window properties,
 * renders, then presses keys or invokes buttons, and checks what the send handler recorded and how
 * the composer looks. The constructor wires send_message to append to sent_, so every send the UI
 * makes lands there in order. A render between a property change and an input event lets the
 * bindings settle. Most tests start from type_into_composer, which writes the text, focuses the
 * composer and renders.
 */
#include "composer_controls.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "main_window_fixture.h"
#include "ui/input/input_dispatcher.h"
#include "ui/model/item_walk.h"
#include "workspace_screen.h"

namespace qm::client {
namespace {

// The composer of an online workspace with "general" selected; its text area is given
// room, so that the input can take the focus.
class ComposerTest : public testing::MainWindowFixture {
 protected:
  // The first render builds and binds the workspace before its cells are sized. The second render
  // applies the sizes set below, so the input has room to take the focus.
  ComposerTest() {
    window_->online().set(true);
    window_->channel_id().set("c1");
    window_->channel_name().set("general");
    window_->send_message().set_handler([this](std::string text) { sent_.push_back(text); });
    render();
    // The cell and the clip get kArea pixels of width and the clip gets 36 of height. The caret
    // test below measures the input against kArea.
    w().input_cell.width.set(kArea);
    w().input_clip.width.set(kArea);
    w().input_clip.height.set(36);
    render();
  }

  WorkspaceScreen& w() { return *window_->workspace(); }

  // The text is written before the focus request, so the composer starts with both the text and
  // the focus. The render lets the bindings carry them.
  void type_into_composer(const std::string& text) {
    window_->composer_text().set(text);
    w().composer.focus(w());
    render();
  }

  static constexpr float kArea = 600;
  std::vector<std::string> sent_;
};

// Plain Enter and Shift+Enter both send, so the same text is recorded twice.
TEST_F(ComposerTest, EnterSendsWhateverModifiersAreHeld) {
  type_into_composer("hello");
  ASSERT_TRUE(w().composer.has_focus());
  (void)input().key_pressed(ui::KeyEvent{"\n", {}});
  (void)input().key_pressed(ui::KeyEvent{"\n", {.shift = true}});
  render();
  EXPECT_EQ(sent_, (std::vector<std::string>{"hello", "hello"}));
  EXPECT_EQ(window_->composer_text().get(), "hello") << "only the core clears it";
}

// Each blocker breaks one send condition after typing: empty text, offline, busy or no channel.
// Both Enter and the send button's default action are then tried.
TEST_F(ComposerTest, NothingIsSentWhenTheComposerCannotSend) {
  const std::function<void()> blockers[] = {
      [this] { window_->composer_text().set(""); }, [this] { window_->online().set(false); },
      [this] { window_->busy().set(true); }, [this] { window_->channel_id().set(""); }};
  for (const auto& block : blockers) {
    type_into_composer("hello");
    block();
    render();
    (void)input().key_pressed(ui::KeyEvent{"\n", {}});
    w().send_button.perform_action(ui::ActionDefault{});
    // Online, busy and channel are restored before the next round, so each blocker acts alone. The
    // empty text is replaced by the next type_into_composer.
    window_->online().set(true);
    window_->busy().set(false);
    window_->channel_id().set("c1");
  }
  EXPECT_TRUE(sent_.empty());
}

// Whitespace-only text still counts as something to send, and the composer keeps it afterwards.
TEST_F(ComposerTest, SpacesAreSentOnAndStay) {
  type_into_composer("   ");
  (void)input().key_pressed(ui::KeyEvent{"\n", {}});
  render();
  EXPECT_EQ(sent_, std::vector<std::string>{"   "});
  EXPECT_EQ(window_->composer_text().get(), "   ");
}

// The focus is put on the send button directly and Space activates it. The send must be recorded
// and the focus must return to the composer.
TEST_F(ComposerTest, SendButtonSendsAndGivesTheFocusBack) {
  type_into_composer("hi");
  EXPECT_FALSE(w().send_button.dimmed.get());
  EXPECT_EQ(w().send_button.face.background.get(), ui::Brush(ui::Color::from_rgb(0x7855F6)));
  ui::request_focus(w(), ui::item_node(w(), &w().send_button.focus));
  render();
  EXPECT_EQ(input().key_pressed(ui::KeyEvent{" ", {}}), ui::EventResult::Accept);
  render();
  EXPECT_EQ(sent_, std::vector<std::string>{"hi"});
  EXPECT_TRUE(w().composer.has_focus());

  // With the text cleared, the button reports itself dimmed.
  window_->composer_text().set("");
  render();
  EXPECT_TRUE(w().send_button.dimmed.get()) << "nothing to send";
}

// The placeholder is unclipped while the text is empty and clipped once there is text. With no
// channel it shows another text and the input is disabled.
TEST_F(ComposerTest, PlaceholderNamesTheChannelUntilTyping) {
  EXPECT_EQ(w().placeholder.text.get(), "Написать в #general");
  EXPECT_FALSE(w().placeholder_wrapper.clip.get());
  type_into_composer("x");
  EXPECT_TRUE(w().placeholder_wrapper.clip.get());
  window_->channel_id().set("");
  render();
  EXPECT_EQ(w().placeholder.text.get(), "Выбери канал, чтобы начать разговор");
  EXPECT_FALSE(w().composer.input.enabled.get());
}

// A click toggles emoji_picker_open. Going offline leaves it open but changes the button's
// background and lowers its opacity to 0.48.
TEST_F(ComposerTest, EmojiButtonTogglesThePickerAndShowsIt) {
  EXPECT_EQ(w().emoji_button.face.background.get(), ui::Brush(ui::kTransparent));
  w().emoji_button.clicked.call();
  render();
  EXPECT_TRUE(w().emoji_picker_open.get());
  EXPECT_EQ(w().emoji_button.face.background.get(), ui::Brush(ui::Color::from_rgb(0x3B2E5B)));
  window_->online().set(false);
  render();
  EXPECT_TRUE(w().emoji_picker_open.get()) << "disabling keeps the picker open";
  EXPECT_EQ(w().emoji_button.face.background.get(), ui::Brush(ui::Color::from_rgb(0x252131)));
  EXPECT_FLOAT_EQ(w().emoji_button.root.opacity.get(), 0.48F);
  window_->online().set(true);
  render();
  w().emoji_button.clicked.call();
  render();
  EXPECT_FALSE(w().emoji_picker_open.get());
}

// With 300 characters the input is wider than kArea, so End moves the whole input left (negative
// x) instead of scrolling the text inside it.
TEST_F(ComposerTest, TheCaretStaysInViewAndACoreClearScrollsBack) {
  type_into_composer(std::string(300, 'w'));
  const auto press = [this](std::string_view key) {
    (void)input().key_pressed(ui::KeyEvent{std::string(key), {}});
    render();
  };
  press(ui::key::kEnd);
  const float x = w().composer.input.x.get();
  EXPECT_LT(x, 0);
  EXPECT_GE(w().composer.input.width.get(), kArea);
  // The caret ends 2 px inside the right edge; back to the start, then the end again.
  EXPECT_NEAR(x + w().composer.input.width.get() - 1, kArea - 2, 1);
  press(ui::key::kHome);
  EXPECT_EQ(w().composer.input.x.get(), 0);
  press(ui::key::kEnd);
  // Returning to End must land on exactly the x of the first time.
  EXPECT_EQ(w().composer.input.x.get(), x);
  EXPECT_EQ(w().composer.input.scroll_x.get(), 0) << "the input never scrolls its own line";

  // The core's clear after a send is a write from outside: the caret lands on 0 and the
  // input scrolls back with it.
  window_->composer_text().set("");
  render();
  EXPECT_EQ(w().composer.input.x.get(), 0);
}

}  // namespace
}  // namespace qm::client
