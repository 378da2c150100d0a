/*
 * Drives a VoiceRoster inside a rendered test window and checks its heights, texts, colours,
 * pointer and key handling, accessibility answers, binding wake-ups, teardown order and heap use.
 * RosterFixture builds a test main window and a real ui::Window that share one step queue, ticker
 * and text measurer, then mounts RosterHost as the window root. The host binds the roster's
 * entries to the main window's voice roster and forwards volume requests to the dialog state.
 * Tests change the roster by putting a new model into that state through show(), which renders
 * before geometry, texts or pixels are read.
 */
#include "client/ui/voice/voice_roster.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/ui/testing/test_window.h"
#include "expect_fatal.h"
#include "platform/testing/heap.h"
#include "ui/anim/ticker.h"
#include "ui/input/input_dispatcher.h"
#include "ui/model/item_walk.h"
#include "ui/model/teardown_trace.h"
#include "ui/property/event_step.h"
#include "ui/render/window.h"
#include "ui/text/qt_text_measurer.h"

namespace qm::client {
namespace {

// Window fill. AvatarAndChipPixels expects the chip pixel at rest to match this same colour.
constexpr ui::Color kBackground = ui::Color::from_rgb(0x191722);
// Roster origin in window coordinates; pointer and pixel positions below are built from it, e.g.
// kChipX = kX + 170 = 188.
constexpr float kX = 18;
constexpr float kY = 20;
// Roster width; rows, header, note and scroll view are all expected to take it, and the chip sits
// at 196 - 30 = 166.
constexpr float kWidth = 196;
// The list starts under the header: 22 + 5.
constexpr float kListTop = kY + 27;

// A window that shows one roster where the members column puts it.
class RosterHost final : public ui::ComponentOf<RosterHost> {
 public:
  // Keeps the main window so init's bindings and the volume handler can reach its voice and dialog
  // state.
  RosterHost(ui::ComponentLinks links, MainWindow& main)
      : ComponentOf(std::move(links)), main_(main) {}

  ui::WindowItem root;
  VoiceRoster roster;
  // Counts volume requests; tests compare it before and after each gesture to prove one opening or
  // none.
  int opened = 0;

  // Nests the roster's declared tree under this host's root item, with dynamic_parts forwarding
  // the roster's dynamic parts under the same member.
  static ui::NodeDecl declare_tree() {
    return ui::item<&RosterHost::root>(VoiceRoster::declare_tree<&RosterHost::roster>());
  }
  static constexpr auto dynamic_parts() {
    return VoiceRoster::dynamic_parts<&RosterHost::roster>();
  }

  // Fixes the roster at (kX, kY) with width kWidth, so the coordinates used in the tests are
  // known.
  void init() override {
    root.background.set(kBackground);
    roster.init(*this, main_.ui_state());
    roster.root.x.set(kX);
    roster.root.y.set(kY);
    roster.width.set(kWidth);
    // Reading main's voice_roster inside the binding makes every show() that puts a new model
    // there reach the roster.
    roster.entries.set_binding([this] { return main_.voice().voice_roster.get(); });
    // Counts the request first, then opens the dialog with the row's id, nickname and volume,
    // which RightReleaseOverAnotherRowOpensThePopupOnce reads back.
    roster.open_user_volume.set_handler(
        [this](const std::string& id, const std::string& nickname, int volume) {
          ++opened;
          main_.states().open_user_volume_dialog(id, nickname, volume);
        });
  }

  static ui::A11yList accessible_parts() { return ui::accessible(ui::a11y<&RosterHost::roster>()); }

 private:
  MainWindow& main_;
};

// The user's own entry; its volume of 100 plays no part in the state line, which for a self entry
// depends only on muted.
VoiceRosterEntry self_entry(bool muted = false) {
  return {.id = "me", .nickname = "Я", .volume = 100, .is_self = true, .muted = muted};
}
// Builds another participant whose nickname is "Ник " + id, e.g. other("b", 100) gives "Ник b",
// the text the accessibility checks expect.
VoiceRosterEntry other(std::string id, int volume, bool muted = false) {
  return {.id = id, .nickname = "Ник " + id, .volume = volume, .muted = muted};
}
// Gives count entries with ids u0, u1, … and all at volume 100.
std::vector<VoiceRosterEntry> others(std::size_t count) {
  std::vector<VoiceRosterEntry> rows;
  for (std::size_t i = 0; i < count; ++i) {
    rows.push_back(other("u" + std::to_string(i), 100));
  }
  return rows;
}

// Copies one pixel's four channels out of the snapshot into a ui::Color.
ui::Color pixel(const QImage& image, int x, int y) {
  const QColor c = image.pixelColor(x, y);
  return ui::Color{static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                   static_cast<std::uint8_t>(c.blue()), static_cast<std::uint8_t>(c.alpha())};
}

::testing::AssertionResult near(ui::Color actual, std::uint32_t rgb) {
  // Passes when red, green and blue are each within 2 of rgb; alpha is not compared, so small
  // blending differences still pass.
  const ui::Color expected = ui::Color::from_rgb(rgb);
  for (auto [a, e] : {std::pair{actual.red, expected.red}, std::pair{actual.green, expected.green},
                      std::pair{actual.blue, expected.blue}}) {
    // The uint8_t channels promote to int, so a - e may be negative and abs gives the distance.
    if (std::abs(a - e) > 2) {
      return ::testing::AssertionFailure()
             << "got #" << std::hex << (actual.red << 16 | actual.green << 8 | actual.blue)
             << ", expected #" << rgb;
    }
  }
  return ::testing::AssertionSuccess();
}

// Members initialise in declaration order: context's lambda reads window, so window has to stay
// declared above it.
struct RosterFixture : ::testing::Test {
  ui::EventStepQueue queue;
  ui::Ticker ticker;
  ui::QtTextMeasurer measurer;
  std::shared_ptr<MainWindow> main = testing::make_test_window(queue);
  std::shared_ptr<ui::Window> window =
      *ui::Window::create(ui::WindowServices{queue, ticker, measurer, {}, {}});
  // The tree context shares the same queue, ticker, measurer and window, so the host's tree and
  // the window step and measure together.
  std::shared_ptr<ui::TreeContext> context = [this] {
    auto made = std::make_shared<ui::TreeContext>();
    made->step_queue = &queue;
    made->ticker = &ticker;
    made->measurer = &measurer;
    made->window = window;
    return made;
  }();
  std::shared_ptr<RosterHost> host;

  // Motion is switched off in both settings and UI state before the host is built, so one render
  // shows final values and not a transition.
  void SetUp() override {
    main->settings().reduce_motion.set(true);
    main->ui_state().motion_off.set(true);
    host = ui::make_root<RosterHost>(context, *main);
    host->init();
    // 400 x 300 leaves room for the roster at x 18..214 and for the pointer positions the tests
    // use.
    window->resize(400, 300);
    window->set_root(host);
    render();
  }

  // Each call wraps the rows in a new model object; ReplacingAFifteenRowRosterLeavesTheHeapFlat
  // shows that a new model rebuilds every row.
  void show(std::vector<VoiceRosterEntry> rows) {
    main->voice().voice_roster.set(make_row_model(std::move(rows)));
    render();
  }
  void render() { (void)window->render_now(); }
  QImage frame() {
    render();
    return window->snapshot();
  }
  VoiceRoster& roster() { return host->roster; }
  // Null while the empty note is shown instead of the list.
  std::shared_ptr<VoiceRosterList> list() { return roster().list.instance(); }
  std::shared_ptr<VoiceRosterRow> row(std::size_t r) { return list()->rows.row_instance(r); }
  ui::InputDispatcher& input() { return window->input(); }
  // Press and release at the same point, the gesture that opens the volume dialog on another
  // user's row.
  void right_click(float x, float y) {
    input().pointer_pressed(x, y, ui::PointerButton::Right);
    input().pointer_released(x, y, ui::PointerButton::Right);
  }
};

// A missing model and an empty one both show the note; one row keeps the same 76 height. From two
// rows on, the roster is the list plus 27 (118 = 91 + 27). It stops growing at four rows, where
// the scroll bar appears, so ten rows give the same 188.
TEST_F(RosterFixture, HeightsListAndEmptyNoteFollowTheCount) {
  struct Case {
    std::optional<std::size_t> rows;  // none: no model at all
    float roster;
    float list;  // 0: the empty note instead
  };
  for (const Case& c :
       {Case{std::nullopt, 76, 0}, Case{0, 76, 0}, Case{1, 76, 50}, Case{2, 118, 91},
        Case{3, 160, 133}, Case{4, 188, 161}, Case{10, 188, 161}}) {
    SCOPED_TRACE(c.rows ? std::to_string(*c.rows) : "no model");
    if (c.rows) {
      show(others(*c.rows));
    } else {
      // A null model still gives a header count of 0, matched through value_or(0).
      main->voice().voice_roster.set(nullptr);
      render();
    }
    EXPECT_EQ(roster().root.height.get(), c.roster);
    // Minimum and maximum both equal the height: the roster asks for exactly that height from its
    // parent.
    EXPECT_EQ(roster().size_limits(ui::Orientation::Vertical).min, c.roster);
    EXPECT_EQ(roster().size_limits(ui::Orientation::Vertical).max, c.roster);
    EXPECT_EQ(roster().header.text.get(), "В ГОЛОСЕ · " + std::to_string(c.rows.value_or(0)));
    EXPECT_EQ(roster().header.height.get(), 22);
    EXPECT_EQ(roster().header.width.get(), kWidth);
    if (c.list == 0) {
      ASSERT_EQ(list(), nullptr);
      const auto text = roster().empty_text.instance();
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(text->text.text.get(), "Пока никто не подключён");
      EXPECT_EQ(text->text.y.get(), 27);
      EXPECT_EQ(text->text.width.get(), kWidth);
      EXPECT_EQ(text->text.height.get(), 34);
    } else {
      EXPECT_EQ(roster().empty_text.instance(), nullptr);
      ASSERT_NE(list(), nullptr);
      const ui::EmptyItem& view = list()->scroll.root;
      EXPECT_EQ(view.x.get(), 0);
      EXPECT_EQ(view.y.get(), 27);
      EXPECT_EQ(view.width.get(), kWidth);
      EXPECT_EQ(view.height.get(), c.list);
      // The bar appears exactly from four rows, the count where the list height stops growing.
      EXPECT_EQ(list()->scroll.vertical_bar_visible(), *c.rows >= 4);
    }
  }
}

// A single show() must swap the list for the note and back; the weak pointer proves the old list
// object was freed, not hidden.
TEST_F(RosterFixture, OneUpdatePassSwitchesBetweenTheNoteAndTheList) {
  show(others(1));
  std::weak_ptr<VoiceRosterList> was = list();
  show({});
  EXPECT_EQ(was.lock(), nullptr);
  EXPECT_NE(roster().empty_text.instance(), nullptr);
  EXPECT_EQ(roster().header.text.get(), "В ГОЛОСЕ · 0");
  show(others(1));
  EXPECT_EQ(roster().empty_text.instance(), nullptr);
  EXPECT_NE(list(), nullptr);
  // Only one branch instance exists at a time, checked after switching back to the list.
  EXPECT_EQ(roster().branch_count(VoiceRoster::Branch::List), 1U);
  EXPECT_EQ(roster().branch_count(VoiceRoster::Branch::EmptyText), 0U);
}

// The own row has no chip, so its text column runs from 34 to the edge: 196 - 34 = 162. The chip
// is 30 wide at 166 = 196 - 30, 4 down in a 42 row.
TEST_F(RosterFixture, RowLaysOutAvatarTextAndChip) {
  show({self_entry(), other("b", 100)});
  const VoiceRosterRow& own = *row(0);
  EXPECT_EQ(own.root.height.get(), 42);
  EXPECT_EQ(own.volume.instance(), nullptr) << "no chip on the user's own row";
  EXPECT_EQ(own.column.width.get(), kWidth - 34);

  const VoiceRosterRow& b = *row(1);
  EXPECT_EQ(b.root.y.get(), 42);
  EXPECT_EQ(b.avatar.square.x.get(), 0);
  EXPECT_EQ(b.avatar.square.y.get(), 4);
  EXPECT_EQ(b.avatar.square.width.get(), 27);
  EXPECT_EQ(b.column.x.get(), 34);
  EXPECT_EQ(b.column.height.get(), 34);
  const auto chip = b.volume.instance();
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->button.root.x.get(), 166);
  EXPECT_EQ(chip->button.root.y.get(), 4);
  EXPECT_EQ(chip->button.root.width.get(), 30);
  EXPECT_EQ(chip->button.root.height.get(), 28);
  // 9 + 20 + 9 does not fit into 30: the icon keeps its width and starts at the padding.
  const auto icon = chip->button.content.instance();
  EXPECT_EQ(icon->cell.x.get(), 9);
  EXPECT_EQ(icon->icon.image.y.get(), 4);
  EXPECT_EQ(icon->icon.image.width.get(), 20);

  // A nickname longer than the column is cut, not wrapped.
  show({other("long", 100)});
  // The model is replaced outright with a 200-character nickname, which must be elided and must
  // keep the row at 42.
  main->voice().voice_roster.set(make_row_model(std::vector{
      VoiceRosterEntry{.id = "long", .nickname = std::string(200, 'W'), .volume = 100}}));
  render();
  EXPECT_EQ(row(0)->root.height.get(), 42);
  EXPECT_EQ(row(0)->nickname.overflow.get(), ui::TextOverflow::Elide);

  // Four rows bring the bar; rows keep their width under it.
  show(others(4));
  EXPECT_TRUE(list()->scroll.vertical_bar_visible());
  // The viewport loses 14 to the bar (196 - 14 = 182) while rows stay 196 wide.
  EXPECT_EQ(list()->visible_width(), 182);
  EXPECT_EQ(row(0)->root.width.get(), kWidth);
}

// Rules in order: a self entry looks only at muted; otherwise volume -1 gives the update notice
// whatever muted is; then muted; then volume 0; else the percentage with the right-click hint,
// e.g. 150 gives "150% · правый клик".
TEST(VoiceRosterStateLine, RulesInOrder) {
  struct Case {
    bool is_self;
    bool muted;
    int volume;
    const char* line;
  };
  for (const Case& c :
       {Case{true, true, 100, "Вы · микрофон выкл."}, Case{true, false, -1, "Вы в комнате"},
        Case{false, true, -1, "Нужно обновить Quillmoor"},
        Case{false, false, -1, "Нужно обновить Quillmoor"},
        Case{false, true, 0, "Микрофон выключен"}, Case{false, true, 100, "Микрофон выключен"},
        Case{false, false, 0, "Звук выключен у вас"}, Case{false, false, 150, "150% · правый клик"},
        Case{false, false, 100, "100% · правый клик"}}) {
    const VoiceRosterEntry entry{
        .id = "x", .nickname = "n", .volume = c.volume, .is_self = c.is_self, .muted = c.muted};
    EXPECT_EQ(voice_roster_state_line(entry), c.line)
        << c.is_self << " " << c.muted << " " << c.volume;
  }
}

// The state line colour depends on mute alone; both rows are at 100.
TEST_F(RosterFixture, StateLineColourFollowsMute) {
  show({other("a", 100, true), other("b", 100)});
  EXPECT_EQ(row(0)->state.color.get(), ui::Brush(ui::Color::from_rgb(0xAAA3BD)));
  EXPECT_EQ(row(1)->state.color.get(), ui::Brush(ui::Color::from_rgb(0x74E1BB)));
  EXPECT_EQ(row(1)->state.text.get(), "100% · правый клик");
}

// x 22 = kX + 4 falls inside the 27-wide avatar. y 71 lies in the first row (47..89), and each
// next row adds 42. Chip x 187 lies in 184..214; chip_y 107 lies in the second row's chip
// (93..121). The third row's volume -1 dims its chip to 0.48.
TEST_F(RosterFixture, AvatarAndChipPixels) {
  show({self_entry(), other("b", 100), other("c", -1)});
  QImage image = frame();
  EXPECT_TRUE(near(pixel(image, 22, 71), 0x7956BD)) << "the user's own face";
  EXPECT_TRUE(near(pixel(image, 22, 71 + 42), 0x4B5574)) << "someone else's";
  constexpr int kChipX = 187;
  const int chip_y = 65 + 42;
  EXPECT_TRUE(near(pixel(image, kChipX, chip_y), 0x191722)) << "at rest";
  EXPECT_TRUE(near(pixel(image, kChipX, chip_y + 42), 0x1F1C29)) << "#252131 at 0.48";

  // Hover and press colours are read with the pointer held over the chip.
  input().pointer_moved(kChipX, static_cast<float>(chip_y));
  EXPECT_TRUE(near(pixel(frame(), kChipX, chip_y), 0x2F293E)) << "hovered";
  input().pointer_pressed(kChipX, static_cast<float>(chip_y), ui::PointerButton::Left);
  EXPECT_TRUE(near(pixel(frame(), kChipX, chip_y), 0x332C45)) << "pressed";
  input().pointer_released(kChipX, static_cast<float>(chip_y), ui::PointerButton::Left);
  input().pointer_left();
  // x 185 sits just inside the chip's left edge at 184: after the click the chip keeps focus and
  // shows its ring once hover is gone.
  EXPECT_TRUE(near(pixel(frame(), 185, chip_y), 0xAC92FF)) << "the focus ring";
}

// own_y = 47 + 20 = 67 is mid first row; b_y 109 and c_y 151 are the next rows' middles. kRowX 78
// lies over the text column, which starts at kX + 34 = 52.
TEST_F(RosterFixture, RightReleaseOverAnotherRowOpensThePopupOnce) {
  show({self_entry(), other("b", 150, true), other("c", -1)});
  const float own_y = kListTop + 20;
  const float b_y = own_y + 42;
  const float c_y = b_y + 42;
  constexpr float kRowX = kX + 60;

  right_click(kRowX, b_y);
  EXPECT_EQ(host->opened, 1);
  EXPECT_EQ(main->dialogs().user_volume_user_id.get(), "b");
  EXPECT_EQ(main->dialogs().user_volume_name.get(), "Ник b");
  // The entry's int volume 150 reaches the dialog as a float.
  EXPECT_EQ(main->dialogs().user_volume_value.get(), 150.0F);
  EXPECT_EQ(main->dialogs().dialog_status.get(), "");
  EXPECT_EQ(main->dialogs().active_dialog.get(), Dialog::user_volume);
  // Closing the dialog state so the gestures below start from no dialog.
  main->dialogs().active_dialog.set(Dialog::none);

  struct Gesture {
    const char* what;
    std::function<void()> run;
  };
  // Each gesture has to leave the count at 1: the press must be released over the same row, with
  // the right button, on someone else's row that has a volume.
  const std::vector<Gesture> nothing{
      {"pressed, then released outside the row",
       [&] {
         input().pointer_pressed(kRowX, b_y, ui::PointerButton::Right);
         EXPECT_EQ(host->opened, 1) << "a press alone";
         input().pointer_released(kRowX, b_y + 200, ui::PointerButton::Right);
       }},
      {"left click",
       [&] {
         input().pointer_pressed(kRowX, b_y, ui::PointerButton::Left);
         input().pointer_released(kRowX, b_y, ui::PointerButton::Left);
       }},
      {"middle click",
       [&] {
         input().pointer_pressed(kRowX, b_y, ui::PointerButton::Middle);
         input().pointer_released(kRowX, b_y, ui::PointerButton::Middle);
       }},
      {"own row", [&] { right_click(kRowX, own_y); }},
      {"no stream of their own", [&] { right_click(kRowX, c_y); }},
  };
  for (const Gesture& g : nothing) {
    g.run();
    EXPECT_EQ(host->opened, 1) << g.what;
  }
  // Pointer over rows that cannot open shows no hand.
  input().pointer_moved(kRowX, own_y);
  EXPECT_NE(input().mouse_cursor(), ui::MouseCursor::Pointer);
  input().pointer_moved(kRowX, c_y);
  EXPECT_NE(input().mouse_cursor(), ui::MouseCursor::Pointer);
  input().pointer_moved(kRowX, b_y);
  EXPECT_EQ(input().mouse_cursor(), ui::MouseCursor::Pointer);

  // Under an open dialog nothing reacts; after it, the same rows work again.
  main->ui_state().modal_open.set(true);
  render();
  const int before = host->opened;
  right_click(kRowX, b_y);
  EXPECT_EQ(host->opened, before);
  EXPECT_FALSE(row(1)->touch.enabled.get());
  main->ui_state().modal_open.set(false);
  right_click(kRowX, b_y);
  EXPECT_EQ(host->opened, before + 1);
}

// chip_y = 47 + 42 + 18 = 107 and kChipX 188 fall inside the second row's chip.
TEST_F(RosterFixture, ChipOpensByClickKeysAndAccessibleAction) {
  show({self_entry(), other("b", 40), other("c", -1)});
  const float chip_y = kListTop + 42 + 18;
  constexpr float kChipX = kX + 170;

  input().pointer_pressed(kChipX, chip_y, ui::PointerButton::Left);
  input().pointer_released(kChipX, chip_y, ui::PointerButton::Left);
  EXPECT_EQ(host->opened, 1);
  EXPECT_EQ(main->dialogs().user_volume_value.get(), 40.0F);
  VoiceRosterRowVolume& chip = *row(1)->volume.instance();
  // The click gives the chip focus as well as opening the dialog.
  EXPECT_TRUE(chip.button.focus.has_focus.get()) << "focused, then opened";

  // Keys on the focused chip: Return and Space open, anything else travels on.
  for (const char* key : {"\n", " "}) {
    EXPECT_EQ(chip.button.focus.key_pressed.call(ui::KeyEvent{.text = key, .modifiers = {}}),
              ui::EventResult::Accept);
  }
  EXPECT_EQ(chip.button.focus.key_pressed.call(ui::KeyEvent{.text = "a", .modifiers = {}}),
            ui::EventResult::Reject);
  // One click plus Return plus Space make 3; "a" is rejected and opens nothing.
  EXPECT_EQ(host->opened, 3);

  // Accessibility: the action is checked when it runs.
  const std::uint32_t face = ui::accessible_node_of<&VoiceRosterRowVolume::button>();
  EXPECT_EQ(chip.item_role(face), ui::ItemRole::Button);
  EXPECT_EQ(chip.item_a11y_text(face, ui::A11yTextKind::Label), "Громкость: Ник b");
  EXPECT_EQ(chip.item_a11y_text(face, ui::A11yTextKind::Enabled), "true");
  chip.perform_item_action(face, ui::ActionDefault{});
  EXPECT_EQ(host->opened, 4);
  // The Enabled answer and the action both check modal_open when asked, without a render in
  // between.
  main->ui_state().modal_open.set(true);
  EXPECT_EQ(chip.item_a11y_text(face, ui::A11yTextKind::Enabled), "false");
  chip.perform_item_action(face, ui::ActionDefault{});
  EXPECT_EQ(host->opened, 4);
  main->ui_state().modal_open.set(false);

  // Row c has volume -1: its chip is disabled, drawn at 0.48, runs no action and shows no hand.
  VoiceRosterRowVolume& dimmed = *row(2)->volume.instance();
  EXPECT_EQ(dimmed.item_a11y_text(face, ui::A11yTextKind::Enabled), "false");
  EXPECT_EQ(dimmed.button.root.opacity.get(), 0.48F);
  dimmed.perform_item_action(face, ui::ActionDefault{});
  EXPECT_EQ(host->opened, 4);
  input().pointer_moved(kChipX, chip_y + 42);
  EXPECT_NE(input().mouse_cursor(), ui::MouseCursor::Pointer);
}

TEST_F(RosterFixture, ComponentAnswers) {
  show({other("b", 100)});
  const std::uint32_t header = ui::node_of<&RosterHost::roster, &VoiceRoster::header>();
  EXPECT_EQ(host->item_role(ui::node_of<&RosterHost::roster, &VoiceRoster::root>()),
            ui::ItemRole::None);
  EXPECT_EQ(host->item_role(header), ui::ItemRole::Text);
  EXPECT_EQ(host->item_a11y_text(header, ui::A11yTextKind::Label), "В ГОЛОСЕ · 1");

  VoiceRosterList& l = *list();
  // The list and row item counts are fixed by their declared trees.
  EXPECT_EQ(l.item_array().size(), 30U);
  const std::uint32_t list_root = ui::node_of<&VoiceRosterList::scroll, &ui::ScrollView::root>();
  EXPECT_EQ(l.item_role(list_root), ui::ItemRole::List);
  EXPECT_EQ(l.item_a11y_text(list_root, ui::A11yTextKind::Orientation), "vertical");
  EXPECT_EQ(l.size_limits(ui::Orientation::Vertical).min, 50);
  EXPECT_EQ(l.size_limits(ui::Orientation::Vertical).stretch, 1);

  VoiceRosterRow& r = *row(0);
  EXPECT_EQ(r.item_array().size(), 10U);
  EXPECT_EQ(r.item_role(ui::node_of<&VoiceRosterRow::nickname>()), ui::ItemRole::Text);
  EXPECT_EQ(r.item_a11y_text(ui::node_of<&VoiceRosterRow::nickname>(), ui::A11yTextKind::Label),
            "Ник b");
  EXPECT_EQ(r.item_a11y_text(ui::node_of<&VoiceRosterRow::state>(), ui::A11yTextKind::Label),
            "100% · правый клик");
  EXPECT_EQ(r.row_index(), 0U);
  EXPECT_EQ(r.size_limits(ui::Orientation::Vertical).min, 42);
  const auto icon = r.volume.instance()->button.content.instance();
  EXPECT_EQ(icon->item_role(ui::node_of<&VoiceRosterRowSettingsIcon::icon, &ui::Icon::image>()),
            ui::ItemRole::Image);
  EXPECT_EQ(icon->icon.icon_name.get(), "settings");

  // Both calls are expected to stop the process with these messages.
  EXPECT_FATAL((void)r.instance_range(1), "invalid dyn_index 1");
  EXPECT_FATAL((void)l.graft_into(host, 0),
               "not yet implemented: generated components cannot be embedded into a foreign "
               "item tree yet");

  show({});
  const auto text = roster().empty_text.instance();
  const std::uint32_t empty = ui::node_of<&VoiceRosterEmptyText::text>();
  EXPECT_EQ(text->item_role(empty), ui::ItemRole::Text);
  EXPECT_EQ(text->item_a11y_text(empty, ui::A11yTextKind::Label), "Пока никто не подключён");
  EXPECT_EQ(text->size_limits(ui::Orientation::Vertical), ui::fixed_limits(34));
}

// VectorModel is built directly so set_row_data can change one row in place. An equal entry must
// wake no binding and keep the row object; a changed volume re-evaluates once.
TEST_F(RosterFixture, AnEqualEntryWakesNoBinding) {
  auto model = std::make_shared<ui::VectorModel<VoiceRosterEntry>>(
      std::vector{other("b", 100), other("c", 100)});
  main->voice().voice_roster.set(model);
  render();
  const std::shared_ptr<VoiceRosterRow> live = row(0);
  int evaluations = 0;
  ui::Property<std::string> watcher;
  watcher.set_binding([&] {
    ++evaluations;
    return live->state.text.get() + live->nickname.text.get();
  });
  (void)watcher.get();
  ASSERT_EQ(evaluations, 1);

  model->set_row_data(0, other("b", 100));
  render();
  (void)watcher.get();
  EXPECT_EQ(evaluations, 1);
  EXPECT_EQ(row(0), live) << "the row was kept";

  model->set_row_data(0, other("b", 70));
  render();
  EXPECT_EQ(watcher.get(), "70% · правый кликНик b");
  EXPECT_EQ(evaluations, 2);
}

TEST_F(RosterFixture, TheLastParticipantLeavingTearsTheListDownRowByRow) {
  show({other("b", 100), other("c", 100)});
  ui::TeardownTrace trace;
  context->teardown_trace = &trace;
  const std::weak_ptr<VoiceRosterRow> first = row(0);
  show({});
  context->teardown_trace = nullptr;

  // The list unregisters first, then each row, its chip and its icon, parent before child. Links
  // are released child first (self, parent, shared), the list's last. Indentation grows by two
  // spaces per depth.
  std::vector<std::string> expected{"VoiceRosterList unregister"};
  auto links = [&expected](const std::string& indent, const std::string& name) {
    for (const char* step : {" self", " parent", " shared"}) {
      expected.push_back(indent + name + step);
    }
  };
  for (int r = 0; r < 2; ++r) {
    expected.insert(expected.end(),
                    {"  VoiceRosterRow unregister", "    VoiceRosterRowVolume unregister",
                     "      VoiceRosterRowSettingsIcon unregister"});
    links("      ", "VoiceRosterRowSettingsIcon");
    links("    ", "VoiceRosterRowVolume");
    links("  ", "VoiceRosterRow");
  }
  links("", "VoiceRosterList");
  EXPECT_EQ(trace.lines(), expected);
  EXPECT_EQ(first.lock(), nullptr);
}

// Fifty warm-up cycles run before the baseline so allocations made only once are already in place.
// After that, 150 cycles of two model swaps must stay under 16 KiB of growth.
TEST_F(RosterFixture, ReplacingAFifteenRowRosterLeavesTheHeapFlat) {
  auto cycle = [this] {
    show(others(15));
    show(others(15));
    // The frames a hidden window asks for wait in the event queue.
    QCoreApplication::sendPostedEvents();
  };
  for (int i = 0; i < 50; ++i) {
    cycle();
  }
  std::weak_ptr<VoiceRosterRow> dropped = row(0);
  show(others(15));
  // The old row has to be freed, or the heap check would be measuring kept rows.
  EXPECT_EQ(dropped.lock(), nullptr) << "a new model object rebuilds the rows";
  const std::size_t before = platform::testing::heap_in_use();
  for (int i = 0; i < 150; ++i) {
    cycle();
  }
  const std::size_t after = platform::testing::heap_in_use();
  EXPECT_LT(after, before + 16 * 1024) << "before " << before << ", after " << after;
}

}  // namespace
}  // namespace qm::client
