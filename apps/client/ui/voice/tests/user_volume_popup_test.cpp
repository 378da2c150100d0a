/*
 * Tests the per-user volume popup inside the workspace: its geometry at two window sizes, the
 * reports it sends from clicks, drags, keys and accessible actions, the rounding of its percentage
 * readout, the look and focus of its buttons, its accessible tree, its teardown order and its heap
 * use over many openings. The fixture records every user_volume_changed call in reports_.
 * reported() empties that list, so each check sees only what happened since the previous one.
 * Tests mostly address popup items by node number: literal 21 and 25 are the mute and reset button
 * faces, 3 is the readout and 4 is the slider.
 */
#include "client/ui/voice/user_volume_popup.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/ui/testing/heap_growth.h"
#include "client/ui/testing/main_window_fixture.h"
#include "ui/input/input_dispatcher.h"
#include "ui/model/item_walk.h"
#include "ui/model/teardown_trace.h"

namespace qm::client {
namespace {

using P = UserVolumePopup;

// The node of a member of the popup: the item, or the widget's accessible item.
template <auto... Path>
std::uint32_t node() {
  return ui::accessible_node_of<Path...>();
}

using Report = std::pair<std::string, float>;

constexpr std::uint32_t kPanel = 0x211C2D;
constexpr std::uint32_t kMuteFace = 0x3B2E5B;
constexpr std::uint32_t kMuteBorder = 0x7050A9;
constexpr std::uint32_t kHovered = 0x2F293E;
constexpr std::uint32_t kPressed = 0x332C45;
constexpr std::uint32_t kRing = 0xAC92FF;

class UserVolumePopupTest : public testing::MainWindowFixture {
 protected:
  // The window size can be set for the parameterized geometry fixture. Reports are recorded from
  // construction on, so a report sent while opening is caught.
  explicit UserVolumePopupTest(int width = 1280, int height = 800)
      : MainWindowFixture(width, height) {
    window_->voice().user_volume_changed.set_handler(
        [this](std::string id, float value) { reports_.emplace_back(std::move(id), value); });
    render();
  }

  // Opens the dialog with a user id, a shown name and a starting volume. The popup exists only
  // after the render that follows.
  void open(const std::string& id, const std::string& name, int volume) {
    window_->states().open_user_volume_dialog(id, name, volume);
    render();
  }
  // Valid only while the dialog is open; once it is closed the instance is null, as the teardown
  // checks show.
  [[nodiscard]] UserVolumePopup& popup() {
    return *window_->workspace()->user_volume_popup.instance();
  }
  [[nodiscard]] std::shared_ptr<UserVolumePopup> popup_rc() {
    return window_->workspace()->user_volume_popup.instance();
  }

  // Node `node` of the popup in window coordinates.
  [[nodiscard]] ui::ItemRect window_rect(std::uint32_t node) {
    const auto position = ui::item_window_position(popup_rc(), node);
    const ui::ItemRect rect = popup().item_rect(node);
    return {position->first, position->second, rect.width, rect.height};
  }
  [[nodiscard]] std::pair<float, float> centre(std::uint32_t node) {
    const ui::ItemRect rect = window_rect(node);
    return {rect.x + rect.width / 2, rect.y + rect.height / 2};
  }
  // Samples the node's vertical middle, `column` pixels from its left edge. Column 0 hits the
  // border, 1 the focus ring when focused, and the default 3 the face.
  [[nodiscard]] ui::Color face_pixel(const QImage& image, std::uint32_t node, int column = 3) {
    const ui::ItemRect face = window_rect(node);
    return pixel(image, static_cast<int>(face.x) + column,
                 static_cast<int>(face.y + face.height / 2));
  }
  // Unlike a bare press, this renders afterwards, so later pixel and a11y reads see the new state.
  void click(std::uint32_t node) {
    const auto [x, y] = centre(node);
    input().pointer_pressed(x, y, ui::PointerButton::Left);
    input().pointer_released(x, y, ui::PointerButton::Left);
    render();
  }
  // Sends the key with no modifiers to the focused item. Accept means the item used it and Reject
  // means it passes on.
  ui::EventResult key(std::string_view text) {
    const ui::EventResult result =
        input().key_pressed(ui::KeyEvent{.text = std::string(text), .modifiers = {}});
    render();
    return result;
  }
  // What the window reported since the last call.
  std::vector<Report> reported() { return std::exchange(reports_, {}); }
  // Dereferences the optional label, so the readout node must have one.
  std::string readout() {
    return *popup().item_a11y_text(node<&P::readout>(), ui::A11yTextKind::Label);
  }

  std::vector<Report> reports_;
};

// One window size and the window position at which the dialog panel is expected.
struct GeometryCase {
  int width;
  int height;
  float panel_x;
  float panel_y;
};

class UserVolumePopupGeometry : public UserVolumePopupTest,
                                public ::testing::WithParamInterface<GeometryCase> {
 protected:
  UserVolumePopupGeometry() : UserVolumePopupTest(GetParam().width, GetParam().height) {}
};

// The expected panel positions are the window size minus the 460x500 panel, halved: (1280 − 460) /
// 2 = 410, (800 − 500) / 2 = 150, (620 − 460) / 2 = 80 and (640 − 500) / 2 = 70.
TEST_P(UserVolumePopupGeometry, FillsTheDialogFramesContentSlot) {
  const GeometryCase c = GetParam();
  open("u1", "Ann", 100);
  WorkspaceScreen& w = *window_->workspace();
  const auto panel = ui::item_window_position(window_->workspace(), ui::item_node(w, &w.panel));
  EXPECT_EQ(*panel, std::make_pair(c.panel_x, c.panel_y));
  EXPECT_EQ(w.panel.width.get(), 460);
  EXPECT_EQ(w.panel.height.get(), 500);
  // Node 0 is the content column. It sits 25 px in from the panel and spans 460 − 2 × 25 = 410 px.
  // Its y also skips the 34 px title row and a 14 px gap, giving 150 + 73 = 223 in the large
  // window.
  const ui::ItemRect column = window_rect(0);
  EXPECT_EQ(column.x, c.panel_x + 25);
  EXPECT_EQ(column.y, c.panel_y + 25 + 34 + 14);
  EXPECT_EQ(column.width, 410);

  UserVolumePopup& p = popup();
  EXPECT_EQ(p.item_rect(node<&P::range_start>()).x, 0);
  EXPECT_EQ(p.item_rect(node<&P::range_end>()).x + p.item_rect(node<&P::range_end>()).width, 410);
  EXPECT_EQ(p.item_rect(node<&P::range_row>()).height, 32);
  EXPECT_EQ(p.item_rect(node<&P::range_start>()).height, 32);
  EXPECT_EQ(p.item_rect(node<&P::button_row>()).height, 36);
  const ui::ItemRect mute = p.item_rect(node<&P::mute_button, &ButtonCore::root>());
  const ui::ItemRect reset = p.item_rect(node<&P::reset_button, &ButtonCore::root>());
  EXPECT_EQ(mute.height, 34);
  EXPECT_EQ(reset.height, 34);
  EXPECT_EQ(reset.x, mute.x + mute.width + 10);
  EXPECT_GE(mute.width, 64);
  EXPECT_GE(reset.width, 64);
  EXPECT_EQ(p.item_rect(node<&P::readout>()).height, 42);
  EXPECT_GE(p.item_rect(node<&P::slider>()).height, 20);
  // The column's cells follow one another 14 apart.
  for (std::uint32_t node = 1; node < 7; ++node) {
    EXPECT_EQ(p.item_rect(node + 1).y, p.item_rect(node).y + p.item_rect(node).height + 14) << node;
  }

  const QImage image = frame();
  const ui::ItemRect readout = window_rect(3);
  // Scans the readout's rectangle and stops at the first pixel near the accent colour, so any
  // drawn digit passes.
  bool ink = false;
  for (int y = static_cast<int>(readout.y); y < readout.y + readout.height && !ink; ++y) {
    for (int x = static_cast<int>(readout.x); x < readout.x + readout.width && !ink; ++x) {
      ink = near(pixel(image, x, y), kRing);
    }
  }
  EXPECT_TRUE(ink) << "the read-out's violet digits";
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, UserVolumePopupGeometry,
                         ::testing::Values(GeometryCase{1280, 800, 410, 150},
                                           GeometryCase{620, 640, 80, 70}));

TEST_F(UserVolumePopupTest, ReportsEachChangeOnceAndNothingOnOpeningOrClosing) {
  open("u1", "Ann", 100);
  // Opening at 100 for u1 sends nothing.
  EXPECT_EQ(reported(), std::vector<Report>{}) << "opened at the value the tracker saw last";
  EXPECT_EQ(readout(), "100%");
  window_->dialogs().active_dialog.set(Dialog::none);
  render();
  // Opening u2 at 40 differs from the 100 held before, so it is reported once.
  open("u2", "Bob", 40);
  EXPECT_EQ(reported(), (std::vector<Report>{{"u2", 40}})) << "a new opening value, once";

  // Mute sets 0. Clicking it again reports nothing because the value does not change.
  click(21);
  EXPECT_EQ(readout(), "0%");
  EXPECT_EQ(reported(), (std::vector<Report>{{"u2", 0}}));
  click(21);
  EXPECT_EQ(reported(), std::vector<Report>{}) << "already silent";

  // A drag from the handle reports fractional values.
  window_->dialogs().user_volume_value.set(100);
  render();
  (void)reported();
  const ui::ItemRect slider = window_rect(4);
  // With the value at 100 this point is on the handle. The drag moves 1 px, then 40 px, and each
  // move produces one report.
  const float handle_x = slider.x + 195 + 10;
  const float y = slider.y + 10;
  input().pointer_pressed(handle_x, y, ui::PointerButton::Left);
  input().pointer_moved(handle_x + 1, y);
  render();
  input().pointer_moved(handle_x + 40, y);
  render();
  input().pointer_released(handle_x + 40, y, ui::PointerButton::Left);
  render();
  const std::vector<Report> dragged = reported();
  ASSERT_EQ(dragged.size(), 2U);
  // A 1 px move maps to a value that is not a whole percent, so the drag does not snap to steps.
  EXPECT_NE(dragged[0].second, std::round(dragged[0].second)) << dragged[0].second;
  EXPECT_EQ(readout(), volume_readout(dragged[1].second));

  // An accessible set-value reports 37, and the reset click then reports 100, in that order.
  popup().perform_item_action(node<&P::slider>(), ui::ActionSetValue{"37"});
  render();
  click(25);
  EXPECT_EQ(reported(), (std::vector<Report>{{"u2", 37}, {"u2", 100}}));

  // Keys of the focused slider: Right, Left, Home, End.
  input().set_focus(popup_rc(), ui::item_node(popup(), &popup().slider.focus));
  for (const auto& [text, expected] :
       std::vector<std::pair<std::string_view, float>>{{ui::key::kRight, 101},
                                                       {ui::key::kLeft, 100},
                                                       {ui::key::kHome, 0},
                                                       {ui::key::kEnd, 200}}) {
    EXPECT_EQ(key(text), ui::EventResult::Accept) << text;
    EXPECT_EQ(reported(), (std::vector<Report>{{"u2", expected}})) << text;
  }

  // 57.5 is reported unrounded; only the readout rounds it to 58%.
  popup().perform_item_action(node<&P::slider>(), ui::ActionSetValue{"57.5"});
  render();
  EXPECT_EQ(reported(), (std::vector<Report>{{"u2", 57.5F}}));
  EXPECT_EQ(readout(), "58%") << "halves round away from zero";
  // "nan" is rejected: nothing is reported and the stored value stays 57.5.
  popup().perform_item_action(node<&P::slider>(), ui::ActionSetValue{"nan"});
  render();
  EXPECT_EQ(reported(), std::vector<Report>{}) << "not a number is no value";
  EXPECT_EQ(window_->dialogs().user_volume_value.get(), 57.5F);

  // Closing drops the popup and sends no report.
  window_->dialogs().active_dialog.set(Dialog::none);
  render();
  EXPECT_EQ(window_->workspace()->user_volume_popup.instance(), nullptr);
  EXPECT_EQ(reported(), std::vector<Report>{});

  // Reopening for u3 shows the new name and sets the slider to 150.
  open("u3", "Cleo", 150);
  EXPECT_EQ(popup().item_a11y_text(node<&P::title>(), ui::A11yTextKind::Label), "Cleo");
  EXPECT_EQ(readout(), "150%");
  EXPECT_EQ(popup().slider.value.get(), 150);
}

// 0.4 rounds to 0% and 0.5 to 1%. 199.49 gives 199%, and 250 gives 250%, so the readout does not
// clamp to the slider's 200.
TEST(VolumeReadout, RoundsHalvesAwayFromZero) {
  const std::pair<float, const char*> cases[] = {{100, "100%"}, {57.5F, "58%"},    {0.4F, "0%"},
                                                 {0.5F, "1%"},  {199.49F, "199%"}, {250, "250%"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(volume_readout(value), text) << value;
}

// The popup counts as a modal, yet its own buttons still draw their states and respond.
TEST_F(UserVolumePopupTest, ButtonsKeepTheirLookAndActWhileTheirDialogIsOpen) {
  open("u1", "Ann", 100);
  EXPECT_TRUE(window_->ui_state().modal_open.get());
  QImage image = frame();
  EXPECT_TRUE(near(face_pixel(image, 21), kMuteFace));
  EXPECT_TRUE(near(face_pixel(image, 21, 0), kMuteBorder));
  EXPECT_TRUE(near(face_pixel(image, 25), kPanel)) << "transparent at rest";

  // Hovering and pressing reset changes its face colour in each state and shows the pointer
  // cursor.
  const auto [x, y] = centre(25);
  input().pointer_moved(x, y);
  EXPECT_TRUE(near(face_pixel(frame(), 25), kHovered));
  input().pointer_pressed(x, y, ui::PointerButton::Left);
  EXPECT_TRUE(near(face_pixel(frame(), 25), kPressed));
  EXPECT_EQ(input().mouse_cursor(), ui::MouseCursor::Pointer);
  input().pointer_released(x, y, ui::PointerButton::Left);
  // After the pointer leaves, reset keeps the focus from its click, so the ring is drawn at column
  // 1 with a 2 px border.
  input().pointer_left();
  EXPECT_TRUE(popup().reset_button.focus.has_focus.get()) << "a click focuses";
  image = frame();
  EXPECT_TRUE(near(face_pixel(image, 25, 1), kRing));
  EXPECT_EQ(popup().reset_button.face.border_width.get(), 2);

  click(21);
  EXPECT_TRUE(popup().mute_button.focus.has_focus.get());
  EXPECT_EQ(reported(), (std::vector<Report>{{"u1", 0}}));
  EXPECT_TRUE(near(face_pixel(frame(), 21, 1), kRing));

  // Enter on reset and Space on mute each trigger the button once.
  input().set_focus(popup_rc(), ui::item_node(popup(), &popup().reset_button.focus));
  EXPECT_EQ(key("\n"), ui::EventResult::Accept);
  EXPECT_EQ(reported(), (std::vector<Report>{{"u1", 100}}));
  input().set_focus(popup_rc(), ui::item_node(popup(), &popup().mute_button.focus));
  EXPECT_EQ(key(" "), ui::EventResult::Accept);
  EXPECT_EQ(reported(), (std::vector<Report>{{"u1", 0}}));
  EXPECT_EQ(key("x"), ui::EventResult::Reject) << "other keys travel on";
  // The accessible default action on reset acts like a click and reports 100.
  popup().perform_item_action(node<&P::reset_button>(), ui::ActionDefault{});
  render();
  EXPECT_EQ(reported(), (std::vector<Report>{{"u1", 100}}));
}

TEST_F(UserVolumePopupTest, AnswersTheComponentOperations) {
  open("u1", "Ann", 100);
  UserVolumePopup& p = popup();
  // The popup has 29 nodes. Nodes 22 and 26 are dynamic, and 26 is the second dynamic slot, index
  // 1.
  ASSERT_EQ(p.item_array().size(), 29U);
  EXPECT_EQ(p.item_array()[22].kind, ui::NodeKind::Dynamic);
  EXPECT_EQ(p.item_array()[26].kind, ui::NodeKind::Dynamic);
  EXPECT_EQ(p.item_array()[26].dynamic_index, 1U);
  // Pairs of node and parent; for example, the mute face 21 sits under 19 and the reset face 25
  // under 20.
  const std::pair<std::uint32_t, std::uint32_t> parents[] = {
      {8, 4}, {11, 4}, {12, 10}, {15, 11}, {16, 5}, {19, 6}, {21, 19}, {24, 21}, {25, 20}};
  for (auto [node, parent] : parents) EXPECT_EQ(p.item_array()[node].parent, parent) << node;

  // Only nodes 1, 2, 3, 7, 16 and 18 are text, 4 is the slider, and 21 and 25 are buttons; every
  // other node has no role.
  for (std::uint32_t node = 0; node < 29; ++node) {
    ui::ItemRole role = ui::ItemRole::None;
    if (node == 1 || node == 2 || node == 3 || node == 7 || node == 16 || node == 18) {
      role = ui::ItemRole::Text;
    } else if (node == 4) {
      role = ui::ItemRole::Slider;
    } else if (node == 21 || node == 25) {
      role = ui::ItemRole::Button;
    }
    EXPECT_EQ(p.item_role(node), role) << node;
  }
  using K = ui::A11yTextKind;
  EXPECT_EQ(p.item_a11y_text(node<&P::title>(), K::Label), "Ann");
  EXPECT_EQ(p.item_a11y_text(node<&P::explanation>(), K::Label),
            "Эта громкость меняется только у вас.\nНастройка сохранится для этого пользователя.");
  EXPECT_EQ(p.item_a11y_text(node<&P::readout>(), K::Label), "100%");
  EXPECT_EQ(p.item_a11y_text(node<&P::slider>(), K::Label),
            "Громкость пользователя от 0 до 200 процентов");
  EXPECT_EQ(p.item_a11y_text(node<&P::slider>(), K::Orientation), "horizontal");
  EXPECT_EQ(p.item_a11y_text(node<&P::slider>(), K::Value), "100");
  EXPECT_EQ(p.item_a11y_text(node<&P::slider>(), K::ValueMinimum), "0");
  EXPECT_EQ(p.item_a11y_text(node<&P::slider>(), K::ValueMaximum), "200");
  EXPECT_EQ(p.item_a11y_text(node<&P::slider>(), K::ValueStep), "1");
  EXPECT_EQ(p.item_a11y_text(node<&P::slider>(), K::Enabled), "true");
  EXPECT_EQ(p.item_actions(node<&P::slider>()), ui::kSliderActions);
  EXPECT_EQ(p.item_actions(node<&P::slider>()), ui::ActionSet{0x26});
  EXPECT_EQ(p.item_a11y_text(node<&P::range_start>(), K::Label), "0% · без звука");
  EXPECT_EQ(p.item_a11y_text(node<&P::range_end>(), K::Label), "200%");
  EXPECT_EQ(p.item_a11y_text(node<&P::mute_button>(), K::Label), "Выключить звук");
  EXPECT_EQ(p.item_a11y_text(node<&P::reset_button>(), K::Label), "Вернуть 100%");
  for (const std::uint32_t face : {21U, 25U}) {
    EXPECT_EQ(p.item_a11y_text(face, K::Enabled), "true") << "the dialog's own buttons";
    EXPECT_EQ(p.item_actions(face), ui::kButtonActions);
  }
  // Actions belong to the face node, so the button's root node has none.
  EXPECT_EQ(p.item_actions(node<&P::mute_button, &ButtonCore::root>()), ui::ActionSet{});
  EXPECT_EQ(p.item_a11y_text(node<&P::slider, &ui::Slider::track>(), K::Label), std::nullopt);
  // Each button's caption is a separate component with its own text node and label.
  EXPECT_EQ(p.mute_button.content.instance()->item_a11y_text(
                ui::node_of<&UserVolumeMuteLabel::text>(), K::Label),
            "Выключить звук");
  EXPECT_EQ(
      p.reset_button.content.instance()->item_role(ui::node_of<&UserVolumeResetLabel::text>()),
      ui::ItemRole::Text);

  // Text from the server stays plain: a long name on one elided line, a long status wrapped.
  const auto measured_height = [this](const ui::TextItem& text) {
    return ui::text_limits(measurer_, text.style(), text.text.get(), ui::Orientation::Vertical, 410,
                           0)
        .preferred;
  };
  const float one_line = measured_height(p.title);
  const float status_line = measured_height(p.range_start);
  // A 300 character name stays one line tall and is elided. The error status of about 200
  // characters wraps onto at least three status lines, and its cell grows to fit.
  window_->dialogs().user_volume_name.set(std::string(300, 'W'));
  window_->dialogs().dialog_status.set("Ошибка сервера: " + std::string(60, 'x') + " " +
                                       std::string(60, 'y') + " " + std::string(60, 'z'));
  render();
  EXPECT_EQ(measured_height(p.title), one_line);
  EXPECT_EQ(p.item_rect(node<&P::title>()).width, 410);
  EXPECT_EQ(p.title.overflow.get(), ui::TextOverflow::Elide);
  EXPECT_EQ(p.item_rect(node<&P::status>()).width, 410);
  EXPECT_GE(measured_height(p.status), 3 * status_line) << "wrapped onto lines";
  EXPECT_GE(p.item_rect(node<&P::status>()).height, measured_height(p.status));
  EXPECT_EQ(p.status.color.get(), ui::Brush(ui::Color::from_rgb(0xFF8A99)));
}

TEST_F(UserVolumePopupTest, ClosingReleasesThePopupThenItsTwoCaptions) {
  open("u1", "Ann", 100);
  // Focus on the slider and hover on reset make the input dispatcher refer to the popup before it
  // closes.
  input().set_focus(popup_rc(), ui::item_node(popup(), &popup().slider.focus));
  const auto [x, y] = centre(25);
  input().pointer_moved(x, y);
  render();
  // Keeps weak references to the popup and both captions to check afterwards that all of them are
  // freed.
  std::shared_ptr<UserVolumePopup> p = popup_rc();
  const std::vector<ui::ComponentWeak> weak{p, p->mute_button.content.instance(),
                                            p->reset_button.content.instance()};
  ui::TeardownTrace trace;
  context_->teardown_trace = &trace;
  trace.name(*p, "popup");
  // Dropping the test's own strong reference means closing the dialog is what ends the popup.
  p.reset();
  window_->dialogs().active_dialog.set(Dialog::none);
  render();
  context_->teardown_trace = nullptr;

  // The popup unregisters first. Then each caption goes through all four steps, and only after
  // that does the popup finish its own.
  const std::vector<std::string> expected{"popup unregister",
                                          "  UserVolumeMuteLabel unregister",
                                          "  UserVolumeMuteLabel self",
                                          "  UserVolumeMuteLabel parent",
                                          "  UserVolumeMuteLabel shared",
                                          "  UserVolumeResetLabel unregister",
                                          "  UserVolumeResetLabel self",
                                          "  UserVolumeResetLabel parent",
                                          "  UserVolumeResetLabel shared",
                                          "popup self",
                                          "popup parent",
                                          "popup shared"};
  EXPECT_EQ(trace.lines(), expected);
  for (const ui::ComponentWeak& w : weak) EXPECT_EQ(w.lock(), nullptr);
  // Once the popup is gone, the dispatcher no longer refers to it, even though it had focus and
  // hover.
  EXPECT_FALSE(input().refers_to(weak[0]));
  // The value outlives the slider it was linked to.
  window_->dialogs().user_volume_value.set(30);
  EXPECT_EQ(window_->dialogs().user_volume_value.get(), 30);
}

TEST_F(UserVolumePopupTest, FiveHundredOpeningsLeaveTheHeapFlat) {
  int step = 0;
  // Each cycle opens the dialog for one of three users, sets a value below 200, closes it and
  // delivers posted events, so deferred deletions happen within the cycle.
  const auto cycle = [&] {
    open("u" + std::to_string(step % 3), "Ann", 100);
    popup().perform_item_action(node<&P::slider>(), ui::ActionSetValue{std::to_string(step % 200)});
    render();
    window_->dialogs().active_dialog.set(Dialog::none);
    render();
    QCoreApplication::sendPostedEvents();
    ++step;
  };
  // Warms the text caches, which fill during the first few hundred drawings and then rise
  // and fall by some tens of kilobytes.
  const std::ptrdiff_t grown = testing::heap_growth(300, 500, cycle);
  // A leaked popup would be tens of kilobytes per cycle, megabytes over the run.
  EXPECT_LT(grown, 128 * 1024);
}

}  // namespace
}  // namespace qm::client
