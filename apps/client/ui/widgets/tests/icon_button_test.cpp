/*
 * Exercises the icon button family: a fixture window holds a header settings button, a member
 * row's remove button and a labelled create button, and the tests check their pixels, layout
 * limits, activation, inertness under a dialog, colour fades, accessibility, teardown order and
 * heap growth. ButtonFixture owns the step queue, ticker, measurer, clipboard and window, and
 * links them into the TreeContext every component is made with. IconButtonTest builds the Screen
 * in SetUp, while ButtonFixture tests build it themselves or use their own roots. Input goes
 * through the window's dispatcher, and frame() renders before it snapshots, so a pixel check sees
 * every input sent before it.
 */
#include "client/ui/widgets/icon_button.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QCoreApplication>
#include <QImage>
#include <QWindow>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/ui/testing/heap_growth.h"
#include "client/ui/testing/test_window.h"
#include "client/ui/widgets/button_content.h"
#include "client/ui/widgets/icon_labels.h"
#include "client/ui/widgets/motion.h"
#include "ui/a11y/accessible_bridge.h"
#include "ui/anim/animated.h"
#include "ui/anim/ticker.h"
#include "ui/input/clipboard.h"
#include "ui/input/input_dispatcher.h"
#include "ui/layout/box_layout.h"
#include "ui/model/item_walk.h"
#include "ui/model/teardown_trace.h"
#include "ui/property/event_step.h"
#include "ui/render/window.h"
#include "ui/text/qt_text_measurer.h"

namespace qm::client {
namespace {

// The 42 matches the height its button is given in set_up, as CloseIcon's 30 matches the remove
// button's.
class SettingsIcon final : public ButtonIcon<SettingsIcon, 42> {
 public:
  using ButtonIcon::ButtonIcon;
  // The same name Screen passes to icon_label for the header button's accessible label.
  static constexpr std::string_view kIconName = "settings";
};

class CloseIcon final : public ButtonIcon<CloseIcon, 30> {
 public:
  using ButtonIcon::ButtonIcon;
  static constexpr std::string_view kIconName = "close";
};

class PlusIcon final : public ButtonIcon<PlusIcon, 42> {
 public:
  using ButtonIcon::ButtonIcon;
  static constexpr std::string_view kIconName = "plus";
};

class CreateChannelLabel final : public ButtonLabel<CreateChannelLabel> {
 public:
  using ButtonLabel::ButtonLabel;
  // The shown text, which Screen also sets as the create button's accessible label and
  // AccessibilityIsTheFacesAlone expects.
  static constexpr std::string_view kText = "Создать канал";
  static constexpr ButtonLabelStyle kLabelStyle{.font_weight = 600};
};

// The channel header's settings button.
class HeaderButton final : public ButtonPart<HeaderButton, IconButton<SettingsIcon>> {
 public:
  using ButtonPart::ButtonPart;
};

// A member row's remove button.
class RemoveButton final : public ButtonPart<RemoveButton, IconButton<CloseIcon>> {
 public:
  using ButtonPart::ButtonPart;
};

// The empty state's create-channel button.
class CreateButton final
    : public ButtonPart<CreateButton, LabelledIconButton<PlusIcon, CreateChannelLabel>> {
 public:
  using ButtonPart::ButtonPart;
};

// The same values as the theme's panel, hover, pressed, accent, primary and primary-hover fills,
// written out so the checks compare against fixed colours; kBackground is also what the Screen
// paints its root with.
constexpr ui::Color kBackground = ui::Color::from_rgb(0x191722);
constexpr ui::Color kHovered = ui::Color::from_rgb(0x2F293E);
constexpr ui::Color kPressed = ui::Color::from_rgb(0x332C45);
constexpr ui::Color kRing = ui::Color::from_rgb(0xAC92FF);
constexpr ui::Color kFilled = ui::Color::from_rgb(0x7855F6);
constexpr ui::Color kFilledHovered = ui::Color::from_rgb(0x8B69FF);

// A button of its own: its face and the nodes around it, alike in every such button.
std::uint32_t face_node() { return ui::node_of<&HeaderButton::button, &ButtonCore::face>(); }
// The root, focus and touch nodes of a button, which must carry no role, label or action, so that
// only the face is activated and announced.
std::vector<std::uint32_t> nodes_beside_the_face() {
  return {ui::node_of<&HeaderButton::button, &ButtonCore::root>(),
          ui::node_of<&HeaderButton::button, &ButtonCore::focus>(),
          ui::node_of<&HeaderButton::button, &ButtonCore::touch>()};
}

// The fixture's window: three buttons in a focus scope that records the keys they pass on.
class Screen final : public ui::ComponentOf<Screen> {
 public:
  // The scope is sized like the window, whose SetUp resize is also 240 by 120; show(true) at the
  // end sets all three conditions, so the buttons exist after the first update and render.
  Screen(ui::ComponentLinks links, UiState& ui) : ComponentOf(std::move(links)), ui_(ui) {
    root.background.set(kBackground);
    scope.width.set(240);
    scope.height.set(120);
    // Returning Reject leaves the key untaken, so the dispatcher still sees it; ActivationPaths
    // relies on this for Tab, which then moves the focus.
    scope.key_pressed.set_handler([this](const ui::KeyEvent& event) {
      passed_on.push_back(event.text);
      return ui::EventResult::Reject;
    });
    show(true);
  }

  ui::WindowItem root;
  ui::FocusScopeItem scope;
  // The face spans x 10 to 48 and y 10 to 52, so pixel (29, 15) is inside it and (11, 31) lies on
  // its left edge, under a 2-px ring.
  ui::Conditional<HeaderButton> a{[this](HeaderButton& b) {
    b.set_up(ui_, {38, 42});
    place(b.button, 10, 10);
    b.button.accessible_label.set(std::string(icon_label("settings")));
  }};
  // Spans x 60 to 88; its 28 width is narrower than the 38 an icon row wants, which
  // ContentRowPlacesTheIconAndSizesTheButton checks.
  ui::Conditional<RemoveButton> b{[this](RemoveButton& b) {
    b.set_up(ui_, {28, 30});
    place(b.button, 60, 10);
  }};
  // Spans x 10 to 170 and y 64 to 106, so (13, 85) and (50, 85) fall on its filled face.
  ui::Conditional<CreateButton> c{[this](CreateButton& b) {
    b.set_up(ui_, {160, 42}, kFilledButtonStyle);
    place(b.button, 10, 64);
    b.button.accessible_label.set("Создать канал");
  }};
  // Every key text the scope received, in order; empty when the buttons took all keys.
  std::vector<std::string> passed_on;

  // The three conditionals sit side by side inside the focus scope, in the order a, b, c; a Tab
  // from a lands on b.
  static ui::NodeDecl declare_tree() {
    return ui::item<&Screen::root>(ui::item<&Screen::scope>(
        ui::dynamic<&Screen::a>(), ui::dynamic<&Screen::b>(), ui::dynamic<&Screen::c>()));
  }
  static constexpr auto dynamic_parts() {
    return ui::DynamicParts<&Screen::a, &Screen::b, &Screen::c>{};
  }

  // Setting false drops all three buttons, which the heap test relies on to find no accessible
  // interface left after a hidden frame.
  void show(bool shown) {
    a.condition.set(shown);
    b.condition.set(shown);
    c.condition.set(shown);
  }

 private:
  static void place(ButtonCore& button, float x, float y) {
    button.root.x.set(x);
    button.root.y.set(y);
  }
  // A reference, so the UiState passed to the constructor must outlive the Screen.
  UiState& ui_;
};

// Copies the four channels one by one, since QImage reports QColor and the checks compare
// ui::Color.
ui::Color pixel(const QImage& image, int x, int y) {
  const QColor c = image.pixelColor(x, y);
  return ui::Color{static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                   static_cast<std::uint8_t>(c.blue()), static_cast<std::uint8_t>(c.alpha())};
}

::testing::AssertionResult near(ui::Color actual, ui::Color expected, int tolerance) {
  // Only red, green and blue are compared, each within tolerance; alpha is ignored. With tolerance
  // 2, a red of 0x1B against an expected 0x19 passes and 0x1C fails.
  for (auto [a, e] : {std::pair{actual.red, expected.red}, std::pair{actual.green, expected.green},
                      std::pair{actual.blue, expected.blue}}) {
    if (std::abs(a - e) > tolerance) {
      return ::testing::AssertionFailure()
             << "got #" << std::hex << (actual.red << 16 | actual.green << 8 | actual.blue)
             << ", expected #" << (expected.red << 16 | expected.green << 8 | expected.blue);
    }
  }
  return ::testing::AssertionSuccess();
}

// Dereferences the brush's plain colour, so it expects the face background to be a solid colour.
ui::Color face_colour(const ButtonCore& button) { return *button.face.background.get().color(); }

struct ButtonFixture : ::testing::Test {
  ui::EventStepQueue queue;
  ui::Ticker ticker;
  ui::QtTextMeasurer measurer;
  ui::MemoryClipboard clipboard;
  ui::TeardownTrace trace;
  UiState own_state;
  // Dereferences what create returns, so a failed creation stops the fixture before any test runs.
  std::shared_ptr<ui::Window> window =
      *ui::Window::create(ui::WindowServices{queue, ticker, measurer, &clipboard, {}});
  // Every component made with this context shares the fixture's queue, ticker, measurer and
  // window.
  std::shared_ptr<ui::TreeContext> context = [this] {
    auto made = std::make_shared<ui::TreeContext>();
    made->step_queue = &queue;
    made->ticker = &ticker;
    made->measurer = &measurer;
    made->window = window;
    return made;
  }();
  // Declared after own_state, so it is destroyed first and the buttons never outlive the UiState
  // they hold a reference to.
  std::shared_ptr<Screen> screen;

  // Motion is off by default so colour changes land at once and pixel checks need no clock; the
  // fade test turns it back on.
  void SetUp() override {
    own_state.motion_off.set(true);
    window->resize(240, 120);
  }

  // The render makes the conditional buttons and lays them out, so a(), b() and c() are valid once
  // it returns.
  void build(UiState& ui) {
    screen = ui::make_root<Screen>(context, ui);
    window->set_root(screen);
    (void)window->render_now();
  }

  // Each accessor dereferences the conditional's instance, so it is valid only while the screen is
  // shown.
  HeaderButton& a() { return *screen->a.instance(); }
  RemoveButton& b() { return *screen->b.instance(); }
  CreateButton& c() { return *screen->c.instance(); }
  ui::InputDispatcher& input() { return window->input(); }
  // Renders first so the snapshot reflects every input given since the last frame.
  QImage frame() {
    (void)window->render_now();
    return window->snapshot();
  }
  bool focused(ButtonCore& button) { return button.focus.has_focus.get(); }

  // Asks for every accessible item of the window, as a screen reader walking it would.
  void query_accessible_tree() {
    // Reads the name of each item and each of its children two levels down, which makes the bridge
    // create those interfaces; the interface counts checked later depend on this walk.
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window->qt_window());
    for (int i = 0; i < root->childCount(); ++i) {
      QAccessibleInterface* item = root->child(i);
      (void)item->text(QAccessible::Name);
      for (int j = 0; j < item->childCount(); ++j) {
        (void)item->child(j)->text(QAccessible::Name);
      }
    }
  }
};

// Builds the Screen from the fixture's own UiState before each test.
struct IconButtonTest : ButtonFixture {
  void SetUp() override {
    ButtonFixture::SetUp();
    build(own_state);
  }
};

// Pointer hover and press recolour the face, a completed click leaves focus behind and so the
// ring, and once the pointer leaves the face returns to the background while the ring stays.
TEST_F(IconButtonTest, FaceShowsPointerFocusAndStyle) {
  QImage image = frame();
  EXPECT_TRUE(near(pixel(image, 29, 15), kBackground, 2)) << "a transparent face at rest";
  EXPECT_TRUE(near(pixel(image, 11, 31), kBackground, 2)) << "an unfocused border is clear";
  EXPECT_TRUE(near(pixel(image, 13, 85), kFilled, 2));

  input().pointer_moved(29, 15);
  EXPECT_TRUE(near(pixel(frame(), 29, 15), kHovered, 2));
  input().pointer_pressed(29, 15, ui::PointerButton::Left);
  EXPECT_TRUE(near(pixel(frame(), 29, 15), kPressed, 2));
  input().pointer_released(29, 15, ui::PointerButton::Left);
  // After release and leave the click has given a the focus, so the ring shows at (11, 31) while
  // the face is at rest.
  input().pointer_left();
  image = frame();
  EXPECT_TRUE(near(pixel(image, 11, 31), kRing, 2)) << "the left edge of the 2-px ring";
  EXPECT_TRUE(near(pixel(image, 29, 15), kBackground, 2));
  EXPECT_EQ(a().button.face.border_width.get(), 2);
}

// The icon cell is 20 wide with 9 on each side: in a's 38 width that fits exactly, so the cell
// starts at 9.
TEST_F(IconButtonTest, ContentRowPlacesTheIconAndSizesTheButton) {
  EXPECT_EQ(a().button.content.instance()->cell.x.get(), 9);
  // 9 + 20 + 9 does not fit into 28: the cell keeps its minimum, centred on the face.
  const CloseIcon& close = *b().button.content.instance();
  // The cell keeps its 20 width, so it is centred at (28 − 20) / 2 = 4.
  EXPECT_EQ(close.cell.x.get(), 4);
  EXPECT_EQ(close.cell.width.get(), 20);
  EXPECT_EQ(close.icon.image.y.get(), 5) << "centred in the 30-high cell";

  // The row's minimum 38 is 9 + 20 + 9 and it may grow without limit, yet the button itself stays
  // fixed at its set_up size of 38 by 42.
  const ui::SizeLimits row = a().button.row_width_limits.get();
  EXPECT_EQ(row, (ui::SizeLimits{.max = ui::kMaxLength, .min = 38, .preferred = 38}));
  EXPECT_EQ(a().size_limits(ui::Orientation::Horizontal),
            (ui::SizeLimits{.max = 38, .min = 38, .preferred = 38, .stretch = 1}));
  EXPECT_EQ(a().size_limits(ui::Orientation::Vertical),
            (ui::SizeLimits{.max = 42, .min = 42, .preferred = 42, .stretch = 1}));
  // Out-of-range row values are clamped: the button's own length always wins.
  EXPECT_EQ(icon_button_limits(
                {.max_percent = 250, .min_percent = -5, .preferred = -1, .stretch = 3}, 28),
            (ui::SizeLimits{.max = 28, .max_percent = 100, .min = 28, .stretch = 1}));

  // The labelled row fits: icon, spacing 8, label, centred as a group.
  const float icon_x = c().button.icon.instance()->cell.x.get();
  const ui::TextItem& label = c().button.label.instance()->text;
  // The label starts 28 after the icon cell: the cell's 20 width plus the spacing of 8.
  EXPECT_EQ(label.x.get(), icon_x + 28);
  // The space left of the icon equals the space right of the label, which is what centring the
  // group in the 160 width means.
  EXPECT_FLOAT_EQ(icon_x, 160 - label.x.get() - label.width.get());
  EXPECT_GT(icon_x, 12);
  // The label fills the face's 42 height.
  EXPECT_EQ(label.height.get(), 42);
}

TEST_F(ButtonFixture, RowOfAnUnbuiltIconTakesAnyLengthButNoSurplus) {
  EXPECT_EQ(kUnbuiltCell,
            (ui::SizeLimits{.max = ui::kMaxLength, .max_percent = 100, .stretch = 0}));
  // The row of an icon not yet made is measured from kUnbuiltCell: its minimum 18 is the two 9-px
  // paddings around a cell with no minimum, and stretch 0 keeps the button from taking surplus
  // length.
  build(own_state);
  // Built and set up, its icon not yet made: the next update makes it.
  auto detached = ui::make_child<HeaderButton>(*screen, 0);
  detached->set_up(own_state, {38, 42});
  const ui::SizeLimits unbuilt = detached->button.row_width_limits.get();
  EXPECT_EQ(unbuilt, measure_icon_button_row(kIconButtonStyle.row, std::vector{kUnbuiltCell}));
  EXPECT_EQ(unbuilt.stretch, 0);
  EXPECT_EQ(unbuilt.min, 18);
  (void)detached->update_dynamic_nodes();
  EXPECT_EQ(detached->button.row_width_limits.get().stretch, 1);
}

struct ActivationCase {
  // Shown by SCOPED_TRACE, so a failure names the case.
  const char* name;
  std::function<void(IconButtonTest&)> act;
  // How many times clicked must have fired after act.
  int clicks;
  // Which button holds the focus afterwards: 'a', 'b' or none.
  char focus;
};

// Runs each way of activating a on a freshly built screen and checks the click count and which of
// a and b holds the focus afterwards.
TEST_F(IconButtonTest, ActivationPaths) {
  const auto press_a = [](IconButtonTest& t) {
    t.input().pointer_pressed(29, 15, ui::PointerButton::Left);
  };
  // A key the button does not take goes on to the scope around it.
  const auto key = [](std::string text) {
    // Puts the focus on a before sending the key; only Return and Space are taken by the button,
    // every other key reaches the scope and is recorded there.
    return [text](IconButtonTest& t) {
      t.input().set_focus(t.a().shared_from_this(), 3);
      const ui::EventResult result =
          t.input().key_pressed(ui::KeyEvent{.text = text, .modifiers = {}});
      const bool taken = text == "\n" || text == " ";
      EXPECT_EQ(t.screen->passed_on,
                taken ? std::vector<std::string>{} : std::vector<std::string>{text});
      // A Tab nobody takes is the dispatcher's: it moves the focus.
      EXPECT_EQ(result == ui::EventResult::Accept, taken || text == ui::key::kTab);
    };
  };
  const std::vector<ActivationCase> cases = {
      {"click",
       [&](IconButtonTest& t) {
         press_a(t);
         t.input().pointer_released(29, 15, ui::PointerButton::Left);
       },
       1, 'a'},
      {"release outside",
       [&](IconButtonTest& t) {
         // Releasing at (120, 100), off a's face, gives no click and leaves neither a nor b
         // focused: pressing alone does not move the focus.
         press_a(t);
         t.input().pointer_released(120, 100, ui::PointerButton::Left);
       },
       0, 0},
      {"return", key("\n"), 1, 'a'},
      {"space", key(" "), 1, 'a'},
      {"escape", key(std::string(ui::key::kEscape)), 0, 'a'},
      {"letter", key("x"), 0, 'a'},
      {"arrow", key(std::string(ui::key::kDown)), 0, 'a'},
      {"tab", key(std::string(ui::key::kTab)), 0, 'b'},
      {"accessible default action",
       [](auto& t) { t.a().perform_item_action(face_node(), ui::ActionDefault{}); }, 1, 0},
      {"default action on another node",
       [](auto& t) {
         // The default action on the root, focus and touch nodes must not click; only the face
         // answers it.
         for (const std::uint32_t node : nodes_beside_the_face()) {
           t.a().perform_item_action(node, ui::ActionDefault{});
         }
       },
       0, 0},
      {"another action",
       [](auto& t) { t.a().perform_item_action(face_node(), ui::ActionIncrement{}); }, 0, 0},
  };
  for (const ActivationCase& test : cases) {
    SCOPED_TRACE(test.name);
    // Rebuilds the screen so focus, pressed state and passed_on from the previous case do not
    // carry over; the handler must then be set on the new instance.
    TearDown();
    SetUp();
    int clicks = 0;
    a().button.clicked.set_handler([&] { ++clicks; });
    test.act(*this);
    EXPECT_EQ(clicks, test.clicks);
    // A case with focus 0 expects neither a nor b to hold the focus.
    EXPECT_EQ(focused(a().button), test.focus == 'a');
    EXPECT_EQ(focused(b().button), test.focus == 'b');
  }
}

// While modal_open is set no button hovers, clicks, answers its accessible action or takes focus,
// and the face reports itself disabled; clearing it restores all of this with the handlers still
// attached.
TEST_F(IconButtonTest, AnOpenDialogMakesEveryButtonInert) {
  int clicks = 0;
  for (ButtonCore* button :
       {static_cast<ButtonCore*>(&a().button), static_cast<ButtonCore*>(&b().button),
        static_cast<ButtonCore*>(&c().button)}) {
    button->clicked.set_handler([&] { ++clicks; });
  }
  own_state.modal_open.set(true);
  input().pointer_moved(29, 15);
  EXPECT_TRUE(near(pixel(frame(), 29, 15), kBackground, 2)) << "no hover colour";
  input().pointer_pressed(29, 15, ui::PointerButton::Left);
  input().pointer_released(29, 15, ui::PointerButton::Left);
  a().perform_item_action(face_node(), ui::ActionDefault{});
  c().perform_item_action(face_node(), ui::ActionDefault{});
  EXPECT_EQ(clicks, 0);
  // Four Tabs go past all three buttons, and none of them takes the focus on the way.
  for (int i = 0; i < 4; ++i) {
    (void)input().key_pressed(ui::KeyEvent{.text = std::string(ui::key::kTab), .modifiers = {}});
    EXPECT_FALSE(focused(a().button) || focused(b().button) || focused(c().button));
  }
  EXPECT_EQ(a().item_a11y_text(face_node(), ui::A11yTextKind::Enabled), "false");

  own_state.modal_open.set(false);
  EXPECT_EQ(a().item_a11y_text(face_node(), ui::A11yTextKind::Enabled), "true");
  a().perform_item_action(face_node(), ui::ActionDefault{});
  // One click, from the action after the dialog closed; nothing before it counted.
  EXPECT_EQ(clicks, 1);
}

// Uses the main window's UiState, whose dialog state reaches the buttons only once the queued
// event steps run.
TEST_F(ButtonFixture, TheMainWindowsDialogMakesItsButtonsInertAfterTheEventStep) {
  std::shared_ptr<MainWindow> main = testing::make_test_window(queue);
  build(main->ui_state());
  main->dialogs().active_dialog.set(Dialog::confirm_remove_member);
  // Still enabled right after the dialog is set, since no step has run yet.
  EXPECT_EQ(a().item_a11y_text(face_node(), ui::A11yTextKind::Enabled), "true");
  // Runs steps until run_pending reports none left, including any a step queues.
  while (queue.run_pending()) {
  }
  EXPECT_EQ(a().item_a11y_text(face_node(), ui::A11yTextKind::Enabled), "false");
  // The create button's touch item is disabled too, not only the header button's accessible state.
  EXPECT_FALSE(c().button.touch.enabled.get());
  screen.reset();  // the buttons go before the state they read
}

// With motion on, hovering the create button fades its face from kFilled to kFilledHovered over
// 160 ms and then stops the ticker; with motion off the change back is immediate.
TEST_F(IconButtonTest, ColoursFadeOverTheAnimationDurationUnlessMotionIsOff) {
  own_state.motion_off.set(false);
  EXPECT_EQ(face_colour(c().button), kFilled);
  // Sets a known clock before the hover, so the fade starts at 1000 ms.
  ticker.advance_to(std::chrono::milliseconds(1000));
  input().pointer_moved(50, 85);
  (void)window->render_now();  // the frame that starts the fade
  // 80 ms into the 160-ms fade the colour is the even mix of the two, within 1 per channel.
  ticker.advance_to(std::chrono::milliseconds(1080));
  const ui::Color midpoint = ui::interpolate(kFilled, kFilledHovered, 0.5F);
  EXPECT_TRUE(near(face_colour(c().button), midpoint, 1));
  ticker.advance_to(std::chrono::milliseconds(1160));
  EXPECT_EQ(face_colour(c().button), kFilledHovered);
  EXPECT_FALSE(ticker.animating()) << "a finished fade stops the clock";

  // Turning motion off before leaving makes the way back a jump with no animation.
  own_state.motion_off.set(true);
  input().pointer_left();
  EXPECT_EQ(face_colour(c().button), kFilled) << "at once";
  EXPECT_FALSE(ticker.animating());
}

// Even with motion off, a binding with quick_ease_out_animation still animates.
TEST_F(ButtonFixture, QuickEaseOutKeepsRunningWithReducedMotion) {
  own_state.motion_off.set(true);
  ui::Property<bool> hovered{false};
  ui::Property<float> thickness;
  ui::set_animated_binding(
      thickness, ticker, [&] { return hovered.get() ? 6.0F : 2.0F; }, ui::quick_ease_out_animation);
  EXPECT_EQ(thickness.get(), 2);
  hovered.set(true);
  EXPECT_EQ(thickness.get(), 2);
  ticker.advance_to(std::chrono::milliseconds(75));
  // Halfway through, thickness is about 4.74, that is (4.74 − 2) / 4 ≈ 0.685 of the way, so the
  // curve has covered more than half its change in half the time.
  EXPECT_NEAR(thickness.get(), 4.74, 0.02);
  ticker.advance_to(std::chrono::milliseconds(150));
  // At 150 ms the animation has ended on the target 6.
  EXPECT_EQ(thickness.get(), 6);
}

// Only the face is a button with actions, label and enabled state; the icon image is an unlabelled
// image, the cell has no role, and the create button's label text is a text item.
TEST_F(IconButtonTest, AccessibilityIsTheFacesAlone) {
  HeaderButton& button = a();
  EXPECT_EQ(button.item_role(face_node()), ui::ItemRole::Button);
  EXPECT_EQ(button.item_actions(face_node()), ui::kButtonActions);
  // The label Screen took from icon_label("settings").
  EXPECT_EQ(button.item_a11y_text(face_node(), ui::A11yTextKind::Label), "Настройки");
  EXPECT_EQ(button.item_a11y_text(face_node(), ui::A11yTextKind::Enabled), "true");
  EXPECT_EQ(button.item_a11y_text(face_node(), ui::A11yTextKind::Value), std::nullopt);
  EXPECT_EQ(c().item_a11y_text(face_node(), ui::A11yTextKind::Label), "Создать канал");
  for (const std::uint32_t node : nodes_beside_the_face()) {
    EXPECT_EQ(button.item_role(node), ui::ItemRole::None) << node;
    EXPECT_EQ(button.item_actions(node), ui::ActionSet{}) << node;
    EXPECT_EQ(button.item_a11y_text(node, ui::A11yTextKind::Label), std::nullopt) << node;
    EXPECT_EQ(button.item_a11y_text(node, ui::A11yTextKind::Enabled), std::nullopt) << node;
  }
  const SettingsIcon& icon = *button.button.content.instance();
  const std::uint32_t image = ui::node_of<&SettingsIcon::icon, &ui::Icon::image>();
  EXPECT_EQ(icon.item_role(image), ui::ItemRole::Image);
  EXPECT_EQ(icon.item_role(ui::node_of<&SettingsIcon::cell>()), ui::ItemRole::None);
  // The image carries no label of its own, so the face's label is the one announced for the
  // button.
  EXPECT_EQ(icon.item_a11y_text(image, ui::A11yTextKind::Label), std::nullopt);
  EXPECT_EQ(c().button.label.instance()->item_role(ui::node_of<&CreateChannelLabel::text>()),
            ui::ItemRole::Text);
}

// An icon that reports the start of its teardown's last step.
class TracedIcon final : public ButtonIcon<TracedIcon, 30> {
 public:
  using ButtonIcon::ButtonIcon;
  // Called from the destructor when set; the teardown test uses it to look at the window and
  // dispatcher at that moment.
  std::function<void()> on_destroyed;
  ~TracedIcon() override {
    if (on_destroyed) {
      on_destroyed();
    }
  }
};

// Two buttons embedded in their holder, as in a row of toggles.
class Holder final : public ui::ComponentOf<Holder> {
 public:
  using ComponentOf::ComponentOf;
  ui::EmptyItem panel;
  // Both buttons are embedded by value, so their items belong to the Holder's tree rather than to
  // components of their own.
  IconButton<TracedIcon> first;
  IconButton<TracedIcon> second;

  static ui::NodeDecl declare_tree() {
    // Each button's tree is placed under the panel, first before second.
    return ui::item<&Holder::panel>(IconButton<TracedIcon>::declare_tree<&Holder::first>(),
                                    IconButton<TracedIcon>::declare_tree<&Holder::second>());
  }
  static constexpr auto dynamic_parts() {
    // Joins both buttons' dynamic parts, so the Holder makes and drops both icons.
    return IconButton<TracedIcon>::dynamic_parts<&Holder::first>() +
           IconButton<TracedIcon>::dynamic_parts<&Holder::second>();
  }
};

class HolderScreen final : public ui::ComponentOf<HolderScreen> {
 public:
  HolderScreen(ui::ComponentLinks links, UiState& ui) : ComponentOf(std::move(links)), ui_(ui) {}
  ui::WindowItem root;
  // Both buttons are 28 by 30 with the Holder as owner; the first stays at x 0, so (10, 10) hovers
  // it, and the second moves to x 40.
  ui::Conditional<Holder> holder{[this](Holder& h) {
    h.first.init(h, ui_, {28, 30});
    h.second.init(h, ui_, {28, 30});
    h.second.root.x.set(40);
  }};
  static ui::NodeDecl declare_tree() {
    return ui::item<&HolderScreen::root>(ui::dynamic<&HolderScreen::holder>());
  }
  static constexpr auto dynamic_parts() { return ui::DynamicParts<&HolderScreen::holder>{}; }

 private:
  UiState& ui_;
};

// Dropping the Holder must first unregister it with its embedded buttons' items, then tear down
// each icon whole in field order, and only then finish the Holder itself, leaving no accessible
// interface.
TEST_F(ButtonFixture, AHoldersButtonsLeaveWithItsItemsThenTheirIconsInFieldOrder) {
  auto holder_screen = ui::make_root<HolderScreen>(context, own_state);
  window->set_root(holder_screen);
  holder_screen->holder.condition.set(true);
  (void)window->render_now();
  ui::enable_accessibility(*window);
  query_accessible_tree();
  // Two faces and two icons; the Holder's other items are not announced.
  ASSERT_EQ(ui::accessible_interface_count(*window), 4U) << "two faces, two icons";

  std::shared_ptr<Holder> holder = holder_screen->holder.instance();
  std::shared_ptr<TracedIcon> first = holder->first.content.instance();
  std::shared_ptr<TracedIcon> second = holder->second.content.instance();
  ASSERT_TRUE(first && second);
  // Weak references let the test check afterwards that all three components are gone.
  const std::vector<ui::ComponentWeak> weak{holder, first, second};
  input().pointer_moved(10, 10);  // hovers the first button
  // Focusing the second button's focus node makes the dispatcher hold the Holder, as the next
  // assertion requires.
  input().set_focus(holder, ui::item_node(*holder, &holder->second.focus));
  (void)window->render_now();
  ASSERT_TRUE(input().refers_to(holder));
  ASSERT_TRUE(window->has_paint_records_of(holder));

  context->teardown_trace = &trace;
  trace.name(*holder, "holder");
  trace.name(*first, "first icon");
  trace.name(*second, "second icon");
  bool holder_gone_first = false;
  bool second_whole = false;
  // At the first icon's destructor the Holder must already have no paint records and no input
  // references, while the second icon still has its paint records.
  first->on_destroyed = [&] {
    holder_gone_first = !window->has_paint_records_of(weak[0]) && !input().refers_to(weak[0]);
    second_whole = window->has_paint_records_of(weak[2]);
  };
  // Drops the test's own shared pointers, so the conditional holds the last references and its
  // teardown alone decides the order.
  first.reset();
  second.reset();
  holder.reset();
  holder_screen->holder.condition.set(false);
  (void)holder_screen->update_dynamic_nodes();
  // Tracing stops before the checks, so nothing later adds lines.
  context->teardown_trace = nullptr;

  EXPECT_TRUE(holder_gone_first) << "the buttons' items left with the holder's, before any release";
  EXPECT_TRUE(second_whole) << "one icon's teardown completes before the next begins";
  // Two-space indentation marks a step of a component torn down inside the Holder's teardown.
  const std::vector<std::string> expected{
      "holder unregister",   "  first icon unregister", "  first icon self",
      "  first icon parent", "  first icon shared",     "  second icon unregister",
      "  second icon self",  "  second icon parent",    "  second icon shared",
      "holder self",         "holder parent",           "holder shared"};
  EXPECT_EQ(trace.lines(), expected);
  for (const ui::ComponentWeak& w : weak) {
    EXPECT_EQ(w.lock(), nullptr);
  }
  // The walk's four interfaces are released with the items they stood for.
  EXPECT_EQ(ui::accessible_interface_count(*window), 0U);
}

TEST_F(ButtonFixture, AThousandBuildsAndDropsLeaveTheHeapFlat) {
  build(own_state);
  ui::enable_accessibility(*window);
  // One cycle shows, renders and walks the accessible tree, then hides and renders with no
  // interface left; sendPostedEvents dispatches events Qt posted during the cycle, so they do not
  // pile up across cycles.
  auto cycle = [this] {
    screen->show(true);
    (void)window->render_now();
    query_accessible_tree();
    EXPECT_GT(ui::accessible_interface_count(*window), 0U);
    screen->show(false);
    (void)window->render_now();
    EXPECT_EQ(ui::accessible_interface_count(*window), 0U);
    QCoreApplication::sendPostedEvents();
  };
  // Warms our maps' buckets and Qt's text caches, which grow for the first few hundred
  // drawings of the label and then stay.
  const std::ptrdiff_t grown = testing::heap_growth(500, 1000, cycle);
  // A leaked button, icon or accessible interface per cycle would be tens of kilobytes.
  EXPECT_LT(grown, 16 * 1024);
}

}  // namespace
}  // namespace qm::client
