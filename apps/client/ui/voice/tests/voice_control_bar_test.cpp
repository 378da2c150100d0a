/*
 * Tests VoiceControlBar as a voice card host shows it in its own offscreen window, apart from the
 * main window's sidebar. The fixture creates that card window with the fixture's step queue,
 * ticker, measurer, clipboard and clock, and gives the host a separate tree context. It binds the
 * host to the main window, so the bar exists only while voice_connected is set. Tests change state
 * on the main window, draw with draw(), which renders the card window, and send input to the card
 * window's dispatcher. The toggle handlers count calls.
 */
#include "client/ui/voice/voice_control_bar.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/ui/testing/heap_growth.h"
#include "client/ui/testing/main_window_fixture.h"
#include "client/ui/testing/voice_card_host.h"
#include "ui/input/input_dispatcher.h"
#include "ui/model/item_walk.h"
#include "ui/model/teardown_trace.h"

namespace qm::client {
namespace {

using B = VoiceControlBar;

// Face nodes of the microphone, sound and leave buttons in the bar's item array. The button roots
// are nodes 1 to 3 and the content nodes 5, 9 and 13.
constexpr std::uint32_t kFaces[] = {4, 8, 12};
// Expected face colours: muted fill and border for the two toggles, their shared hover and press
// fills, leave at rest and hovered, kFill as the card background seen through a transparent face,
// and kRing as the focus border.
constexpr std::uint32_t kMuted = 0x3B2E5B;
constexpr std::uint32_t kMutedBorder = 0x7050A9;
constexpr std::uint32_t kHovered = 0x2F293E;
constexpr std::uint32_t kPressed = 0x332C45;
constexpr std::uint32_t kRing = 0xAC92FF;
constexpr std::uint32_t kLeave = 0x392631;
constexpr std::uint32_t kLeaveHovered = 0x56303F;
constexpr std::uint32_t kFill = 0x1A1824;

// The main window and, in a second offscreen window of the voice card's size, the host that
// shows the bar while the window is in voice.
class VoiceBarTest : public testing::MainWindowFixture {
 protected:
  VoiceBarTest() {
    render();  // the first step switches motion off
    // These pointers are set before show_voice_card, so the host and its bar use the fixture's
    // services from the start.
    host_context_->step_queue = &steps_;
    host_context_->ticker = &ticker_;
    host_context_->measurer = &measurer_;
    host_context_->clipboard = &clipboard_;
    host_context_->window = card_;
    host_ = testing::show_voice_card(*card_, host_context_, window_);
  }

  void connect() {
    window_->voice().voice_connected.set(true);
    draw();
  }
  // Renders the card window only; the main window is drawn just where a test calls render().
  void draw() { (void)card_->render_now(); }
  QImage card_frame() {
    draw();
    return card_->snapshot();
  }
  // Precondition: the window is in voice, since otherwise the host holds no bar instance to
  // dereference.
  [[nodiscard]] VoiceControlBar& bar() { return *host_->bar.instance(); }
  [[nodiscard]] ui::InputDispatcher& card_input() { return card_->input(); }

  // Node `node` of the bar in the card's window coordinates.
  [[nodiscard]] ui::ItemRect window_rect(std::uint32_t node) {
    // Unlike the card test's helper, this does not check that the position exists, so the node
    // must already be laid out.
    const auto position = ui::item_window_position(host_->bar.instance(), node);
    const ui::ItemRect rect = bar().item_rect(node);
    return {position->first, position->second, rect.width, rect.height};
  }
  // The colour 3 px inside a face's left edge at mid-height, and in its pixel column `column`.
  [[nodiscard]] ui::Color face_pixel(const QImage& image, std::uint32_t node, int column = 3) {
    const ui::ItemRect face = window_rect(node);
    return pixel(image, static_cast<int>(face.x) + column,
                 static_cast<int>(face.y + face.height / 2));
  }
  [[nodiscard]] std::pair<float, float> face_centre(std::uint32_t node) {
    const ui::ItemRect face = window_rect(node);
    return {face.x + face.width / 2, face.y + face.height / 2};
  }
  // Unlike a full click there is no pointer move first; a press and release at one point is enough
  // to act.
  void click(std::uint32_t node) {
    const auto [x, y] = face_centre(node);
    card_input().pointer_pressed(x, y, ui::PointerButton::Left);
    card_input().pointer_released(x, y, ui::PointerButton::Left);
  }
  [[nodiscard]] bool focused(const ButtonCore& button) { return button.focus.has_focus.get(); }
  ui::EventResult key(std::string_view text) {
    return card_input().key_pressed(ui::KeyEvent{.text = std::string(text), .modifiers = {}});
  }

  // Counts of toggle_mute, toggle_sound, toggle_voice.
  std::vector<int> raised_{0, 0, 0};
  // Replaces the handlers with counters; raised_ holds mute, sound and voice in that order.
  void count_toggles() {
    window_->voice().toggle_mute.set_handler([this] { ++raised_[0]; });
    window_->voice().toggle_sound.set_handler([this] { ++raised_[1]; });
    window_->voice().toggle_voice.set_handler([this] { ++raised_[2]; });
  }

  // Members initialise in declaration order before the constructor body runs: the card window,
  // whose services include a clock reading now_, then the empty host context.
  std::shared_ptr<ui::Window> card_ = *ui::Window::create(
      ui::WindowServices{steps_, ticker_, measurer_, &clipboard_, [this] { return now_; }});
  std::shared_ptr<ui::TreeContext> host_context_ = std::make_shared<ui::TreeContext>();
  std::shared_ptr<testing::VoiceCardHost> host_;
};

// Leave is max(64, label + 24) wide and the toggles share the rest after two 5-px gaps. With a
// label of 40 or less that gives (172 - 10 - 64) / 2 = 49, so the roots sit at x 0, 54 and 108.
TEST_F(VoiceBarTest, LaysOutThreeButtonsInTheCardsWidth) {
  connect();
  EXPECT_EQ(window_rect(0), (ui::ItemRect{12, testing::VoiceCardHost::kBarY, 172, 32}));
  EXPECT_EQ(bar().size_limits(ui::Orientation::Vertical), ui::fixed_limits(32));

  // 49/49/64 while "Выйти" measures at most 40 px; otherwise the label sets the leave width.
  const float label =
      bar().leave.content.instance()->size_limits(ui::Orientation::Horizontal).preferred;
  const float leave = std::max(64.0F, label + 24);
  const float icon = (172 - 2 * 5 - leave) / 2;
  if (label <= 40) {
    EXPECT_EQ(icon, 49);
  }
  const float xs[] = {0, icon + 5, 2 * icon + 10};
  const float widths[] = {icon, icon, leave};
  const std::uint32_t roots[] = {1, 2, 3};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(bar().item_rect(roots[i]), (ui::ItemRect{xs[i], 0, widths[i], 34})) << i;
    EXPECT_EQ(bar().item_rect(kFaces[i]), (ui::ItemRect{0, 0, widths[i], 34})) << i;
  }
  EXPECT_FLOAT_EQ(bar().microphone.content.instance()->cell.x.get(), 14.5F);
  EXPECT_EQ(bar().microphone.content.instance()->icon.image.y.get(), 7);
  EXPECT_FLOAT_EQ(bar().sound.content.instance()->cell.x.get(), 14.5F);
  EXPECT_EQ(bar().sound.content.instance()->icon.image.y.get(), 7);
  const ui::TextItem& text = bar().leave.content.instance()->text;
  // The label is centred in the leave width.
  EXPECT_FLOAT_EQ(text.x.get(), (leave - label) / 2) << "centred";
  EXPECT_EQ(text.height.get(), 34);
}

// At rest the toggles are transparent and show kFill, while leave keeps its own fill. Each pass
// below hovers and presses, then releases at (500, 500), off the face, so nothing is raised, and
// finally moves the pointer out.
TEST_F(VoiceBarTest, FacesFollowPointerStateAndTheReportedStates) {
  connect();
  QImage image = card_frame();
  EXPECT_TRUE(near(face_pixel(image, 4), kFill)) << "transparent at rest";
  EXPECT_TRUE(near(face_pixel(image, 8), kFill));
  EXPECT_TRUE(near(face_pixel(image, 12), kLeave));

  struct Case {
    std::uint32_t node;
    std::uint32_t hovered;
    std::uint32_t pressed;
  };
  for (const Case c : {Case{4, kHovered, kPressed}, Case{8, kHovered, kPressed},
                       Case{12, kLeaveHovered, kLeaveHovered}}) {
    const auto [x, y] = face_centre(c.node);
    card_input().pointer_moved(x, y);
    EXPECT_TRUE(near(face_pixel(card_frame(), c.node), c.hovered)) << c.node;
    card_input().pointer_pressed(x, y, ui::PointerButton::Left);
    EXPECT_TRUE(near(face_pixel(card_frame(), c.node), c.pressed)) << c.node;
    EXPECT_EQ(card_input().mouse_cursor(), ui::MouseCursor::Pointer);
    card_input().pointer_released(500, 500, ui::PointerButton::Left);
    card_input().pointer_left();
  }

  // With both states set, the toggles draw the muted fill inside a 1-px muted border.
  window_->voice().muted.set(true);
  window_->voice().sound_off.set(true);
  image = card_frame();
  for (const std::uint32_t node : {4U, 8U}) {
    EXPECT_TRUE(near(face_pixel(image, node), kMuted)) << node;
    EXPECT_TRUE(near(face_pixel(image, node, 0), kMutedBorder)) << "the 1-px border " << node;
  }

  // Focusing leave's focus node widens its border to 2, so column 1 shows the ring.
  card_input().set_focus(host_->bar.instance(), ui::item_node(bar(), &bar().leave.focus));
  image = card_frame();
  EXPECT_TRUE(near(face_pixel(image, 12, 1), kRing)) << "the 2-px focus ring";
  EXPECT_EQ(bar().leave.face.border_width.get(), 2);
}

// The bar exists only in voice, and its icon names and accessible labels come from muted and
// sound_off.
TEST_F(VoiceBarTest, IconsAndLabelsFollowOnlyTheWindowsStates) {
  EXPECT_EQ(host_->bar.instance(), nullptr) << "not in voice";
  connect();
  struct Case {
    bool muted;
    bool sound_off;
    const char* first;
    const char* first_label;
    const char* second;
    const char* second_label;
  };
  for (const Case c :
       {Case{false, false, "mic", "Выключить микрофон", "headphones", "Отключить звук"},
        Case{true, true, "mic-off", "Включить микрофон", "sound-off", "Включить звук"}}) {
    window_->voice().muted.set(c.muted);
    window_->voice().sound_off.set(c.sound_off);
    draw();
    EXPECT_EQ(bar().microphone.content.instance()->icon.icon_name.get(), c.first);
    EXPECT_EQ(
        bar().item_a11y_text(ui::accessible_node_of<&B::microphone>(), ui::A11yTextKind::Label),
        c.first_label);
    EXPECT_EQ(bar().sound.content.instance()->icon.icon_name.get(), c.second);
    EXPECT_EQ(bar().item_a11y_text(ui::accessible_node_of<&B::sound>(), ui::A11yTextKind::Label),
              c.second_label);
  }

  // After the loop both states are still set, so the icon already reads mic-off. The click raises
  // toggle_mute once, but the icon changes only when the window's state does.
  count_toggles();
  click(4);
  draw();
  EXPECT_EQ(raised_, (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(bar().microphone.content.instance()->icon.icon_name.get(), "mic-off")
      << "a press alone changes nothing";

  window_->voice().voice_connected.set(false);
  draw();
  EXPECT_EQ(host_->bar.instance(), nullptr);
}

// Each Tab moves focus on in the order microphone, sound, leave. On each button, Return (sent as a
// newline) and space raise its toggle, so each toggle reaches 2.
TEST_F(VoiceBarTest, ButtonsActOnClickReturnAndSpaceInTabOrder) {
  connect();
  count_toggles();
  VoiceControlBar& b = bar();
  const ButtonCore* buttons[] = {&b.microphone, &b.sound, &b.leave};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(key(ui::key::kTab), ui::EventResult::Accept);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(focused(*buttons[j]), i == j) << i << j;
    EXPECT_EQ(key("\n"), ui::EventResult::Accept);
    EXPECT_EQ(key(" "), ui::EventResult::Accept);
    EXPECT_EQ(key("x"), ui::EventResult::Reject) << "other keys travel on";
    EXPECT_EQ(key(ui::key::kEscape), ui::EventResult::Reject);
  }
  EXPECT_EQ(raised_, (std::vector<int>{2, 2, 2}));

  card_input().clear_focus();
  click(8);
  EXPECT_TRUE(focused(b.sound)) << "a click focuses, then acts";
  // After the click the counts are {2, 3, 2}. The default action on each face adds one to each,
  // and neither the increment action nor the action on the non-face content node adds anything,
  // giving {3, 4, 3}.
  EXPECT_EQ(raised_, (std::vector<int>{2, 3, 2}));
  for (const std::uint32_t face : kFaces) b.perform_item_action(face, ui::ActionDefault{});
  b.perform_item_action(ui::accessible_node_of<&B::microphone>(), ui::ActionIncrement{});
  b.perform_item_action(ui::node_of<&B::microphone, &IconButton<VoiceControlFirstIcon>::content>(),
                        ui::ActionDefault{});
  EXPECT_EQ(raised_, (std::vector<int>{3, 4, 3}));
}

TEST_F(VoiceBarTest, AnOpenDialogMakesTheBarInertButKeepsItsStates) {
  connect();
  count_toggles();
  window_->voice().muted.set(true);
  // The dialog is set on the main window, and render() is needed before the bar's state reflects
  // it. Then clicks, default actions and Tab all do nothing, yet the muted fill still draws.
  window_->dialogs().active_dialog.set(Dialog::settings);
  render();
  draw();
  for (const std::uint32_t face : kFaces) {
    EXPECT_EQ(bar().item_a11y_text(face, ui::A11yTextKind::Enabled), "false") << face;
    click(face);
    bar().perform_item_action(face, ui::ActionDefault{});
  }
  EXPECT_EQ(key(ui::key::kTab), ui::EventResult::Accept);
  EXPECT_FALSE(focused(bar().microphone) || focused(bar().sound) || focused(bar().leave));
  EXPECT_EQ(raised_, (std::vector<int>{0, 0, 0}));
  EXPECT_TRUE(near(face_pixel(card_frame(), 4), kMuted)) << "the muted fill stays";

  // Closing the dialog re-enables the buttons, and a click on leave raises toggle_voice.
  window_->dialogs().active_dialog.set(Dialog::none);
  render();
  EXPECT_EQ(bar().item_a11y_text(ui::accessible_node_of<&B::leave>(), ui::A11yTextKind::Enabled),
            "true");
  click(12);
  EXPECT_EQ(raised_, (std::vector<int>{0, 0, 1}));
}

TEST_F(VoiceBarTest, AnswersTheComponentOperations) {
  connect();
  VoiceControlBar& b = bar();
  // The bar has 16 nodes. Only the three faces carry a role, button actions and labels, and the
  // three dynamic content nodes take indexes 0 to 2 in order.
  ASSERT_EQ(b.item_array().size(), 16U);
  const std::uint32_t dynamic_nodes[] = {5, 9, 13};
  for (std::uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(b.item_array()[dynamic_nodes[i]].kind, ui::NodeKind::Dynamic);
    EXPECT_EQ(b.item_array()[dynamic_nodes[i]].dynamic_index, i);
  }
  const char* labels[] = {"Выключить микрофон", "Отключить звук", "Выйти"};
  for (std::uint32_t node = 0; node < 16; ++node) {
    const std::uint32_t* face = std::find(std::begin(kFaces), std::end(kFaces), node);
    const bool is_face = face != std::end(kFaces);
    EXPECT_EQ(b.item_role(node), is_face ? ui::ItemRole::Button : ui::ItemRole::None) << node;
    EXPECT_EQ(b.item_actions(node), is_face ? ui::kButtonActions : ui::ActionSet{}) << node;
    if (is_face) {
      EXPECT_EQ(b.item_a11y_text(node, ui::A11yTextKind::Label), labels[face - std::begin(kFaces)]);
      EXPECT_EQ(b.item_a11y_text(node, ui::A11yTextKind::Enabled), "true");
    } else {
      EXPECT_EQ(b.item_a11y_text(node, ui::A11yTextKind::Label), std::nullopt) << node;
    }
  }
  EXPECT_FALSE(b.first_icon_name.get().empty());
  EXPECT_FALSE(b.second_icon_name.get().empty());
  EXPECT_EQ(b.microphone.content.instance()->item_role(
                ui::node_of<&VoiceControlFirstIcon::icon, &ui::Icon::image>()),
            ui::ItemRole::Image);
  EXPECT_EQ(b.sound.content.instance()->item_role(
                ui::node_of<&VoiceControlSecondIcon::icon, &ui::Icon::image>()),
            ui::ItemRole::Image);
  const VoiceControlLeaveLabel& leave = *b.leave.content.instance();
  EXPECT_EQ(leave.item_role(ui::node_of<&VoiceControlLeaveLabel::text>()), ui::ItemRole::Text);
  EXPECT_EQ(
      leave.item_a11y_text(ui::node_of<&VoiceControlLeaveLabel::text>(), ui::A11yTextKind::Label),
      "Выйти");
  EXPECT_EQ(leave.text.color.get(), ui::Brush(ui::Color::from_rgb(0xFFB2BC)));
  EXPECT_EQ(leave.text.font_weight.get(), 500);
  for (const ButtonCore* button :
       {static_cast<const ButtonCore*>(&b.microphone), static_cast<const ButtonCore*>(&b.sound),
        static_cast<const ButtonCore*>(&b.leave)}) {
    EXPECT_EQ(button->touch.mouse_cursor.get(), ui::MouseCursor::Pointer);
  }
}

// Hovering the microphone and focusing sound leave references in the dispatcher. After leaving,
// the trace shows the bar unregistering, each content component released in declaration order, and
// then the bar finishing; the dispatcher no longer refers to the bar.
TEST_F(VoiceBarTest, LeavingVoiceReleasesTheButtonsThenTheIconsAndTheLabel) {
  connect();
  card_input().pointer_moved(20, 20);  // hovers the microphone button
  card_input().set_focus(host_->bar.instance(), ui::item_node(bar(), &bar().sound.focus));
  draw();
  std::shared_ptr<VoiceControlBar> b = host_->bar.instance();
  const std::vector<ui::ComponentWeak> weak{b, b->microphone.content.instance(),
                                            b->sound.content.instance(),
                                            b->leave.content.instance()};
  ui::TeardownTrace trace;
  host_context_->teardown_trace = &trace;
  trace.name(*b, "bar");
  // Dropping the test's reference leaves the host as the bar's only owner, so clearing
  // voice_connected destroys the bar during draw().
  b.reset();
  window_->voice().voice_connected.set(false);
  draw();
  host_context_->teardown_trace = nullptr;

  const std::vector<std::string> expected{"bar unregister",
                                          "  VoiceControlFirstIcon unregister",
                                          "  VoiceControlFirstIcon self",
                                          "  VoiceControlFirstIcon parent",
                                          "  VoiceControlFirstIcon shared",
                                          "  VoiceControlSecondIcon unregister",
                                          "  VoiceControlSecondIcon self",
                                          "  VoiceControlSecondIcon parent",
                                          "  VoiceControlSecondIcon shared",
                                          "  VoiceControlLeaveLabel unregister",
                                          "  VoiceControlLeaveLabel self",
                                          "  VoiceControlLeaveLabel parent",
                                          "  VoiceControlLeaveLabel shared",
                                          "bar self",
                                          "bar parent",
                                          "bar shared"};
  EXPECT_EQ(trace.lines(), expected);
  for (const ui::ComponentWeak& w : weak) EXPECT_EQ(w.lock(), nullptr);
  EXPECT_FALSE(card_input().refers_to(weak[0]));
}

TEST_F(VoiceBarTest, FiveHundredConnectionsLeaveTheHeapFlat) {
  // Each cycle builds the bar, mutes and unmutes it, and tears it down again.
  const auto cycle = [this] {
    connect();
    window_->voice().muted.set(true);
    draw();
    window_->voice().muted.set(false);
    window_->voice().voice_connected.set(false);
    draw();
  };
  // Warms the text and icon caches, which fill during the first few hundred drawings.
  const std::ptrdiff_t grown = testing::heap_growth(300, 500, cycle);
  // A leaked bar would be several kilobytes per cycle.
  EXPECT_LT(grown, 16 * 1024);
}

}  // namespace
}  // namespace qm::client
