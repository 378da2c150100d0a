/*
 * Tests MembersPanel inside PanelHost, a 1280 x 800 host that binds the panel's inputs to a test
 * MainWindow and sends the panel's requests back into that window's dialog state. The fixture
 * builds the step queue, ticker and Qt text measurer first, then the main window and the render
 * window over them, then the host, and renders once. Each test changes the main window's channel,
 * connection, voice or dialog state and renders. It then reads layout numbers, sampled pixels,
 * button presence, accessibility answers or heap growth. Geometry and pixels are read only after a
 * render that follows each change.
 */
#include "client/ui/members/members_panel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/ui/testing/heap_growth.h"
#include "client/ui/testing/test_window.h"
#include "ui/anim/ticker.h"
#include "ui/input/input_dispatcher.h"
#include "ui/model/item_walk.h"
#include "ui/property/event_step.h"
#include "ui/render/window.h"
#include "ui/text/qt_text_measurer.h"

namespace qm::client {
namespace {

constexpr float kWindowWidth = 1280;
constexpr float kWindowHeight = 800;
constexpr float kLeft = kWindowWidth - MembersPanel::kWidth;

// A 67-character id: "qm_" and 64 copies of digit. SetUp installs user('0') as the account id, so
// a row carrying it is the panel's own row.
std::string user(char digit) { return "qm_" + std::string(64, digit); }

// The members column at the right edge of a 1280 x 800 window, bound to a test main window
// the way the workspace binds it.
class PanelHost final : public ui::ComponentOf<PanelHost> {
 public:
  // Keeps only a reference to main; the fixture declares main before host, so the host is
  // destroyed first.
  PanelHost(ui::ComponentLinks links, MainWindow& main)
      : ComponentOf(std::move(links)), main_(main) {}

  ui::WindowItem root;
  MembersPanel panel;

  static ui::NodeDecl declare_tree() {
    // The panel's tree sits under the window item, so the panel's node numbers are offsets from
    // its root inside the host; AccessibleAnswers relies on this.
    return ui::item<&PanelHost::root>(MembersPanel::declare_tree<&PanelHost::panel>());
  }
  static constexpr auto dynamic_parts() { return MembersPanel::dynamic_parts<&PanelHost::panel>(); }
  static ui::A11yList accessible_parts() { return ui::accessible(ui::a11y<&PanelHost::panel>()); }

  void init() override {
    root.background.set(ui::Color::from_rgb(0x111019));
    // panel.init runs before the bindings below replace its inputs with reads of the main window's
    // state.
    panel.init(*this, main_.ui_state());
    // Pins the panel to the right edge: at 1280 wide its x equals kLeft, the base of the pixel and
    // click coordinates in the tests.
    panel.root.x.set_binding([this] { return root.width.get() - MembersPanel::kWidth; });
    panel.panel_height.set_binding([this] { return root.height.get(); });
    panel.channel_name.set_binding([this] { return main_.channel().channel_name.get(); });
    panel.online.set_binding([this] { return main_.connection().online.get(); });
    panel.members.set_binding([this] { return main_.channel().members.get(); });
    panel.voice_roster.set_binding([this] { return main_.voice().voice_roster.get(); });
    panel.account_id.set_binding([this] { return main_.account().account_id.get(); });
    panel.is_admin.set_binding([this] { return main_.channel().is_admin.get(); });
    panel.can_manage_channel.set_binding(
        [this] { return main_.channel().can_manage_channel.get(); });
    panel.request_invite.set_handler([this] { main_.states().open_invite_dialog(); });
    panel.request_user_volume.set_handler(
        [this](const std::string& id, const std::string& nickname, int volume) {
          main_.states().open_user_volume_dialog(id, nickname, volume);
        });
    // Stores the member id before opening the confirmation, so the dialog finds it already set;
    // the remove test checks both values.
    panel.request_remove_member.set_handler([this](const std::string& id) {
      main_.channel().pending_member_id.set(id);
      main_.dialogs().active_dialog.set(Dialog::confirm_remove_member);
    });
  }

 private:
  MainWindow& main_;
};

// The panel's invite button, as accessibility sees it in the host.
std::uint32_t invite_face() {
  // Numbered in the host's tree, so it can go straight to host->item_a11y_text and
  // host->perform_item_action.
  return ui::accessible_node_of<&PanelHost::panel, &MembersPanel::invite>();
}

// The face of a button that is a component of its own.
template <class Part>
std::uint32_t face_of(const Part&) {
  // The argument only picks Part; the node is numbered within that part, so its queries go to the
  // part itself, not to the host.
  return ui::accessible_node_of<&Part::button>();
}

// A model that has a row it cannot answer for.
class GappedModel final : public ui::ListModel<MemberEntry> {
 private:
  // Claims two rows but answers only for row 0; row 1 returns nullopt, a row with no data that the
  // panel still lays out.
  std::size_t count_rows() const override { return 2; }
  std::optional<MemberEntry> data_at(std::size_t row) const override {
    if (row == 0) {
      return MemberEntry{user('a'), "Ann", "Участник"};
    }
    return std::nullopt;
  }
};

ui::Color pixel(const QImage& image, int x, int y) {
  // Samples the frame and converts the channels to ui::Color so near() can compare them.
  const QColor c = image.pixelColor(x, y);
  return ui::Color{static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                   static_cast<std::uint8_t>(c.blue()), static_cast<std::uint8_t>(c.alpha())};
}

::testing::AssertionResult near(ui::Color actual, std::uint32_t rgb) {
  // Passes when red, green and blue each differ by at most 2 from rgb, and ignores alpha: 0x1A1820
  // passes for 0x191722, while 0x1C1722 fails. The uint8 pairs are promoted to int, so the
  // difference can go negative before abs.
  const ui::Color expected = ui::Color::from_rgb(rgb);
  for (auto [a, e] : {std::pair{actual.red, expected.red}, std::pair{actual.green, expected.green},
                      std::pair{actual.blue, expected.blue}}) {
    if (std::abs(a - e) > 2) {
      return ::testing::AssertionFailure()
             << "got #" << std::hex << (actual.red << 16 | actual.green << 8 | actual.blue)
             << ", expected #" << rgb;
    }
  }
  return ::testing::AssertionSuccess();
}

struct PanelFixture : ::testing::Test {
  // The order matters: main, window and context are built from queue, ticker and measurer, and
  // members are constructed top to bottom.
  ui::EventStepQueue queue;
  ui::Ticker ticker;
  ui::QtTextMeasurer measurer;
  std::shared_ptr<MainWindow> main = testing::make_test_window(queue);
  std::shared_ptr<ui::Window> window =
      *ui::Window::create(ui::WindowServices{queue, ticker, measurer, {}, {}});
  // The tree context shares the window's queue, ticker and measurer and points at the window, so
  // the host renders into it.
  std::shared_ptr<ui::TreeContext> context = [this] {
    auto made = std::make_shared<ui::TreeContext>();
    made->step_queue = &queue;
    made->ticker = &ticker;
    made->measurer = &measurer;
    made->window = window;
    return made;
  }();
  std::shared_ptr<PanelHost> host;

  void SetUp() override {
    // Set before the host is made, so the panel's first evaluation already sees motion off and the
    // own account id user('0').
    main->ui_state().motion_off.set(true);
    main->account().account_id.set(user('0'));
    host = ui::make_root<PanelHost>(context, *main);
    host->init();
    // The window gets its 1280 x 800 size before the root is set and the first frame rendered.
    window->resize(static_cast<int>(kWindowWidth), static_cast<int>(kWindowHeight));
    window->set_root(host);
    render();
  }

  MembersPanel& panel() { return host->panel; }
  void render() { (void)window->render_now(); }
  QImage frame() {
    render();
    return window->snapshot();
  }
  ui::InputDispatcher& input() { return window->input(); }
  // Replaces the member model. With with_self the own row comes first and counts towards count:
  // the loop starts at rows.size(), so set_members(3) yields the own row plus Ник 1 and Ник 2 at
  // rows 1 and 2.
  void set_members(std::size_t count, bool with_self = true) {
    std::vector<MemberEntry> rows;
    if (with_self) {
      rows.push_back({user('0'), "Я", "Владелец"});
    }
    for (std::size_t i = rows.size(); i < count; ++i) {
      char hex[3];
      // Other ids are "qm_", 62 'a' and the index as two hex digits, 67 characters like user();
      // index 10 ends in "0a". They stay distinct up to 256 rows.
      std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(i));
      rows.push_back({"qm_" + std::string(62, 'a') + hex, "Ник " + std::to_string(i), "Участник"});
    }
    main->channel().members.set(make_row_model(std::move(rows)));
    render();
  }
  // The row component the list made for row r.
  std::shared_ptr<MemberRow> row(std::size_t r) { return panel().rows.row_instance(r); }
  // A full left click: press and release at the same point.
  void click(float x, float y) {
    input().pointer_pressed(x, y, ui::PointerButton::Left);
    input().pointer_released(x, y, ui::PointerButton::Left);
  }
};

TEST_F(PanelFixture, ColumnGivesTheListWhatTheFixedCellsLeave) {
  const float h = kWindowHeight;
  // With no channel the list starts at 148 and gets what the fixed cells leave: 800 - 376 = 424.
  set_members(3);
  EXPECT_EQ(panel().list.root.y.get(), 148);
  EXPECT_EQ(panel().list.root.height.get(), h - 376);
  EXPECT_EQ(panel().card.y.get(), h - 216);

  // A channel name brings in the voice roster at y 112; the list moves from 148 to 236 and loses
  // the same 88 in height.
  main->channel().channel_name.set("общий");
  render();
  ASSERT_NE(panel().roster.instance(), nullptr);
  EXPECT_EQ(panel().roster.instance()->roster.root.y.get(), 112);
  EXPECT_EQ(panel().roster.instance()->roster.root.x.get(), 18);
  EXPECT_EQ(panel().list.root.y.get(), 236);
  EXPECT_EQ(panel().list.root.height.get(), h - 376 - 88);

  // An empty model adds the hint, 50 high and 12 below the list, so the list gives up 62 more.
  main->channel().members.set(make_row_model<MemberEntry>({}));
  render();
  ASSERT_NE(panel().empty_hint.instance(), nullptr);
  const ui::TextItem& hint = panel().empty_hint.instance()->text;
  EXPECT_EQ(panel().list.root.height.get(), h - 376 - 88 - 62);
  EXPECT_EQ(hint.x.get(), 18);
  EXPECT_EQ(hint.y.get(), panel().list.root.y.get() + panel().list.root.height.get() + 12);
  EXPECT_EQ(hint.width.get(), 196);
  EXPECT_EQ(hint.height.get(), 50);
  EXPECT_EQ(panel().card.y.get(), h - 216) << "whatever the content";

  // Four participants: the roster is 188 high, the list shrinks by 112 more.
  std::vector<VoiceRosterEntry> voices(4, VoiceRosterEntry{.id = user('b'), .nickname = "B"});
  main->voice().voice_roster.set(make_row_model(voices));
  // At 600 high the list would get 600 - 376 - 200 - 62 = -38, where 200 is the four-voice
  // roster's 188 plus its 12 gap (88 before, plus 112); the column holds it at 50 instead.
  window->resize(1280, 600);
  render();
  EXPECT_EQ(panel().list.root.height.get(), 50) << "never below its minimum";
}

TEST_F(PanelFixture, HeaderTextsAndBadge) {
  // With no channel and no member model, the subtitle prompts to pick a channel and the badge
  // reads 0.
  EXPECT_EQ(panel().subtitle.text.get(), "Выбери канал слева");
  EXPECT_EQ(panel().count.text.get(), "0") << "no model";
  main->channel().channel_name.set("общий");
  set_members(12);
  EXPECT_EQ(panel().subtitle.text.get(), "Участники выбранного канала");
  EXPECT_EQ(panel().count.text.get(), "12");
  const ui::TextItem& count = panel().count;
  // The badge is 26 wide, so the count's centre sits at x 13 inside it.
  EXPECT_NEAR(count.x.get() + count.width.get() / 2, 13, 0.5) << "centred in the 26-px badge";
  EXPECT_NEAR(count.y.get() + count.height.get() / 2, 11, 0.5);
  EXPECT_EQ(panel().badge.x.get() + 26, 196) << "the badge ends at the row's end";
  // The caption follows the empty roster: roster top 112, its 76 height, then a 12 gap.
  EXPECT_EQ(panel().caption.text.y.get(), 112 + 76 + 12);
}

TEST_F(PanelFixture, PixelsOfTheColumn) {
  main->channel().channel_name.set("общий");
  main->connection().online.set(true);
  set_members(2);
  // frame() renders before it snapshots, so the state set above is in the image.
  const QImage image = frame();
  EXPECT_TRUE(near(pixel(image, 1148, 792), 0x191722));
  EXPECT_TRUE(near(pixel(image, 1048, 400), 0x302B3E)) << "left border";
  EXPECT_TRUE(near(pixel(image, 1150, 99), 0x302B3E)) << "separator";
  EXPECT_TRUE(near(pixel(image, 1239, 36), 0x31283F)) << "count badge";
  EXPECT_TRUE(near(pixel(image, 1071, 664), 0x2C243B)) << "card";
  // button_x is the invite button's left border column, 18 + 15 in from kLeft, and button_x + 3
  // samples its fill. The invite button's y is relative to the card, so the card's y is added.
  const float button_x = kLeft + 18 + 15;
  const float button_mid = panel().card.y.get() + panel().invite.root.y.get() + 17;
  EXPECT_TRUE(
      near(pixel(image, static_cast<int>(button_x + 3), static_cast<int>(button_mid)), 0x3B2E5B));
  EXPECT_TRUE(
      near(pixel(image, static_cast<int>(button_x), static_cast<int>(button_mid)), 0x7050A9))
      << "the 1-px border";
  EXPECT_TRUE(near(pixel(image, 1070, 270), 0x7956BD)) << "the own row's face";

  // Offline, the button is drawn at opacity 0.48; for red that is 0.48 × 0x25 + 0.52 × 0x2C ≈
  // 40.6, within 2 of 0x29.
  main->connection().online.set(false);
  EXPECT_TRUE(
      near(pixel(frame(), static_cast<int>(button_x + 3), static_cast<int>(button_mid)), 0x292336))
      << "#252131 at 0.48 over the card";
}

TEST_F(PanelFixture, RemoveButtonsFollowTheRights) {
  struct Case {
    bool is_admin;
    bool owns;
    bool buttons;
  };
  // buttons is true exactly in the cases where is_admin || owns, which is also what
  // can_manage_channel is set to. A remove button narrows a row's column from 152 to 114.
  for (const Case& c : {Case{false, false, false}, Case{false, true, true}, Case{true, false, true},
                        Case{true, true, true}}) {
    SCOPED_TRACE(std::to_string(c.is_admin) + std::to_string(c.owns));
    main->channel().is_admin.set(c.is_admin);
    main->channel().can_manage_channel.set(c.is_admin || c.owns);
    set_members(3);
    EXPECT_EQ(row(0)->remove.instance(), nullptr) << "never on the own row";
    EXPECT_TRUE(row(0)->avatar.highlighted.get());
    EXPECT_EQ(row(0)->column.width.get(), 152);
    for (std::size_t r = 1; r < 3; ++r) {
      EXPECT_EQ(row(r)->remove.instance() != nullptr, c.buttons) << r;
      EXPECT_EQ(row(r)->column.width.get(), c.buttons ? 114 : 152);
      EXPECT_FALSE(row(r)->avatar.highlighted.get());
    }
  }
  main->channel().is_admin.set(false);
  main->channel().can_manage_channel.set(false);
  render();
  EXPECT_EQ(row(1)->remove.instance(), nullptr) << "withdrawn in the next pass";
}

TEST_F(PanelFixture, RemoveAsksForTheConfirmationOnlyForARealMember) {
  main->channel().is_admin.set(true);
  set_members(3);
  const auto button = row(1)->remove.instance();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->button.root.x.get(), 168);
  EXPECT_EQ(button->button.root.y.get(), 7);
  EXPECT_EQ(button->item_a11y_text(face_of(*button), ui::A11yTextKind::Label), "Закрыть");
  const float list_top = panel().list.root.y.get();
  // 63 is row 1's top within the list; the point lands 10 into the button at x 168 and 20 down,
  // inside a button placed at y 7.
  click(kLeft + 18 + 168 + 10, list_top + 63 + 20);
  EXPECT_TRUE(button->button.focus.has_focus.get());
  EXPECT_EQ(main->channel().pending_member_id.get(), row(1)->data.get().id);
  EXPECT_EQ(main->dialogs().active_dialog.get(), Dialog::confirm_remove_member);

  // With a modal open the button reports disabled, and its default action opens nothing.
  main->dialogs().active_dialog.set(Dialog::none);
  main->channel().pending_member_id.set("");
  main->ui_state().modal_open.set(true);
  EXPECT_EQ(button->item_a11y_text(face_of(*button), ui::A11yTextKind::Enabled), "false");
  button->perform_item_action(face_of(*button), ui::ActionDefault{});
  EXPECT_EQ(main->dialogs().active_dialog.get(), Dialog::none);
  main->ui_state().modal_open.set(false);

  // A model that answers nothing for a row, and an id that is no account: nothing asked.
  main->channel().members.set(std::make_shared<GappedModel>());
  render();
  ASSERT_NE(row(1)->remove.instance(), nullptr);
  // clicked is called directly, with no pointer hit-testing.
  row(1)->remove.instance()->button.clicked.call();
  main->channel().members.set(make_row_model<MemberEntry>({{"x", "X", "Участник"}}));
  render();
  row(0)->remove.instance()->button.clicked.call();
  // These checks cover both presses above, since nothing resets the state between them.
  EXPECT_EQ(main->channel().pending_member_id.get(), "");
  EXPECT_EQ(main->dialogs().active_dialog.get(), Dialog::none);
}

TEST_F(PanelFixture, InviteButtonOpensTheDialogOnlyWhenItCan) {
  struct Case {
    bool online;
    bool channel;
    bool dialog;
    bool opens;
  };
  for (const Case& c : {Case{true, true, false, true}, Case{false, true, false, false},
                        Case{true, false, false, false}, Case{true, true, true, false}}) {
    SCOPED_TRACE(std::to_string(c.online) + std::to_string(c.channel) + std::to_string(c.dialog));
    main->connection().online.set(c.online);
    main->channel().channel_name.set(c.channel ? "общий" : "");
    main->ui_state().modal_open.set(c.dialog);
    main->dialogs().active_dialog.set(Dialog::none);
    // invite_uses starts at 5 each round, so the check below shows that opening reset it to 1.
    main->dialogs().invite_uses.set(5);
    render();
    EXPECT_EQ(host->item_a11y_text(invite_face(), ui::A11yTextKind::Enabled),
              c.opens ? "true" : "false");
    // Opacity follows only online and channel; an open modal disables the button but leaves it at
    // full opacity, as the last case shows.
    EXPECT_EQ(panel().invite.root.opacity.get(), c.online && c.channel ? 1.0F : 0.48F);
    host->perform_item_action(invite_face(), ui::ActionDefault{});
    EXPECT_EQ(main->dialogs().active_dialog.get(), c.opens ? Dialog::invite : Dialog::none);
    if (c.opens) {
      EXPECT_EQ(main->dialogs().invite_uses.get(), 1);
      // The dialog is closed again so that the Space press below is what reopens it.
      main->dialogs().active_dialog.set(Dialog::none);
    }
    // A disabled scope takes no keys at all; an enabled one opens on Space.
    EXPECT_EQ(panel().invite.focus.enabled.get(), c.opens);
    EXPECT_EQ(panel().invite.touch.enabled.get(), c.opens);
    if (c.opens) {
      EXPECT_EQ(panel().invite.focus.key_pressed.call(ui::KeyEvent{.text = " ", .modifiers = {}}),
                ui::EventResult::Accept);
      EXPECT_EQ(main->dialogs().active_dialog.get(), Dialog::invite) << "Space";
    }
  }
}

TEST_F(PanelFixture, ListScrollsOnlyWhenTheRowsOverflow) {
  set_members(6);
  EXPECT_FALSE(panel().list.vertical_bar_visible()) << "378 <= 424";
  set_members(7);
  EXPECT_TRUE(panel().list.vertical_bar_visible());
  // Seven 63-px rows take 441, so the scroll range is 441 - 424 = 17.
  EXPECT_NEAR(panel().list.vertical_range(), 17, 0.01);
  EXPECT_FALSE(panel().list.horizontal_bar_visible());
}

TEST_F(PanelFixture, AccessibleAnswers) {
  main->channel().channel_name.set("общий");
  set_members(2);
  // The panel's own numbers, from its root wherever a host places it.
  const std::uint32_t panel_root = ui::node_of<&PanelHost::panel, &MembersPanel::root>();
  struct Case {
    std::uint32_t node;
    ui::ItemRole role;
    std::optional<std::string> label;
  };
  for (const Case& c :
       {Case{3, ui::ItemRole::Text, "Участники выбранного канала"},
        Case{6, ui::ItemRole::Text, "УЧАСТНИКИ"}, Case{7, ui::ItemRole::List, std::nullopt},
        Case{11, ui::ItemRole::Text, "Свой круг"}, Case{14, ui::ItemRole::Text, "2"},
        Case{44, ui::ItemRole::Image, std::nullopt}, Case{45, ui::ItemRole::Text, "Вместе лучше"},
        Case{46, ui::ItemRole::Text,
             "Одна ссылка — и друг здесь.\nКоличество входов выбираешь ты."},
        Case{48, ui::ItemRole::Button, "Пригласить друга"},
        Case{53, ui::ItemRole::Text, "Ключ профиля остаётся у тебя"},
        Case{54, ui::ItemRole::Image, std::nullopt}, Case{0, ui::ItemRole::None, std::nullopt}}) {
    // Node numbers are offsets from panel_root; offset 0 is the panel root itself, with no role
    // and no label.
    EXPECT_EQ(host->item_role(panel_root + c.node), c.role) << c.node;
    EXPECT_EQ(host->item_a11y_text(panel_root + c.node, ui::A11yTextKind::Label), c.label)
        << c.node;
  }
  EXPECT_EQ(host->item_a11y_text(panel_root + 7, ui::A11yTextKind::Orientation), "vertical");
  // Node 48 is the invite button and has the button actions; node 47, just before it, offers none.
  EXPECT_EQ(host->item_actions(panel_root + 48), ui::kButtonActions);
  EXPECT_EQ(host->item_actions(panel_root + 47), ui::ActionSet{});
  // The host's tree has the panel's 55 nodes, its four dynamic nodes in panel order.
  EXPECT_EQ(host->item_array().size(), 1U + 55U);
  // Row texts are numbered within the row component, so the queries go to row(1), whose data is
  // Ник 1 from set_members.
  EXPECT_EQ(row(1)->item_a11y_text(ui::node_of<&MemberRow::nickname>(), ui::A11yTextKind::Label),
            "Ник 1");
  EXPECT_EQ(row(1)->item_a11y_text(ui::node_of<&MemberRow::role>(), ui::A11yTextKind::Label),
            "Участник");
}

TEST_F(PanelFixture, FiveHundredSnapshotsOfFiftyMembersLeaveTheHeapFlat) {
  // Each cycle replaces the model with 50 fresh rows, renders, and flushes Qt's posted events so
  // queued work lands inside the cycle.
  auto cycle = [this] {
    set_members(50);
    QCoreApplication::sendPostedEvents();
  };
  const std::ptrdiff_t grown = testing::heap_growth(100, 500, cycle);
  // Growth must stay under 16 KiB across the measured cycles.
  EXPECT_LT(grown, 16 * 1024);
}

}  // namespace
}  // namespace qm::client
