/*
 * Drives the main window's voice card at 1280 x 800, and in a narrow window's overlay, then checks
 * what the card shows and what it raises. VoiceCardTest sets state through the window's voice,
 * connection, channel and ui_state properties and calls render() so the card rebuilds. It then
 * reads back the join panel, control bar and status line, which the testing helpers look up in
 * column(). Clicks and keys go through the input dispatcher at window coordinates worked out from
 * item positions. The three voice handlers only count calls, so tests assert on counts rather than
 * on real voice effects. The overlay subclass swaps column() and reuses every helper.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/src/window/window_updates.h"
#include "client/ui/testing/heap_growth.h"
#include "client/ui/testing/main_window_fixture.h"
#include "client/ui/testing/voice_card_nodes.h"
#include "client/ui/workspace/workspace_screen.h"
#include "runtime/ui_poster.h"
#include "ui/input/input_dispatcher.h"
#include "ui/model/item_walk.h"
#include "ui/model/teardown_trace.h"

namespace qm::client {
namespace {

// Expected pixel colours, compared with near() against rendered frames. kCardOut and kCardIn are
// the card's fill out of and in voice. The violet trio is the join button at rest, hovered and
// pressed, kDimmed its disabled fill and kRing its focus border.
constexpr std::uint32_t kCardOut = 0x24202F;
constexpr std::uint32_t kCardIn = 0x263833;
constexpr std::uint32_t kViolet = 0x7855F6;
constexpr std::uint32_t kVioletHovered = 0x8B69FF;
constexpr std::uint32_t kVioletPressed = 0x6341D7;
constexpr std::uint32_t kDimmed = 0x252131;
constexpr std::uint32_t kRing = 0xAC92FF;
using testing::bar_leave;
using testing::bar_microphone;
using testing::bar_sound;
using testing::join_panel_face;

// The workspace at 1280 x 800, online, a channel open, each voice action counted.
class VoiceCardTest : public testing::MainWindowFixture {
 protected:
  // The connection must be online and a channel open for the join rule to enable the panel. Each
  // handler only increments its counter, and the final render() builds the card before any test
  // reads it.
  explicit VoiceCardTest(int width = 1280, int height = 800) : MainWindowFixture(width, height) {
    window_->connection().online.set(true);
    window_->channel().channels.set(make_row_model<ChannelEntry>({{"c1", "общий", false}}));
    window_->channel().channel_id.set("c1");
    window_->voice().toggle_voice.set_handler([this] { ++voice_; });
    window_->voice().toggle_mute.set_handler([this] { ++mute_; });
    window_->voice().toggle_sound.set_handler([this] { ++sound_; });
    render();
  }

  // Virtual so OverlayVoiceCardTest can point every lookup below at the overlay's own column.
  // panel(), bar() and status() return null when that state's component is not shown, as the swap
  // tests check.
  virtual SidebarContent& column() { return window_->workspace()->channel_column; }
  std::shared_ptr<VoiceJoinPanel> panel() { return testing::join_panel(column()); }
  std::shared_ptr<VoiceControlBar> bar() { return testing::voice_bar(column()); }
  std::shared_ptr<VoiceMicStatusText> status() { return testing::microphone_status(column()); }

  // Rendering after the change is what swaps the panel for the bar and resizes the card.
  void set_voice(bool connected) {
    window_->voice().voice_connected.set(connected);
    render();
  }

  // Node `node` of `component` in window coordinates.
  static ui::ItemRect window_rect(const ui::ComponentRc& component, std::uint32_t node) {
    // Position and size come from separate calls: item_window_position gives the node's top-left
    // in the window, and item_rect supplies only its width and height. A missing position records
    // a failure and yields an empty rect.
    const auto position = ui::item_window_position(component, node);
    EXPECT_TRUE(position.has_value()) << node;
    const ui::ItemRect rect = component->item_rect(node);
    return position ? ui::ItemRect{position->first, position->second, rect.width, rect.height}
                    : ui::ItemRect{};
  }
  // A move, press and release at one point, like a real click. The render afterwards lets the
  // resulting state reach the tree before the caller checks it.
  void click_at(float x, float y) {
    input().pointer_moved(x, y);
    input().pointer_pressed(x, y, ui::PointerButton::Left);
    input().pointer_released(x, y, ui::PointerButton::Left);
    render();
  }
  // Clicks at the node's centre. For example, the panel at x 100, y 661, 172 x 34 is clicked at
  // (186, 678).
  void click(const ui::ComponentRc& component, std::uint32_t node) {
    const ui::ItemRect r = window_rect(component, node);
    click_at(r.x + r.width / 2, r.y + r.height / 2);
  }
  // Sends the text with no modifiers, renders, and returns whether the dispatcher accepted the
  // key, so tests can tell handled keys from keys passed on.
  ui::EventResult key(std::string_view text) {
    const ui::EventResult result =
        input().key_pressed(ui::KeyEvent{.text = std::string(text), .modifiers = {}});
    render();
    return result;
  }
  // Puts keyboard focus straight on the panel's focus node without walking the Tab chain.
  void focus_panel() {
    input().set_focus(panel(), testing::join_panel_focus());
    render();
  }

  // Call counts of toggle_voice, toggle_mute and toggle_sound.
  int voice_ = 0;
  int mute_ = 0;
  int sound_ = 0;
};

// Checks the panel's geometry, its hover and press fills at (104, 678), a point just inside its
// left edge, and then the keyboard focus ring.
TEST_F(VoiceCardTest, OutOfTheRoomThePanelSitsInTheCardAndFollowsThePointerAndFocus) {
  // Out of voice the card spans y 582 to 707, and the 34-high panel at 661 ends at 695, 12 above
  // the card's bottom.
  EXPECT_EQ(column().voice_card.y.get(), 582);
  EXPECT_EQ(column().voice_card.height.get(), 125);
  const ui::ItemRect rect = window_rect(panel(), 0);
  EXPECT_EQ(rect.x, 100);
  EXPECT_EQ(rect.y, 661);
  EXPECT_EQ(rect.width, 172);
  EXPECT_EQ(rect.height, 34);
  EXPECT_EQ(panel()->button.touch.mouse_cursor.get(), ui::MouseCursor::Pointer);

  QImage image = frame();
  // Pixel (92, 640) is inside the card but left of the panel, which starts at x 100.
  EXPECT_TRUE(near(pixel(image, 92, 640), kCardOut)) << "the card";
  EXPECT_TRUE(near(pixel(image, 104, 678), kViolet));

  input().pointer_moved(104, 678);
  image = frame();
  EXPECT_TRUE(near(pixel(image, 104, 678), kVioletHovered));
  input().pointer_pressed(104, 678, ui::PointerButton::Left);
  image = frame();
  EXPECT_TRUE(near(pixel(image, 104, 678), kVioletPressed));
  // Releasing, moving the pointer away and clearing focus leaves no hover or focus from the
  // clicks, so the Tab walk below starts clean.
  input().pointer_released(104, 678, ui::PointerButton::Left);
  input().pointer_moved(600, 400);
  input().clear_focus();
  render();

  // Tab walks the workspace's focus chain until it reaches the panel.
  for (int step = 0; step < 80 && !panel()->button.focus.has_focus.get(); ++step) {
    (void)key(ui::key::kTab);
  }
  // Focus widens the border from 1 to 2, so x 100 and 101, the panel's two leftmost columns, both
  // show the ring. x 104 is back to the rest fill because the pointer has left.
  ASSERT_TRUE(panel()->button.focus.has_focus.get());
  EXPECT_EQ(panel()->button.face.border_width.get(), 2);
  image = frame();
  EXPECT_TRUE(near(pixel(image, 100, 678), kRing));
  EXPECT_TRUE(near(pixel(image, 101, 678), kRing));
  EXPECT_TRUE(near(pixel(image, 104, 678), kViolet)) << "no hover left behind";
}

// Walks all 32 combinations of five flags, bit 0 connecting up to bit 4 modal. For example, bits
// 22 (16 + 4 + 2) is online with a channel under a dialog: enabled, so full opacity and violet
// fill, but not interactive, so button, touch and focus are off and accessibility reports false.
TEST_F(VoiceCardTest, JoinPanelFollowsTheJoinRuleOverEveryState) {
  for (int bits = 0; bits < 32; ++bits) {
    const bool connecting = (bits & 1) != 0;
    const bool online = (bits & 2) != 0;
    const bool channel = (bits & 4) != 0;
    const bool busy = (bits & 8) != 0;
    const bool modal = (bits & 16) != 0;
    window_->voice().voice_connecting.set(connecting);
    window_->connection().online.set(online);
    window_->channel().channel_id.set(channel ? "c1" : "");
    window_->connection().busy.set(busy);
    window_->ui_state().modal_open.set(modal);
    render();
    // Connecting alone enables the panel, since a press then cancels the attempt; otherwise it
    // needs online, a channel and no busy connection. A modal never changes enabled, only whether
    // input reaches the button.
    const bool enabled = connecting || (online && channel && !busy);
    const bool interactive = enabled && !modal;
    const std::string text = connecting ? "Отменить подключение" : "Присоединиться";
    SCOPED_TRACE(::testing::Message()
                 << "connecting " << connecting << ", online " << online << ", channel " << channel
                 << ", busy " << busy << ", modal " << modal);
    const VoiceJoinPanel& p = *panel();
    EXPECT_EQ(p.text.get(), text);
    EXPECT_EQ(p.button.content.instance()->text.text.get(), text);
    EXPECT_EQ(p.enabled.get(), enabled);
    EXPECT_EQ(p.button.enabled.get(), interactive);
    EXPECT_EQ(p.button.touch.enabled.get(), interactive);
    EXPECT_EQ(p.button.focus.enabled.get(), interactive);
    // A disabled panel draws at 0.48 opacity with the dimmed fill. An enabled one draws at 1 with
    // the violet fill, even while a modal blocks it.
    EXPECT_EQ(p.button.root.opacity.get(), enabled ? 1.0F : 0.48F);
    EXPECT_EQ(p.button.face.background.get(),
              ui::Brush(ui::Color::from_rgb(enabled ? kViolet : kDimmed)));
    // The label reaches accessibility both on the panel's face node and on the note's text node.
    EXPECT_EQ(p.item_a11y_text(join_panel_face(), ui::A11yTextKind::Label), text);
    EXPECT_EQ(p.item_a11y_text(join_panel_face(), ui::A11yTextKind::Enabled),
              interactive ? "true" : "false");
    EXPECT_EQ(p.button.content.instance()->item_a11y_text(ui::node_of<&VoiceJoinPanelNote::text>(),
                                                          ui::A11yTextKind::Label),
              text);
  }
}

TEST_F(VoiceCardTest, PanelSizeLimitsAndItsLabelLook) {
  const VoiceJoinPanel& p = *panel();
  // Across, the panel's minimum is 64 and its preferred width is the label plus 24; down, it is
  // fixed at 34.
  const ui::SizeLimits across = p.size_limits(ui::Orientation::Horizontal);
  EXPECT_EQ(across.min, 64);
  const ui::SizeLimits down = p.size_limits(ui::Orientation::Vertical);
  EXPECT_EQ(down.min, 34);
  EXPECT_EQ(down.max, 34);

  const VoiceJoinPanelNote& note = *p.button.content.instance();
  const ui::SizeLimits natural = note.size_limits(ui::Orientation::Horizontal);
  EXPECT_GT(natural.preferred, 0);
  // The preferred width is the measured line width rounded up with std::ceil, so it is a whole
  // pixel count.
  EXPECT_EQ(natural.preferred,
            std::ceil(measurer_.line_width(note.text.style(), "Присоединиться")));
  EXPECT_EQ(across.preferred, natural.preferred + 24) << "the label and its two paddings";
  EXPECT_EQ(note.text.font_size.get(), 12);
  EXPECT_EQ(note.text.font_weight.get(), 600);
  EXPECT_EQ(note.text.color.get(), ui::Brush(ui::Color::from_rgb(0xF5F2FF)));
  EXPECT_EQ(note.text.overflow.get(), ui::TextOverflow::Elide);
  // The text is centred in the 172-wide panel: a 100-wide label would sit at x 36.
  EXPECT_EQ(note.text.x.get(), (172 - natural.preferred) / 2) << "centred at its width";
  EXPECT_EQ(note.text.width.get(), natural.preferred);
  EXPECT_EQ(note.text.height.get(), 34);
  EXPECT_EQ(p.button.face.border_color.get(), ui::Brush(ui::Color::from_argb(0x669D7EFF)));
  EXPECT_EQ(p.button.face.border_width.get(), 1);
  EXPECT_EQ(p.item_role(join_panel_face()), ui::ItemRole::Button);
  EXPECT_EQ(note.item_role(ui::node_of<&VoiceJoinPanelNote::text>()), ui::ItemRole::Text);
  // The root, focus and touch nodes carry no role or label, so accessibility sees one button, the
  // face.
  for (const std::uint32_t node :
       {ui::node_of<&VoiceJoinPanel::button, &ButtonCore::root>(), testing::join_panel_focus(),
        ui::node_of<&VoiceJoinPanel::button, &ButtonCore::touch>()}) {
    EXPECT_EQ(p.item_role(node), ui::ItemRole::None) << node;
    EXPECT_EQ(p.item_a11y_text(node, ui::A11yTextKind::Label), std::nullopt) << node;
  }

  set_voice(true);
  EXPECT_EQ(bar()->size_limits(ui::Orientation::Vertical), ui::fixed_limits(32));
}

// In voice the card grows by 26 to 151 and moves up by the same 26 to 556, so its bottom stays at
// 707.
TEST_F(VoiceCardTest, InTheRoomTheCardHostsTheBarAndTheStatusLine) {
  set_voice(true);
  EXPECT_EQ(column().voice_card.y.get(), 556);
  EXPECT_EQ(column().voice_card.height.get(), 151);
  const ui::ItemRect bar_rect = window_rect(bar(), 0);
  EXPECT_EQ(bar_rect.x, 100);
  EXPECT_EQ(bar_rect.y, 635);
  EXPECT_EQ(bar_rect.width, 172);
  EXPECT_EQ(bar_rect.height, 32);

  // The leave button keeps its label's width when that is over 64.
  const ui::TextItem& leave_label = bar()->leave.content.instance()->text;
  // The leave button is at least 64 wide; otherwise it is the label rounded up plus 24. The two
  // toggles share the rest after two 5-px gaps. With leave at 64: (172 - 10 - 64) / 2 = 49, so the
  // buttons start at x 100, 154 and 208.
  const float leave =
      std::max(64.0F, std::ceil(measurer_.line_width(leave_label.style(), "Выйти")) + 24);
  const float toggle = (172 - 10 - leave) / 2;
  const std::array<ui::ItemRect, 3> expected{ui::ItemRect{100, 635, toggle, 34},
                                             ui::ItemRect{100 + toggle + 5, 635, toggle, 34},
                                             ui::ItemRect{100 + 2 * toggle + 10, 635, leave, 34}};
  if (leave == 64) {
    EXPECT_EQ(toggle, 49);
  }
  // Nodes 1 to 3 are the three button roots, each 34 high although the bar itself is fixed at 32.
  for (std::size_t b = 0; b < 3; ++b) {
    const ui::ItemRect r = window_rect(bar(), static_cast<std::uint32_t>(1 + b));
    EXPECT_EQ(r.x, expected[b].x) << b;
    EXPECT_EQ(r.y, expected[b].y) << b;
    EXPECT_EQ(r.width, expected[b].width) << b;
    EXPECT_EQ(r.height, expected[b].height) << b;
  }

  const ui::TextItem& line = status()->text;
  const ui::ItemRect line_rect = window_rect(status(), 0);
  // The status line starts 8 below the bar's bottom edge at 667 and fills the card down to 695,
  // which makes it 20 high.
  EXPECT_EQ(line_rect.x, 100);
  EXPECT_EQ(line_rect.y, 675);
  EXPECT_EQ(line_rect.width, 172);
  EXPECT_EQ(line_rect.height, 20) << "the rest of the card";
  EXPECT_EQ(line.font_size.get(), 8);
  EXPECT_EQ(line.color.get(), ui::Brush(ui::Color::from_rgb(0xA8C3B8)));

  const QImage image = frame();
  EXPECT_TRUE(near(pixel(image, 92, 620), kCardIn)) << "the card";
  // At rest the microphone face is transparent, so the card's fill shows through at (104, 652).
  EXPECT_TRUE(near(pixel(image, 104, 652), kCardIn)) << "through the microphone's face";
}

// Speech shows only above 0.5: 0.5 gives the plain on text and 0.51 the speech text. Muting,
// silencing sound or both gives the off text at any level.
TEST_F(VoiceCardTest, StatusLineTextFollowsMicrophoneSoundAndLevel) {
  set_voice(true);
  constexpr std::string_view kOff = "Микрофон выключен";
  constexpr std::string_view kOn = "Микрофон включён · RNNoise";
  constexpr std::string_view kSpeech = "● Речь определяется · RNNoise";
  struct Case {
    bool muted;
    bool sound_off;
    float level;
    std::string_view text;
  };
  for (const Case& c :
       {Case{false, false, 0.3F, kOn}, Case{false, false, 0.5F, kOn},
        Case{false, false, 0.51F, kSpeech}, Case{false, false, 0.9F, kSpeech},
        Case{true, false, 0.3F, kOff}, Case{true, false, 0.9F, kOff}, Case{false, true, 0.3F, kOff},
        Case{false, true, 0.9F, kOff}, Case{true, true, 0.51F, kOff}}) {
    window_->voice().muted.set(c.muted);
    window_->voice().sound_off.set(c.sound_off);
    window_->voice().voice_level.set(c.level);
    render();
    EXPECT_EQ(status()->text.text.get(), c.text) << c.muted << " " << c.sound_off << " " << c.level;
    const std::uint32_t text = ui::node_of<&VoiceMicStatusText::text>();
    EXPECT_EQ(status()->item_a11y_text(text, ui::A11yTextKind::Label), std::string(c.text));
    EXPECT_EQ(status()->item_role(text), ui::ItemRole::Text);
  }
}

// A click counts 1, then Return and space add one each to reach 3. Other keys are rejected and
// count nothing.
TEST_F(VoiceCardTest, JoinPanelRaisesToggleVoiceOnClickReturnAndSpaceOnly) {
  click(panel(), join_panel_face());
  EXPECT_EQ(voice_, 1);
  EXPECT_TRUE(panel()->button.focus.has_focus.get()) << "a click focuses the panel";
  EXPECT_EQ(key(ui::key::kReturn), ui::EventResult::Accept);
  EXPECT_EQ(key(" "), ui::EventResult::Accept);
  EXPECT_EQ(voice_, 3);
  EXPECT_EQ(key("a"), ui::EventResult::Reject);
  EXPECT_EQ(key(ui::key::kEscape), ui::EventResult::Reject);
  EXPECT_EQ(voice_, 3);
  EXPECT_EQ(panel()->text.get(), "Присоединиться") << "a press never changes the text";

  // The core reports an attempt; pressing again asks to cancel it, even offline.
  window_->voice().voice_connecting.set(true);
  window_->connection().online.set(false);
  render();
  click(panel(), join_panel_face());
  // While connecting the panel is enabled even offline, so both the click and the accessibility
  // default action raise toggle_voice.
  EXPECT_EQ(voice_, 4);
  panel()->perform_item_action(join_panel_face(), ui::ActionDefault{});
  EXPECT_EQ(voice_, 5);

  // A modal keeps the panel enabled but not interactive, so neither a click nor the default action
  // reaches the handler.
  window_->ui_state().modal_open.set(true);
  render();
  EXPECT_EQ(panel()->item_a11y_text(join_panel_face(), ui::A11yTextKind::Enabled), "false");
  click(panel(), join_panel_face());
  panel()->perform_item_action(join_panel_face(), ui::ActionDefault{});
  EXPECT_EQ(voice_, 5) << "inert while a dialog is open";
  EXPECT_EQ(panel()->button.face.background.get(), ui::Brush(ui::Color::from_rgb(kViolet)))
      << "an enabled panel keeps its fill under a dialog";

  // Offline with no attempt and no modal, the panel is disabled and the action still does nothing.
  window_->ui_state().modal_open.set(false);
  window_->voice().voice_connecting.set(false);
  render();
  panel()->perform_item_action(join_panel_face(), ui::ActionDefault{});
  EXPECT_EQ(voice_, 5) << "offline with nothing to cancel";
  // The panel never raises the mute or sound toggles.
  EXPECT_EQ(mute_ + sound_, 0);
}

// Each bar button raises only its own toggle. Leave raises toggle_voice, but the bar stays until
// voice_connected changes.
TEST_F(VoiceCardTest, HostedBarButtonsReachTheirToggles) {
  set_voice(true);
  click(bar(), bar_microphone());
  EXPECT_EQ(mute_, 1);
  click(bar(), bar_sound());
  EXPECT_EQ(sound_, 1);
  click(bar(), bar_leave());
  EXPECT_EQ(voice_, 1);
  EXPECT_EQ(mute_, 1);
  EXPECT_EQ(sound_, 1);
  EXPECT_NE(bar(), nullptr) << "the bar stays until the core reports the leave";

  window_->voice().muted.set(true);
  window_->voice().sound_off.set(true);
  render();
  EXPECT_EQ(bar()->first_icon_name.get(), "mic-off");
  EXPECT_EQ(bar()->second_icon_name.get(), "sound-off");
}

// With motion on, the component swap and the card height change at once, while the card colour
// fades over 160 ms: unchanged at first, between the two colours at 80 ms, and at the new colour
// by 160 ms.
TEST_F(VoiceCardTest, SwitchingVoiceSwapsThePanelForTheBarInOneRefresh) {
  window_->settings().reduce_motion.set(false);
  render();
  const QImage before = frame();
  // Hovers and focuses the old panel so the later checks can show that neither carries over to the
  // rebuilt one.
  input().pointer_moved(104, 678);
  focus_panel();
  const std::weak_ptr<VoiceJoinPanel> old_panel = panel();

  // update_dynamic_nodes applies the change without a render, so these assertions see the tree
  // before any drawing or animation step.
  window_->voice().voice_connected.set(true);
  (void)window_->update_dynamic_nodes();
  EXPECT_TRUE(old_panel.expired());
  EXPECT_NE(bar(), nullptr);
  EXPECT_NE(status(), nullptr);
  EXPECT_EQ(column().voice_card.height.get(), 151) << "at once";
  render();
  EXPECT_TRUE(near(pixel(frame(), 92, 620), kCardOut)) << "the colours start from the old";
  advance(std::chrono::milliseconds(80));
  const ui::Color halfway = pixel(frame(), 92, 620);
  EXPECT_FALSE(near(halfway, kCardOut));
  EXPECT_FALSE(near(halfway, kCardIn));
  advance(std::chrono::milliseconds(80));
  EXPECT_TRUE(near(pixel(frame(), 92, 620), kCardIn));

  input().pointer_moved(104, 678);  // over the leaving bar's microphone button
  render();
  window_->voice().voice_connected.set(false);
  (void)window_->update_dynamic_nodes();
  EXPECT_EQ(bar(), nullptr);
  EXPECT_EQ(status(), nullptr);
  ASSERT_NE(panel(), nullptr);
  // A new panel object is built rather than the old one reused, so it starts with no focus, hover
  // or press even though the pointer is over its area.
  EXPECT_NE(panel(), old_panel.lock());
  EXPECT_FALSE(panel()->button.focus.has_focus.get());
  EXPECT_FALSE(panel()->button.touch.has_hover.get());
  EXPECT_FALSE(panel()->button.touch.pressed.get());
  EXPECT_EQ(column().voice_card.height.get(), 125);
  EXPECT_TRUE(near(pixel(frame(), 92, 640), kCardIn)) << "the fade back starts";
  advance(std::chrono::milliseconds(160));
  EXPECT_TRUE(near(pixel(frame(), 92, 640), kCardOut));
  // The frame saved before the swap confirms that kCardOut is the colour the fade returns to.
  EXPECT_TRUE(near(pixel(before, 92, 640), kCardOut));
}

// Feeds state through WindowUpdates as the voice core would. Its calls post through the
// dispatcher's poster, so settle runs the event loop to deliver them and then renders.
TEST_F(VoiceCardTest, TheCoresUpdatesDriveTheCard) {
  runtime::UiDispatcher dispatcher;
  WindowUpdates updates(dispatcher.poster(), window_->as_weak());
  const auto settle = [this] {
    QCoreApplication::processEvents();
    render();
  };

  updates.show_voice_connecting();
  settle();
  EXPECT_EQ(panel()->text.get(), "Отменить подключение");
  // A retry keeps the connecting state, so the panel still offers to cancel.
  updates.show_voice_retry(3);
  settle();
  EXPECT_EQ(panel()->text.get(), "Отменить подключение") << "a retry waits";
  updates.show_voice_connected();
  settle();
  EXPECT_EQ(panel(), nullptr);
  ASSERT_NE(bar(), nullptr);
  EXPECT_EQ(column().voice_title.text.get(), "Вы в разговоре");
  EXPECT_EQ(status()->text.text.get(), "Микрофон включён · RNNoise");

  updates.show_microphone_muted(true);
  settle();
  EXPECT_EQ(bar()->first_icon_name.get(), "mic-off");
  EXPECT_EQ(bar()->item_a11y_text(bar_microphone(), ui::A11yTextKind::Label), "Включить микрофон");
  EXPECT_EQ(status()->text.text.get(), "Микрофон выключен");
  updates.show_microphone_muted(false);
  // Two updates are posted before one settle and both apply, giving an unmuted microphone at
  // speech level.
  updates.show_microphone_level(0.9F);
  settle();
  EXPECT_EQ(bar()->first_icon_name.get(), "mic");
  EXPECT_EQ(status()->text.text.get(), "● Речь определяется · RNNoise");
  // mark_microphone_muted shows the muted icon and text before any confirmation from the core.
  updates.mark_microphone_muted();
  settle();
  EXPECT_EQ(bar()->first_icon_name.get(), "mic-off") << "an unconfirmed mute shows as muted";
  EXPECT_EQ(status()->text.text.get(), "Микрофон выключен");
  updates.show_microphone_muted(false);
  // A level of 7, far above 1, still counts as speech; the level is not clamped to reject it.
  updates.show_microphone_level(7.0F);
  settle();
  EXPECT_EQ(status()->text.text.get(), "● Речь определяется · RNNoise");

  updates.show_voice_left();
  settle();
  EXPECT_EQ(bar(), nullptr);
  EXPECT_EQ(status(), nullptr);
  ASSERT_NE(panel(), nullptr);
  EXPECT_EQ(panel()->text.get(), "Присоединиться");
  EXPECT_TRUE(panel()->enabled.get());
}

// Dropping the test's own reference leaves the column as the panel's only owner, so
// set_voice(true) releases it. The trace shows the panel unregistering, its note being released
// entirely, and then the panel finishing.
TEST_F(VoiceCardTest, PanelReleasesItsNoteAndTheColumnTheBarBeforeTheLine) {
  std::shared_ptr<VoiceJoinPanel> p = panel();
  const std::weak_ptr<VoiceJoinPanelNote> note = p->button.content.instance();
  ui::TeardownTrace trace;
  context_->teardown_trace = &trace;
  trace.name(*p, "panel");
  p.reset();
  set_voice(true);
  const std::vector<std::string> expected{"panel unregister",
                                          "  VoiceJoinPanelNote unregister",
                                          "  VoiceJoinPanelNote self",
                                          "  VoiceJoinPanelNote parent",
                                          "  VoiceJoinPanelNote shared",
                                          "panel self",
                                          "panel parent",
                                          "panel shared"};
  EXPECT_EQ(trace.lines(), expected);
  EXPECT_TRUE(note.expired());

  // A fresh trace: a new component may take the released panel's address, and its name.
  ui::TeardownTrace room;
  context_->teardown_trace = &room;
  // Weak references only, so the test itself keeps nothing alive when the window goes.
  const std::weak_ptr<VoiceControlBar> b = bar();
  const std::weak_ptr<VoiceMicStatusText> line = status();
  // Destroying the window tears down the whole tree. The trace pointer is cleared afterwards so
  // nothing later writes into this local trace.
  window_.reset();
  context_->teardown_trace = nullptr;
  EXPECT_TRUE(b.expired());
  EXPECT_TRUE(line.expired());
  std::vector<std::string> released;
  // Keeps the depth-2 unregister steps, the column's direct rows, in release order. The four
  // entries from the roster on must show the bar released before the status line.
  for (const ui::TeardownTrace::Entry& entry : room.entries()) {
    if (entry.depth == 2 && entry.step == ui::TeardownTrace::Step::Unregister) {
      released.push_back(entry.name);
    }
  }
  const auto at = std::find(released.begin(), released.end(), "SidebarVoiceRoster");
  ASSERT_GE(std::distance(at, released.end()), 4) << "the roster, then the voice card's rows";
  const std::vector<std::string> tail(at, at + 4);
  EXPECT_EQ(tail, (std::vector<std::string>{"SidebarVoiceRoster", "VoiceControlBar",
                                            "VoiceMicStatusText", "SidebarSettingsIcon"}));
}

TEST_F(VoiceCardTest, ThousandVoiceCyclesLeaveTheHeapFlat) {
  // Each cycle goes connecting, then in voice at speech level, then out again, so the bar, the
  // status line and the panel are each built and dropped.
  const auto cycle = [this] {
    window_->voice().voice_connecting.set(true);
    render();
    window_->voice().voice_connecting.set(false);
    window_->voice().voice_connected.set(true);
    window_->voice().voice_level.set(0.9F);
    render();
    window_->voice().voice_connected.set(false);
    window_->voice().voice_level.set(0.0F);
    render();
  };
  // Warms the text and icon caches, which fill during the first few hundred drawings.
  const std::ptrdiff_t grown = testing::heap_growth(300, 1000, cycle);
  // A leaked bar or panel would be several kilobytes per cycle.
  EXPECT_LT(grown, 32 * 1024);
}

// The overlay of a narrow window holds a column of its own with the same card.
class OverlayVoiceCardTest : public VoiceCardTest {
 protected:
  // At 620 wide the sidebar is an overlay; opening it builds the overlay's own column, which
  // column() below returns.
  OverlayVoiceCardTest() : VoiceCardTest(620, 800) {
    window_->channel().sidebar_open.set(true);
    render();
  }
  SidebarContent& column() override { return window_->workspace()->sidebar.instance()->content; }
};

// In the overlay the panel sits at x 72 + 160 + 28 = 260, and its clicks and the bar's buttons
// raise the same counted toggles as in the main column.
TEST_F(OverlayVoiceCardTest, TheOverlaysCardJoinsAndHostsTheBar) {
  ASSERT_NE(window_->workspace()->sidebar.instance(), nullptr);
  ASSERT_NE(panel(), nullptr);
  const ui::ItemRect rect = window_rect(panel(), 0);
  EXPECT_EQ(rect.x, 72 + 160 + 28);
  EXPECT_EQ(rect.width, 172);
  click(panel(), join_panel_face());
  EXPECT_EQ(voice_, 1);
  set_voice(true);
  ASSERT_NE(bar(), nullptr);
  click(bar(), bar_microphone());
  click(bar(), bar_sound());
  EXPECT_EQ(mute_, 1);
  EXPECT_EQ(sound_, 1);
  EXPECT_EQ(status()->text.text.get(), "Микрофон включён · RNNoise");
}

}  // namespace
}  // namespace qm::client
