/*
 * Tests of the chat area's empty state, run against a real main window built by the fixture. Each
 * test sets connection, channel or dialog properties on the window, renders, and then reads back
 * the state component, its four optional buttons and pixels of the drawn frame. The fixture's
 * helpers turn a `Which` value into the live button instance, find items in window coordinates,
 * and send pointer and key input through the fixture's input. The cases cover the text, icon and
 * buttons of each state, layout at several window sizes, colours per interaction state, focus and
 * activation, the inert states while busy or while a dialog is open, accessibility roles and node
 * ranges, teardown order, and heap growth over repeated rebuilds. Most helpers call `render()` so
 * that changed properties and dynamic parts have settled before anything is read.
 */
#include "client/ui/conversation/chat_empty_state.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QWindow>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "client/ui/testing/heap_growth.h"
#include "client/ui/testing/main_window_fixture.h"
#include "client/ui/workspace/workspace_screen.h"
#include "expect_fatal.h"
#include "ui/a11y/accessible_bridge.h"
#include "ui/model/item_walk.h"
#include "ui/model/list_model.h"
#include "ui/model/teardown_trace.h"

namespace qm::client {
namespace {

// The workspace's number for the area's empty state among its conditionals and repeaters.
constexpr std::uint32_t kEmptyStateDynamic = 35;

// The face of a button of the empty state, alike in all four.
std::uint32_t face_node() { return ui::accessible_node_of<&EmptyStateSetupButton::button>(); }
// The colour expected where a button draws no face or border, so the sampled pixel shows the
// column behind it.
constexpr std::uint32_t kColumnBackground = 0x1D1B29;

// The four buttons of the state; each is a separate conditional part of `ChatEmptyState`, and only
// the ones the current state asks for are live.
enum class Which { setup, create_channel, have_link, invite };

// A window-space rectangle with defaulted equality and a stream operator, so `EXPECT_EQ` can
// compare two of them and print both on failure.
struct Rect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

std::ostream& operator<<(std::ostream& out, const Rect& r) {
  return out << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

// Defaults to a 1280×800 window; subclasses pass a smaller size to the fixture.
class ChatEmptyStateTest : public testing::MainWindowFixture {
 protected:
  explicit ChatEmptyStateTest(int width = 1280, int height = 800)
      : MainWindowFixture(width, height) {}

  // Renders first so the empty state's conditional reflects the latest properties. The result is
  // null once the state has been dropped, for example after the first message arrives.
  std::shared_ptr<ChatEmptyState> state() {
    render();
    return window_->workspace()->chat.empty_state.instance();
  }

  // Sets both properties before a single render; an empty channel id means no channel is open.
  void go(bool online, std::string channel) {
    window_->connection().online.set(online);
    window_->channel().channel_id.set(std::move(channel));
    render();
  }

  // The aliasing `shared_ptr` constructor shares ownership of the whole button component while
  // pointing at its `button` member. The returned core therefore stays valid even if the
  // conditional drops the part later. The result is null when that button is not live.
  std::shared_ptr<ButtonCore> button(Which which) {
    const std::shared_ptr<ChatEmptyState> s = state();
    const auto core = [](const auto& part) -> std::shared_ptr<ButtonCore> {
      const auto instance = part.instance();
      return instance ? std::shared_ptr<ButtonCore>(instance, &instance->button) : nullptr;
    };
    switch (which) {
      case Which::setup:
        return core(s->setup_button);
      case Which::create_channel:
        return core(s->create_channel_button);
      case Which::have_link:
        return core(s->have_link_button);
      case Which::invite:
        return core(s->invite_button);
    }
    // Reached only for a value outside the four enumerators, because every case in the switch
    // returns.
    return nullptr;
  }

  // Same mapping as `button`, but returns the button component itself, which is what item rects,
  // roles and actions are read from.
  std::shared_ptr<ui::Component> part(Which which) {
    const std::shared_ptr<ChatEmptyState> s = state();
    switch (which) {
      case Which::setup:
        return s->setup_button.instance();
      case Which::create_channel:
        return s->create_channel_button.instance();
      case Which::have_link:
        return s->have_link_button.instance();
      case Which::invite:
        return s->invite_button.instance();
    }
    return nullptr;
  }

  // Item `index` of `component` in window coordinates.
  static Rect window_rect(const std::shared_ptr<ui::Component>& component, std::uint32_t index) {
    // `at` is empty when the item has no window position; the test then gets a zeroed `Rect`, and
    // comparisons with it fail loudly.
    const auto at = ui::item_window_position(component, index);
    const ui::ItemRect size = component->item_rect(index);
    return at ? Rect{at->first, at->second, size.width, size.height} : Rect{};
  }

  // The button's face, `inset` px inside its left edge at mid-height.
  ui::Color face_pixel(Which which, int inset = 3) {
    // The default inset of 3 px samples past a border up to 2 px wide, so it reads the fill. An
    // inset of 1 reads the border itself, which is how the focus test checks the ring colour.
    const Rect face = window_rect(part(which), face_node());
    return pixel(frame(), static_cast<int>(face.x) + inset,
                 static_cast<int>(face.y + face.height / 2));
  }

  std::pair<float, float> centre(Which which) {
    const Rect face = window_rect(part(which), face_node());
    // The middle of the face, the point every pointer helper aims at.
    return {face.x + face.width / 2, face.y + face.height / 2};
  }

  // A press and release at the same point makes a full click. The render afterwards lets the
  // dialog and focus changes the click sets off settle.
  void click(Which which) {
    const auto [x, y] = centre(which);
    input().pointer_pressed(x, y, ui::PointerButton::Left);
    input().pointer_released(x, y, ui::PointerButton::Left);
    render();
  }

  // True only when something holds focus, the part is live, and the focus handle points at that
  // part's `focus` item. Any of these missing gives false.
  bool focused(Which which) {
    const std::optional<ui::ItemHandle> focus = input().focus();
    const std::shared_ptr<ui::Component> owner = part(which);
    return focus && owner && focus->component.lock() == owner &&
           focus->index == ui::item_node(*owner, &button(which)->focus);
  }

  // Sends the text with no modifiers. The result comes from the key handling itself; the render
  // that follows only settles what the key changed.
  ui::EventResult key(std::string text) {
    const ui::EventResult result = input().key_pressed(ui::KeyEvent{std::move(text), {}});
    render();
    return result;
  }

  // Tab until `which` holds the focus; false when a whole round never reaches it.
  bool tab_to(Which which) {
    // The cap of 200 moves keeps the loop finite when the button can never take focus, as in the
    // busy and dialog cases, so `tab_to` then returns false.
    for (int i = 0; i < 200 && !focused(which); ++i) {
      input().move_focus(true);
      render();
    }
    return focused(which);
  }

  // Built in enum order, so comparisons against a case's expected list depend on that order as
  // well as on which buttons are live.
  std::vector<Which> live_buttons() {
    std::vector<Which> live;
    for (const Which which :
         {Which::setup, Which::create_channel, Which::have_link, Which::invite}) {
      if (part(which)) {
        live.push_back(which);
      }
    }
    return live;
  }

  // Clears the active dialog and renders, so the buttons leave their modal-inert state before the
  // next step.
  void close_dialog() {
    window_->dialogs().active_dialog.set(Dialog::none);
    render();
  }
};

// Both offline cases share the title and body and differ only in the icon, while the online cases
// split on whether a channel is open.
TEST_F(ChatEmptyStateTest, ThreeStatesFollowTheConnectionAndTheChannel) {
  struct Case {
    bool online;
    const char* channel;
    const char* title;
    const char* body;
    const char* icon;
    std::vector<Which> buttons;
  };
  const char* offline_body =
      "Открой настройки и подключись к серверу.\nТвой профиль уже сохранён на этом компьютере.";
  const Case cases[] = {
      {false, "", "Устроимся поудобнее?", offline_body, "users", {Which::setup}},
      {false, "c1", "Устроимся поудобнее?", offline_body, "spark", {Which::setup}},
      {true,
       "",
       "Всё начинается с канала",
       "Создай место для друзей или присоединись\nпо приглашению. Каждый канал — ваш маленький "
       "мир.",
       "users",
       {Which::create_channel, Which::have_link}},
      {true,
       "c1",
       "Первое слово за тобой",
       "Здесь пока тихо. Напиши привет\nили пригласи друга по ссылке.",
       "spark",
       {Which::invite}},
  };
  // A weak pointer keeps the test from holding the instance alive, so `lock()` matching each later
  // `state()` shows the same object was kept through every switch.
  const std::weak_ptr<ChatEmptyState> first = state();
  for (const Case& c : cases) {
    go(c.online, c.channel);
    const std::shared_ptr<ChatEmptyState> s = state();
    ASSERT_TRUE(s);
    EXPECT_EQ(first.lock(), s) << "switched in place, never rebuilt";
    EXPECT_EQ(s->item_a11y_text(ui::node_of<&ChatEmptyState::title>(), ui::A11yTextKind::Label),
              c.title)
        << c.channel;
    EXPECT_EQ(s->item_a11y_text(ui::node_of<&ChatEmptyState::body>(), ui::A11yTextKind::Label),
              c.body)
        << c.channel;
    EXPECT_EQ(s->icon.icon_name.get(), c.icon) << c.online << c.channel;
    EXPECT_EQ(live_buttons(), c.buttons) << c.online << c.channel;
  }
}

// Calls `update_dynamic_nodes` directly, with no render, to show one pass swaps every button. Its
// return reports that something changed, and the second call's false shows the parts had settled.
TEST_F(ChatEmptyStateTest, GoingOnlineSwapsTheButtonsInOneUpdatePass) {
  const std::shared_ptr<ChatEmptyState> s = state();
  ASSERT_TRUE(s->setup_button.instance());
  window_->connection().online.set(true);
  EXPECT_TRUE(s->update_dynamic_nodes());
  EXPECT_FALSE(s->setup_button.instance());
  EXPECT_TRUE(s->create_channel_button.instance());
  EXPECT_TRUE(s->have_link_button.instance());
  EXPECT_FALSE(s->update_dynamic_nodes()) << "nothing left to do";

  window_->channel().channel_id.set("c1");
  EXPECT_TRUE(s->update_dynamic_nodes());
  EXPECT_EQ(live_buttons(), std::vector<Which>{Which::invite});
}

// Between 780 and 779 px the state's x moves from 320 to 92, so a layout threshold lies between
// those widths. In every case the text width is the state width less 36, for example 708 − 36 =
// 672, matching the 18 px side offset checked below.
TEST_F(ChatEmptyStateTest, FillsTheAreaBelowTheCardAtEveryWindowSize) {
  struct Case {
    int width;
    int height;
    Rect state;
    float text_width;
  };
  const Case cases[] = {{1280, 800, {320, 285, 708, 415}, 672},
                        {620, 640, {92, 285, 508, 255}, 472},
                        {780, 800, {320, 285, 440, 415}, 404},
                        {779, 800, {92, 285, 667, 415}, 631}};
  for (const Case& c : cases) {
    resize(c.width, c.height);
    const std::shared_ptr<ChatEmptyState> s = state();
    EXPECT_EQ(window_rect(s, 0), c.state) << c.width;
    EXPECT_EQ(s->item_rect(2).width, c.text_width) << c.width;
    EXPECT_EQ(s->item_rect(3).width, c.text_width) << c.width;
    EXPECT_EQ(s->size_limits(ui::Orientation::Vertical).min, ChatEmptyState::kMinHeight);
  }
}

TEST_F(ChatEmptyStateTest, ColumnIsCentredAndTheButtonsSitSideBySide) {
  go(true, "");
  const std::shared_ptr<ChatEmptyState> s = state();
  // The icon box is 54×54 at x 18. The icon inside it sits at 14,14 with side 25, which is (54 −
  // 25) / 2 = 14.5 rounded down.
  const ui::ItemRect box = s->item_rect(1);
  EXPECT_EQ((std::pair{box.x, box.width}), (std::pair{18.0F, 54.0F}));
  EXPECT_EQ(box.height, 54);
  EXPECT_EQ(s->item_rect(5), (ui::ItemRect{14, 14, 25, 25}));
  for (const std::uint32_t text : {2U, 3U}) {
    EXPECT_EQ(s->item_rect(text).x, 18);
    EXPECT_EQ(s->item_rect(text).width, 672);
  }
  const ui::ItemRect row = s->item_rect(4);
  EXPECT_EQ((std::vector<float>{row.x, row.width, row.height}), (std::vector<float>{18, 672, 42}));
  // The column is centred vertically in the 415 px state: the gap above the box and the gap below
  // the button row differ by at most 1 px.
  EXPECT_LE(std::abs(box.y - (415 - (row.y + row.height))), 1) << "as much room above as below";
  EXPECT_EQ(s->item_rect(2).y, box.y + 54 + 14);
  EXPECT_EQ(row.y, s->item_rect(3).y + s->item_rect(3).height + 14);

  // Item 0 of each button is its root. The two buttons are 9 px apart, at least 64 px wide, and
  // their pair is centred within the 672 px row.
  const ui::ItemRect left = part(Which::create_channel)->item_rect(0);
  const ui::ItemRect right = part(Which::have_link)->item_rect(0);
  EXPECT_FLOAT_EQ(right.x - (left.x + left.width), 9);
  EXPECT_GE(left.width, 64);
  EXPECT_GE(right.width, 64);
  EXPECT_NEAR(left.x, 672 - (right.x + right.width), 1) << "centred in the row";
  EXPECT_EQ((std::pair{left.y, left.height}), (std::pair{0.0F, 42.0F}));

  // A narrow host: the body wraps further, the column grows, the minimum holds.
  const float wide_body = s->item_rect(3).height;
  // Preferred heights at two widths, taken before narrowing the host, give a baseline for showing
  // that a narrower body wraps to more lines.
  const float wide_preferred = s->height_for_width(632).preferred;
  // With the chat narrowed to 240, the text column becomes 164 wide. The body gets taller, yet the
  // vertical minimum stays `kMinHeight` and the laid-out state is never shorter than it.
  window_->workspace()->chat.width.set(240);
  render();
  EXPECT_EQ(s->item_rect(3).width, 164);
  EXPECT_GT(s->item_rect(3).height, wide_body);
  EXPECT_GT(s->height_for_width(200).preferred, wide_preferred);
  EXPECT_EQ(s->size_limits(ui::Orientation::Vertical).min, ChatEmptyState::kMinHeight);
  EXPECT_GE(s->item_rect(0).height, ChatEmptyState::kMinHeight);
}

// At a chat width of 120 the setup button is held at its 64 px floor. Its label is then given less
// width than it prefers and shows elided.
TEST_F(ChatEmptyStateTest, ALabelTooLongForTheRowElidesInAButtonOfAtLeast64) {
  go(false, "");
  window_->workspace()->chat.width.set(120);
  const std::shared_ptr<ChatEmptyState> s = state();
  const ui::ItemRect setup = part(Which::setup)->item_rect(0);
  EXPECT_EQ(setup.width, 64);
  const auto label = s->setup_button.instance()->button.label.instance();
  ASSERT_TRUE(label);
  EXPECT_LT(label->text.width.get(), label->size_limits(ui::Orientation::Horizontal).preferred);
  EXPECT_EQ(label->text.overflow.get(), ui::TextOverflow::Elide);
}

TEST_F(ChatEmptyStateTest, PixelsOfTheBoxAndOfEachButtonState) {
  go(true, "");
  const Rect box = window_rect(state(), 1);
  // The box is sampled 3 px in from its left edge at y + 27, half of its 54 px height.
  EXPECT_TRUE(
      near(pixel(frame(), static_cast<int>(box.x) + 3, static_cast<int>(box.y + 27)), 0x2C253B));

  EXPECT_TRUE(near(face_pixel(Which::create_channel), 0x7855F6));
  EXPECT_TRUE(near(face_pixel(Which::have_link), kColumnBackground)) << "no face, no border";
  // Each pair gives the hovered and pressed face colours for one button. Releasing completes a
  // click that opens a dialog, so the dialog is closed before the next button.
  for (const auto& [which, hovered, pressed] :
       {std::tuple{Which::create_channel, 0x8B69FFU, 0x6341D7U},
        std::tuple{Which::have_link, 0x2F293EU, 0x332C45U}}) {
    const auto [x, y] = centre(which);
    input().pointer_moved(x, y);
    EXPECT_TRUE(near(face_pixel(which), hovered));
    input().pointer_pressed(x, y, ui::PointerButton::Left);
    EXPECT_TRUE(near(face_pixel(which), pressed));
    input().pointer_released(x, y, ui::PointerButton::Left);
    close_dialog();
  }
  // Moves the pointer off every button so hover no longer colours the face that the focus check
  // samples.
  input().pointer_moved(5, 5);

  ASSERT_TRUE(tab_to(Which::create_channel));
  EXPECT_TRUE(near(face_pixel(Which::create_channel, 1), 0xAC92FF));
  EXPECT_EQ(button(Which::create_channel)->face.border_width.get(), 2);

  // Busy dims the online button to 0.48 opacity; the expected pixel is the face blended over the
  // column at that opacity.
  window_->connection().busy.set(true);
  EXPECT_TRUE(near(face_pixel(Which::create_channel), 0x211E2D)) << "#252131 at 0.48";
  EXPECT_FLOAT_EQ(button(Which::create_channel)->root.opacity.get(), 0.48F);
}

TEST_F(ChatEmptyStateTest, EachButtonFocusesThenOpensItsDialog) {
  struct Case {
    bool online;
    const char* channel;
    Which which;
    Dialog dialog;
  };
  const Case cases[] = {{false, "", Which::setup, Dialog::settings},
                        {true, "", Which::create_channel, Dialog::new_channel},
                        {true, "", Which::have_link, Dialog::join_link},
                        {true, "c1", Which::invite, Dialog::invite}};
  // Counts calls to the settings' device refresh so the test can check that opening settings
  // triggers exactly one.
  int device_refreshes = 0;
  window_->settings().refresh_devices.set_handler([&device_refreshes] { ++device_refreshes; });
  window_->account().nickname.set("Ольга");
  window_->connection().server_url.set("http://127.0.0.1:9000");
  for (const Case& c : cases) {
    go(c.online, c.channel);
    // Each dialog field gets a stale value before the click, so the test can tell which dialog
    // resets its fields and which keeps them.
    window_->dialogs().new_channel_name.set("старое");
    window_->dialogs().join_link.set("quillmoor://invite/abc");
    window_->dialogs().invite_uses.set(5);
    window_->dialogs().invite_link.set("quillmoor://invite/old");
    device_refreshes = 0;
    click(c.which);
    // The join-link dialog moves focus into itself, while every other dialog leaves focus on the
    // button that opened it.
    if (c.dialog == Dialog::join_link) {
      // Its dialog takes the focus on to the link field.
      const std::optional<ui::ItemHandle> focus = input().focus();
      ASSERT_TRUE(focus);
      EXPECT_EQ(focus->component.lock(), window_->workspace()->join_link_dialog.instance());
    } else {
      EXPECT_TRUE(focused(c.which)) << static_cast<int>(c.dialog);
    }
    EXPECT_EQ(window_->dialogs().active_dialog.get(), c.dialog);
    EXPECT_EQ(window_->dialogs().dialog_status.get(), "");
    // Opening settings copies the account nickname and server URL into its edits and refreshes
    // devices. New channel clears the name, join link keeps the typed link, and invite resets uses
    // to 1 and clears the link.
    switch (c.dialog) {
      case Dialog::settings:
        EXPECT_EQ(device_refreshes, 1);
        EXPECT_EQ(window_->settings().nickname_edit.get(), "Ольга");
        EXPECT_EQ(window_->settings().server_edit.get(), "http://127.0.0.1:9000");
        break;
      case Dialog::new_channel:
        EXPECT_EQ(window_->dialogs().new_channel_name.get(), "");
        break;
      case Dialog::join_link:
        EXPECT_EQ(window_->dialogs().join_link.get(), "quillmoor://invite/abc");
        break;
      default:
        EXPECT_EQ(window_->dialogs().invite_uses.get(), 1);
        EXPECT_EQ(window_->dialogs().invite_link.get(), "");
    }
    close_dialog();
  }
}

// Return and space each get their own round because `close_dialog` ends the round. Escape, a
// letter and the arrow keys are all rejected and open nothing.
TEST_F(ChatEmptyStateTest, TabReachesEachButtonAndOnlyReturnOrSpaceAct) {
  for (const auto& [online, channel, which, dialog] :
       {std::tuple{false, "", Which::setup, Dialog::settings},
        std::tuple{true, "", Which::create_channel, Dialog::new_channel},
        std::tuple{true, "", Which::have_link, Dialog::join_link},
        std::tuple{true, "c1", Which::invite, Dialog::invite}}) {
    go(online, channel);
    for (const std::string activate : {"\n", " "}) {
      // Tabs back to the button each round, since the previous activation and closing its dialog
      // can have moved focus.
      ASSERT_TRUE(tab_to(which));
      EXPECT_EQ(button(which)->face.border_width.get(), 2);
      for (const std::string_view other :
           {ui::key::kEscape, std::string_view("a"), ui::key::kLeft, ui::key::kDown}) {
        EXPECT_EQ(key(std::string(other)), ui::EventResult::Reject);
      }
      EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog::none);
      EXPECT_EQ(key(activate), ui::EventResult::Accept);
      EXPECT_EQ(window_->dialogs().active_dialog.get(), dialog);
      close_dialog();
    }
  }
}

// Busy only affects the buttons shown while online. They report disabled, ignore hover, clicks,
// tab and the default action, and work again once busy clears.
TEST_F(ChatEmptyStateTest, BusyLeavesTheOnlineButtonsInertButNotTheSetupButton) {
  for (const auto& [channel, which] :
       {std::pair{"", Which::create_channel}, std::pair{"", Which::have_link},
        std::pair{"c1", Which::invite}}) {
    go(true, channel);
    window_->connection().busy.set(true);
    render();
    const std::shared_ptr<ButtonCore> b = button(which);
    EXPECT_EQ(part(which)->item_a11y_text(face_node(), ui::A11yTextKind::Enabled), "false");
    const auto [x, y] = centre(which);
    input().pointer_moved(x, y);
    EXPECT_FALSE(b->touch.has_hover.get());
    click(which);
    EXPECT_FALSE(b->touch.pressed.get());
    EXPECT_FALSE(focused(which));
    EXPECT_FALSE(tab_to(which));
    part(which)->perform_item_action(face_node(), ui::ActionDefault{});
    EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog::none);

    window_->connection().busy.set(false);
    render();
    EXPECT_EQ(part(which)->item_a11y_text(face_node(), ui::A11yTextKind::Enabled), "true");
    part(which)->perform_item_action(face_node(), ui::ActionDefault{});
    EXPECT_NE(window_->dialogs().active_dialog.get(), Dialog::none)
        << "recovers once the action ends";
    close_dialog();
    // Drops hover before the next case, so a leftover highlight cannot affect the next button's
    // checks.
    input().pointer_moved(5, 5);
  }

  // The setup button is shown while offline and ignores busy: it keeps full opacity and its filled
  // face, and it still opens settings.
  go(false, "");
  window_->connection().busy.set(true);
  render();
  EXPECT_FLOAT_EQ(button(Which::setup)->root.opacity.get(), 1);
  EXPECT_TRUE(near(face_pixel(Which::setup), 0x7855F6));
  EXPECT_EQ(part(Which::setup)->item_a11y_text(face_node(), ui::A11yTextKind::Enabled), "true");
  click(Which::setup);
  EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog::settings);
}

// Every button focused before the dialog opens loses both touch and focus input while any dialog
// is active, and its default action does nothing.
TEST_F(ChatEmptyStateTest, AnOpenDialogLeavesEveryButtonInert) {
  for (const auto& [online, which] :
       {std::pair{false, Which::setup}, std::pair{true, Which::create_channel},
        std::pair{true, Which::have_link}}) {
    go(online, "");
    ASSERT_TRUE(tab_to(which));
    window_->dialogs().active_dialog.set(Dialog::channel_management);
    render();  // the step that follows the dialog into `modal_open`
    EXPECT_EQ(part(which)->item_a11y_text(face_node(), ui::A11yTextKind::Enabled), "false");
    EXPECT_FALSE(button(which)->touch.enabled.get());
    EXPECT_FALSE(button(which)->focus.enabled.get()) << "keys no longer reach it";
    part(which)->perform_item_action(face_node(), ui::ActionDefault{});
    EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog::channel_management);
    close_dialog();
  }
}

// Going offline drops the create-channel button and going back online builds a new instance. The
// new one is unfocused and has the 1 px border, not the 2 px focus border.
TEST_F(ChatEmptyStateTest, ARebuiltButtonStartsUnfocused) {
  go(true, "");
  ASSERT_TRUE(tab_to(Which::create_channel));
  go(false, "");
  go(true, "");
  EXPECT_FALSE(focused(Which::create_channel));
  EXPECT_EQ(button(Which::create_channel)->face.border_width.get(), 1);
}

// Checks the pointer cursor three ways: the touch item's property, the input's current cursor, and
// the Qt window's cursor shape.
TEST_F(ChatEmptyStateTest, ThePointerShowsOverEveryButton) {
  for (const auto& [online, channel] :
       {std::pair{false, ""}, std::pair{true, ""}, std::pair{true, "c1"}}) {
    go(online, channel);
    for (const Which which : live_buttons()) {
      EXPECT_EQ(button(which)->touch.mouse_cursor.get(), ui::MouseCursor::Pointer);
      const auto [x, y] = centre(which);
      input().pointer_moved(x, y);
      EXPECT_EQ(input().mouse_cursor(), ui::MouseCursor::Pointer);
      EXPECT_EQ(platform().qt_window().cursor().shape(), Qt::PointingHandCursor);
    }
  }
}

TEST_F(ChatEmptyStateTest, ComponentOperations) {
  go(true, "");
  const std::shared_ptr<ChatEmptyState> s = state();
  // Of the ten nodes, 2 and 3 (title and body) are text and 5 is the icon's image; all the others
  // have no role and no label.
  for (std::uint32_t node = 0; node < 10; ++node) {
    const ui::ItemRole role = node == 2 || node == 3 ? ui::ItemRole::Text
                              : node == 5            ? ui::ItemRole::Image
                                                     : ui::ItemRole::None;
    EXPECT_EQ(s->item_role(node), role) << node;
    if (node != 2 && node != 3) {
      EXPECT_EQ(s->item_a11y_text(node, ui::A11yTextKind::Label), std::nullopt) << node;
    }
  }
  EXPECT_EQ(s->item_a11y_text(ui::node_of<&ChatEmptyState::title>(), ui::A11yTextKind::Value),
            std::nullopt);
  // Nodes 6 to 9 belong to dynamic parts, so direct item access on them is fatal, as is any index
  // of 10 or more.
  for (std::uint32_t node = 6; node < 10; ++node) {
    EXPECT_FATAL((void)s->item_at(node), "get_item_ref called on dynamic tree");
  }
  EXPECT_FATAL((void)s->item_at(10), "index out of bounds: the len is 10 but the index is 10");
  // With online and no channel, the second and third dynamic parts hold one instance each and the
  // first and fourth hold none.
  const std::vector<ui::InstanceRange> ranges{{0, 0}, {0, 1}, {0, 1}, {0, 0}};
  for (std::uint32_t dynamic = 0; dynamic < 4; ++dynamic) {
    EXPECT_EQ(s->instance_range(dynamic), ranges[dynamic]) << dynamic;
  }
  EXPECT_FATAL((void)s->instance_range(4), "invalid dyn_index 4");
  // The state reports its host as the workspace's `chat.empty_state` node. The workspace's dynamic
  // part 35 holds exactly one instance.
  const std::optional<ui::ItemHandle> host = s->host_item();
  ASSERT_TRUE(host);
  EXPECT_EQ(host->component.lock(), window_->workspace());
  EXPECT_EQ(host->index, (ui::node_of<&WorkspaceScreen::chat, &ConversationArea::empty_state>()));
  EXPECT_EQ(window_->workspace()->instance_range(kEmptyStateDynamic), (ui::InstanceRange{0, 1}));

  // Each button: the face is the button, the label its text, the icon an image.
  go(false, "");
  const auto setup = s->setup_button.instance();
  EXPECT_EQ(setup->item_array().size(), 6U);
  EXPECT_EQ(setup->item_role(face_node()), ui::ItemRole::Button);
  EXPECT_EQ(setup->item_actions(face_node()), ui::kButtonActions);
  EXPECT_EQ(setup->item_a11y_text(face_node(), ui::A11yTextKind::Label), "Настроить подключение");
  EXPECT_EQ(setup->button.label.instance()->item_role(ui::node_of<&EmptyStateSetupLabel::text>()),
            ui::ItemRole::Text);
  EXPECT_EQ(setup->button.label.instance()->item_a11y_text(
                ui::node_of<&EmptyStateSetupLabel::text>(), ui::A11yTextKind::Label),
            "Настроить подключение");
  EXPECT_EQ(setup->button.icon.instance()->item_role(
                ui::node_of<&EmptyStateSetupIcon::icon, &ui::Icon::image>()),
            ui::ItemRole::Image);
  EXPECT_EQ(setup->button.icon.instance()->icon.icon_name.get(), "settings");
  for (const std::uint32_t node : {0U, 2U, 3U, 4U, 5U}) {
    EXPECT_EQ(setup->item_role(node), ui::ItemRole::None) << node;
    setup->perform_item_action(node, ui::ActionDefault{});
  }
  EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog::none) << "only the face acts";

  go(true, "");
  const auto have_link = s->have_link_button.instance();
  // The have-link button has one item fewer than the setup button; its text comes from `content`
  // rather than `label`, and its weight is 500 against 600 for create-channel.
  EXPECT_EQ(have_link->item_array().size(), 5U);
  EXPECT_EQ(have_link->item_a11y_text(face_node(), ui::A11yTextKind::Label), "У меня есть ссылка");
  EXPECT_EQ(have_link->button.content.instance()->text.font_weight.get(), 500);
  EXPECT_EQ(s->create_channel_button.instance()->button.label.instance()->text.font_weight.get(),
            600);
}

// Motion is enabled so hover animates. At 80 ms the filled face is near a midway colour, showing a
// fade in progress, while the focus border width jumps straight to 2.
TEST_F(ChatEmptyStateTest, AFilledFaceFadesLinearlyAndTheBorderWidthSwitchesAtOnce) {
  window_->settings().reduce_motion.set(false);
  go(true, "");
  const std::shared_ptr<ButtonCore> b = button(Which::create_channel);
  const auto [x, y] = centre(Which::create_channel);
  input().pointer_moved(x, y);
  render();
  advance(std::chrono::milliseconds(80));
  const ui::Color face = *b->face.background.get().color();
  const ui::Color mid = ui::Color::from_rgb(0x815FFA);
  EXPECT_NEAR(face.red, mid.red, 1);
  EXPECT_NEAR(face.green, mid.green, 1);
  EXPECT_NEAR(face.blue, mid.blue, 1);

  ASSERT_TRUE(tab_to(Which::create_channel));
  EXPECT_EQ(b->face.border_width.get(), 2) << "no fade for the width";
}

// A one-message model removes the state in the same render that removes the card's intro text. The
// trace shows each child unregistering and releasing before its parent's own `self`, `parent` and
// `shared` steps.
TEST_F(ChatEmptyStateTest, TheFirstMessageDropsTheStateWithItsButtonsInOrder) {
  go(true, "");
  std::vector<std::weak_ptr<ui::Component>> buttons{part(Which::create_channel),
                                                    part(Which::have_link)};
  ui::TeardownTrace trace;
  context_->teardown_trace = &trace;
  window_->channel().messages.set(
      std::make_shared<ui::VectorModel<MessageEntry>>(std::vector<MessageEntry>{MessageEntry{}}));
  render();
  context_->teardown_trace = nullptr;
  EXPECT_FALSE(window_->workspace()->chat.empty_state.instance());
  // The card's intro goes in the same pass, before the state.
  EXPECT_EQ(trace.lines(), (std::vector<std::string>{
                               "ChatIntroText unregister",
                               "ChatIntroText self",
                               "ChatIntroText parent",
                               "ChatIntroText shared",
                               "ChatEmptyState unregister",
                               "  EmptyStateCreateChannelButton unregister",
                               "    EmptyStateCreateChannelIcon unregister",
                               "    EmptyStateCreateChannelIcon self",
                               "    EmptyStateCreateChannelIcon parent",
                               "    EmptyStateCreateChannelIcon shared",
                               "    EmptyStateCreateChannelLabel unregister",
                               "    EmptyStateCreateChannelLabel self",
                               "    EmptyStateCreateChannelLabel parent",
                               "    EmptyStateCreateChannelLabel shared",
                               "  EmptyStateCreateChannelButton self",
                               "  EmptyStateCreateChannelButton parent",
                               "  EmptyStateCreateChannelButton shared",
                               "  EmptyStateHaveLinkButton unregister",
                               "    EmptyStateHaveLinkLabel unregister",
                               "    EmptyStateHaveLinkLabel self",
                               "    EmptyStateHaveLinkLabel parent",
                               "    EmptyStateHaveLinkLabel shared",
                               "  EmptyStateHaveLinkButton self",
                               "  EmptyStateHaveLinkButton parent",
                               "  EmptyStateHaveLinkButton shared",
                               "ChatEmptyState self",
                               "ChatEmptyState parent",
                               "ChatEmptyState shared",
                           }));
  // The weak pointers taken before teardown must all be expired, so nothing outside the state kept
  // its buttons alive.
  for (const std::weak_ptr<ui::Component>& gone : buttons) {
    EXPECT_FALSE(gone.lock());
  }
}

// The smallest window keeps 500 flips quick under the sanitizers.
class SmallWindowEmptyStateTest : public ChatEmptyStateTest {
 protected:
  // Passes 620×640 up to the fixture.
  SmallWindowEmptyStateTest() : ChatEmptyStateTest(620, 640) {}
};

// Accessibility is turned on so each rebuild also creates and drops accessible objects. Each flip
// destroys and rebuilds every button, and the total growth must stay under 32 KiB.
TEST_F(SmallWindowEmptyStateTest, FiveHundredConnectionFlipsLeaveTheHeapFlat) {
  ui::enable_accessibility(platform());
  const auto flip = [this] {
    go(true, "");
    go(false, "");
  };
  const std::ptrdiff_t grown = testing::heap_growth(50, 500, flip);
  // Three leaked buttons per flip would be kilobytes each.
  EXPECT_LT(grown, 32 * 1024);
}

}  // namespace
}  // namespace qm::client
