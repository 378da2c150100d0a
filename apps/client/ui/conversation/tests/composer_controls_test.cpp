/*
 * Drives the workspace's composer and its frame through MainWindowFixture. Keys go through the
 * input dispatcher, sends are recorded by the channel's send_message handler, and state is set
 * through the window's channel, connection and settings properties. ComposerTest starts online in
 * channel general and sizes the input so it can hold focus. ComposerFrameTest leaves layout to the
 * window and checks the frame's pixels and border colour, including its timed fade. The tests show
 * that a send never clears the text itself, that any blocking state sends nothing, and that the
 * caret keeps itself in view by moving the input.
 */
#include "client/ui/conversation/composer_controls.h"

#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "client/ui/testing/main_window_fixture.h"
#include "client/ui/workspace/workspace_screen.h"
#include "ui/input/input_dispatcher.h"
#include "ui/model/item_walk.h"

namespace qm::client {
namespace {

// The composer of an online workspace with "general" selected; its text area is given
// room, so that the input can take the focus.
class ComposerTest : public testing::MainWindowFixture {
 protected:
  // The first render builds the workspace so its members exist to be sized; the second lays them
  // out with the new width and clip.
  ComposerTest() {
    window_->connection().online.set(true);
    window_->channel().channel_id.set("c1");
    window_->channel().channel_name.set("general");
    // Records each sent text in order without touching composer_text, so tests can see that
    // clearing is left to the caller.
    window_->channel().send_message.set_handler(
        [this](std::string text) { sent_.push_back(text); });
    render();
    w().input_cell.width.set(kArea);
    w().input_clip.width.set(kArea);
    w().input_clip.height.set(36);
    render();
  }

  WorkspaceScreen& w() { return *window_->workspace(); }

  // Writes the text through the channel model, as an outside write, then focuses the composer; the
  // render applies both before any key is pressed.
  void type_into_composer(const std::string& text) {
    window_->channel().composer_text.set(text);
    w().composer.focus(w());
    render();
  }

  // Width given to both the input cell and its clip; the caret checks measure the input's position
  // against it.
  static constexpr float kArea = 600;
  std::vector<std::string> sent_;
};

TEST_F(ComposerTest, EnterSendsWhateverModifiersAreHeld) {
  type_into_composer("hello");
  ASSERT_TRUE(w().composer.has_focus());
  (void)input().key_pressed(ui::KeyEvent{"\n", {}});
  (void)input().key_pressed(ui::KeyEvent{"\n", {.shift = true}});
  render();
  // Plain Enter and Shift+Enter both sent the same text, so two entries are recorded.
  EXPECT_EQ(sent_, (std::vector<std::string>{"hello", "hello"}));
  EXPECT_EQ(window_->channel().composer_text.get(), "hello") << "only the core clears it";
}

TEST_F(ComposerTest, NothingIsSentWhenTheComposerCannotSend) {
  // Each blocker alone must stop a send: empty text, offline, busy, or no channel.
  const std::function<void()> blockers[] = {[this] { window_->channel().composer_text.set(""); },
                                            [this] { window_->connection().online.set(false); },
                                            [this] { window_->connection().busy.set(true); },
                                            [this] { window_->channel().channel_id.set(""); }};
  // Each pass tries both Enter and the send button, then restores online, not busy and channel c1,
  // so the next blocker starts from a sendable state; type_into_composer restores the text.
  for (const auto& block : blockers) {
    type_into_composer("hello");
    block();
    render();
    (void)input().key_pressed(ui::KeyEvent{"\n", {}});
    w().send_button.perform_action(ui::ActionDefault{});
    window_->connection().online.set(true);
    window_->connection().busy.set(false);
    window_->channel().channel_id.set("c1");
  }
  EXPECT_TRUE(sent_.empty());
}

TEST_F(ComposerTest, SpacesAreSentOnAndStay) {
  type_into_composer("   ");
  (void)input().key_pressed(ui::KeyEvent{"\n", {}});
  render();
  // Whitespace-only text is sent as it is, without trimming, and the composer keeps it.
  EXPECT_EQ(sent_, std::vector<std::string>{"   "});
  EXPECT_EQ(window_->channel().composer_text.get(), "   ");
}

TEST_F(ComposerTest, SendButtonSendsAndGivesTheFocusBack) {
  type_into_composer("hi");
  EXPECT_FALSE(w().send_button.dimmed.get());
  // With text present and sending possible, the button is undimmed and shows its active
  // background.
  EXPECT_EQ(w().send_button.face.background.get(), ui::Brush(ui::Color::from_rgb(0x7855F6)));
  // Focus moves to the send button; a Space press there is accepted, sends, and returns focus to
  // the composer.
  ui::request_focus(w(), ui::item_node(w(), &w().send_button.focus));
  render();
  EXPECT_EQ(input().key_pressed(ui::KeyEvent{" ", {}}), ui::EventResult::Accept);
  render();
  EXPECT_EQ(sent_, std::vector<std::string>{"hi"});
  EXPECT_TRUE(w().composer.has_focus());

  window_->channel().composer_text.set("");
  render();
  EXPECT_TRUE(w().send_button.dimmed.get()) << "nothing to send";
}

TEST_F(ComposerTest, PlaceholderNamesTheChannelUntilTyping) {
  EXPECT_EQ(w().placeholder.text.get(), "Написать в #general");
  // The placeholder wrapper clips only once there is text, which hides the placeholder.
  EXPECT_FALSE(w().placeholder_wrapper.clip.get());
  type_into_composer("x");
  EXPECT_TRUE(w().placeholder_wrapper.clip.get());
  window_->channel().channel_id.set("");
  render();
  // Without a channel the placeholder changes wording and the input is disabled.
  EXPECT_EQ(w().placeholder.text.get(), "Выбери канал, чтобы начать разговор");
  EXPECT_FALSE(w().composer.input.enabled.get());
}

TEST_F(ComposerTest, EmojiButtonTogglesThePickerAndShowsIt) {
  EXPECT_EQ(w().emoji_button.face.background.get(), ui::Brush(ui::kTransparent));
  // The click handler is called directly, so the toggle is tested without pointer input.
  w().emoji_button.clicked.call();
  render();
  EXPECT_TRUE(w().emoji_picker_open.get());
  EXPECT_EQ(w().emoji_button.face.background.get(), ui::Brush(ui::Color::from_rgb(0x3B2E5B)));
  window_->connection().online.set(false);
  render();
  EXPECT_TRUE(w().emoji_picker_open.get()) << "disabling keeps the picker open";
  EXPECT_EQ(w().emoji_button.face.background.get(), ui::Brush(ui::Color::from_rgb(0x252131)));
  // Going offline dims the button to 0.48 opacity and changes its background, while the picker
  // stays open.
  EXPECT_FLOAT_EQ(w().emoji_button.root.opacity.get(), 0.48F);
  window_->connection().online.set(true);
  render();
  w().emoji_button.clicked.call();
  render();
  EXPECT_FALSE(w().emoji_picker_open.get());
}

TEST_F(ComposerTest, TheCaretStaysInViewAndACoreClearScrollsBack) {
  // Three hundred characters are far wider than kArea, so End has to shift the input to the left.
  type_into_composer(std::string(300, 'w'));
  const auto press = [this](std::string_view key) {
    (void)input().key_pressed(ui::KeyEvent{std::string(key), {}});
    render();
  };
  press(ui::key::kEnd);
  // After End the input is moved left (x below 0), so its right end, x + width - 1, sits about 2
  // px inside the area; the input itself is never scrolled.
  const float x = w().composer.input.x.get();
  EXPECT_LT(x, 0);
  EXPECT_GE(w().composer.input.width.get(), kArea);
  // The caret ends 2 px inside the right edge; back to the start, then the end again.
  EXPECT_NEAR(x + w().composer.input.width.get() - 1, kArea - 2, 1);
  press(ui::key::kHome);
  EXPECT_EQ(w().composer.input.x.get(), 0);
  press(ui::key::kEnd);
  // Returning to the end restores exactly the same offset, so the position depends only on the
  // caret and the text.
  EXPECT_EQ(w().composer.input.x.get(), x);
  EXPECT_EQ(w().composer.input.scroll_x.get(), 0) << "the input never scrolls its own line";

  // The core's clear after a send is a write from outside: the caret lands on 0 and the
  // input scrolls back with it.
  window_->channel().composer_text.set("");
  // An outside write resets the caret to 0, which brings the input's x back to 0.
  render();
  EXPECT_EQ(w().composer.input.x.get(), 0);
}

// The frame around the buttons and the input, in a workspace laid out by the window alone.
class ComposerFrameTest : public testing::MainWindowFixture {
 protected:
  // No sizes are set here; the frame checks rely on the window's own layout at each size.
  ComposerFrameTest() {
    window_->connection().online.set(true);
    window_->channel().channel_id.set("c1");
    window_->channel().channel_name.set("general");
  }

  WorkspaceScreen& w() { return *window_->workspace(); }
  // Reads the frame's current border brush as a solid colour, so the fade can be sampled mid-way.
  ui::Color border() { return *w().composer_frame.border_color.get().color(); }
  void focus_emoji_button() { ui::request_focus(w(), ui::item_node(w(), &w().emoji_button.focus)); }
};

TEST_F(ComposerFrameTest, FillsTheBoxAndLightsItsBorderWhileTheInputHasTheFocus) {
  // Worked cases: at 1280 by 800 the column starts at 300, so left is 322 and top is 800 - 98 + 8
  // = 710; at 700 by 640 the column starts at 72, giving 94 and 550.
  struct Case {
    int width;
    int height;
    // The frame's top-left corner: the conversation column's x + 22, the window's
    // height - 98 + 8.
    int left;
    int top;
  };
  for (const Case c : {Case{1280, 800, 322, 710}, Case{700, 640, 94, 550}}) {
    SCOPED_TRACE(c.width);
    resize(c.width, c.height);
    // Samples at 25 px below the top edge, which falls inside the frame's height.
    const int middle = c.top + 25;
    // Checks the left edge and the top edge for the given border colour, the fill 3 px inside, and
    // the column 1 px outside, all in one rendered frame.
    const auto expect_frame = [&](std::uint32_t edge) {
      const QImage image = frame();
      EXPECT_TRUE(near(pixel(image, c.left, middle), edge)) << "the left edge";
      EXPECT_TRUE(near(pixel(image, c.left + 200, c.top), edge)) << "the top edge";
      EXPECT_TRUE(near(pixel(image, c.left + 3, middle), 0x292435)) << "the fill";
      EXPECT_TRUE(near(pixel(image, c.left - 1, middle), 0x1D1B29)) << "the column outside";
    };
    // The frame starts unlit, lights while the composer has focus, and unlights again once focus
    // moves to the emoji button.
    expect_frame(0x42364F);
    w().composer.focus(w());
    expect_frame(0x8D6BCD);
    focus_emoji_button();
    expect_frame(0x42364F);
  }
}

TEST_F(ComposerFrameTest, TheBorderFadesWithTheWorkspacesColourTransition) {
  window_->settings().reduce_motion.set(false);
  render();
  w().composer.focus(w());
  render();  // the frame that starts the fade
  advance(std::chrono::milliseconds(80));
  // A linear 160 ms fade is half done at 80 ms: for example, red runs 0x42 to 0x8D (66 to 141) and
  // reaches 103, or 0x67, within the tolerance of 1.
  EXPECT_TRUE(near(border(), 0x67508E, 1)) << "linear: half way from #42364F to #8D6BCD";
  advance(std::chrono::milliseconds(80));
  EXPECT_EQ(border(), ui::Color::from_rgb(0x8D6BCD));

  window_->settings().reduce_motion.set(true);
  render();
  focus_emoji_button();
  render();
  // With reduced motion, the colour jumps on the same render without any advance.
  EXPECT_EQ(border(), ui::Color::from_rgb(0x42364F)) << "at once while motion is off";
}

}  // namespace
}  // namespace qm::client
