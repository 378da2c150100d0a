/*
 * Drives a real Window through Qt events (key presses, clicks, moves, input method events and
 * queries) and checks what the component tree receives and what the window draws. Both fixtures
 * build the window from the same services and then a root component whose TreeContext points at
 * those services and at that window. SetUp sizes the window and installs the root. Every helper
 * delivers events with QGuiApplication::sendEvent, which returns after handling, so an assertion
 * can follow an event without running the event loop. Results are read back through the focus
 * handle, item properties, the clipboard and window snapshots.
 */
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/anim/ticker.h"
#include "ui/input/clipboard.h"
#include "ui/input/input_dispatcher.h"
#include "ui/input/text_editing.h"
#include "ui/model/component.h"
#include "ui/model/item_walk.h"
#include "ui/property/event_step.h"
#include "ui/render/window.h"
#include "ui/text/qt_text_measurer.h"
#include "ui/widgets/text_field.h"

namespace qm::ui {
namespace {

// A sign-in form: a name, a password and a button that Return and Space press.
class SignInForm final : public ComponentOf<SignInForm> {
 public:
  using ComponentOf::ComponentOf;

  WindowItem root;
  TextField name;
  TextField password;
  FocusScopeItem button;
  // Counts the Return and Space presses the button's handler accepted. The tests read it directly.
  int presses = 0;

  // Declares root holding name, password and button. Tab in the tests visits them in this same
  // order.
  static NodeDecl declare_tree() {
    return item<&SignInForm::root>(TextField::declare_tree<&SignInForm::name>(),
                                   TextField::declare_tree<&SignInForm::password>(),
                                   item<&SignInForm::button>());
  }
  // Each field is initialised with this component before its geometry is set. Both fields span x
  // 10 to 190 and are 24 high, with name at y 10 and password at y 40, so a click at (20, 20)
  // lands in name.
  void init() override {
    for (auto [field, y] : {std::pair{&name, 10.0F}, std::pair{&password, 40.0F}}) {
      field->init(*this);
      field->input.x.set(10);
      field->input.y.set(y);
      field->input.width.set(180);
      field->input.height.set(24);
    }
    // The Cyrillic copy test relies on the password type to leave the clipboard and the password's
    // text unchanged.
    password.input.input_type.set(InputType::Password);
    // The button spans y 70 to 100, which stays inside the 110-high window set in SetUp.
    button.y.set(70);
    button.width.set(100);
    button.height.set(30);
    // Only Return and a space count as presses. Every other key is rejected and leaves presses as
    // it was.
    button.key_pressed.set_handler([this](const KeyEvent& e) {
      if (e.text == key::kReturn || e.text == " ") {
        ++presses;
        return EventResult::Accept;
      }
      return EventResult::Reject;
    });
  }
};

// Members initialise in declaration order, so queue, ticker, measurer and clipboard exist before
// window uses them, and window exists before form's context stores it.
struct WindowInputFixture : ::testing::Test {
  EventStepQueue queue;
  Ticker ticker;
  QtTextMeasurer measurer;
  MemoryClipboard clipboard;
  std::shared_ptr<Window> window =
      *Window::create(WindowServices{queue, ticker, measurer, &clipboard, {}});
  // The form's context carries the same queue, measurer and clipboard as the window. init runs
  // once the root is made.
  std::shared_ptr<SignInForm> form = [this] {
    auto context = std::make_shared<TreeContext>();
    context->step_queue = &queue;
    context->measurer = &measurer;
    context->clipboard = &clipboard;
    context->window = window;
    auto made = make_root<SignInForm>(context);
    made->init();
    return made;
  }();

  void SetUp() override {
    window->resize(200, 110);
    window->set_root(form);
  }

  // Sends only a press, never a release, so handlers that act on press see each key once.
  void send_key(int key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QGuiApplication::sendEvent(&window->qt_window(), &press);
  }
  // Local and window coordinates are the same point, and the global one is mapped from the window.
  // The press carries the left button, and the release carries no buttons still held.
  void click(QPointF at) {
    QWindow& qt = window->qt_window();
    QMouseEvent press(QEvent::MouseButtonPress, at, at, qt.mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, qt.mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QGuiApplication::sendEvent(&qt, &press);
    QGuiApplication::sendEvent(&qt, &release);
  }
  // False when nothing has focus. Otherwise it compares the focus handle's node index with the
  // node of the given member of form.
  [[nodiscard]] bool focused(const void* item) const {
    const std::optional<ItemHandle> focus = window->input().focus();
    return focus && focus->index == item_node(*form, item);
  }
};

// The caret is drawn where the measurer places it, the line with it: however the field aligns
// a short line or scrolls a long one, its ink ends at the caret.
TEST_F(WindowInputFixture, AFieldDrawsItsLineWhereItsCaretStands) {
  struct Case {
    TextHorizontalAlignment alignment;
    std::string text;
  };
  // Sixty 'w's are wider than the 180-pixel field, so the field has to scroll to keep the caret in
  // view.
  const std::string long_line(60, 'w');
  const Case cases[] = {{TextHorizontalAlignment::Left, "Привет"},
                        {TextHorizontalAlignment::Centre, "Привет"},
                        {TextHorizontalAlignment::Right, "Привет"},
                        {TextHorizontalAlignment::Left, long_line},
                        {TextHorizontalAlignment::Right, long_line}};
  TextInputItem& input = form->name.input;
  // Black text and caret on white.
  form->root.background.set(Color::from_rgb(0xFFFFFF));
  // Each case sets the alignment and text, focuses the field, renders once, and then puts the
  // caret after the last byte.
  for (const Case& c : cases) {
    input.horizontal_alignment.set(c.alignment);
    form->name.replace_text(c.text);
    form->name.focus(*form);
    (void)window->render_now();
    // Positions are byte offsets: "Привет" is 6 letters but 12 UTF-8 bytes, so the caret goes to
    // 12.
    form->name.select_range(static_cast<int>(c.text.size()), static_cast<int>(c.text.size()));
    report_caret(input, measurer);
    const QImage image = window->snapshot();
    // Converts the caret from field coordinates to window coordinates by adding the field's x of
    // 10.
    const float caret = 10 + caret_position(input, measurer).first;
    const double ratio = image.devicePixelRatio();
    // Samples the background at (5, 22), left of the field on the white root, scaled to physical
    // pixels.
    const QColor background =
        image.pixelColor(static_cast<int>(5 * ratio), static_cast<int>(22 * ratio));
    // Scans every column in the field's band, y 10 to 34, and keeps the rightmost pixel that
    // differs from the background.
    int rightmost_ink = -1;
    for (int x = 0; x < image.width(); ++x) {
      for (int y = static_cast<int>(10 * ratio); y < static_cast<int>(34 * ratio); ++y) {
        if (image.pixelColor(x, y) != background) rightmost_ink = x;
      }
    }
    // Divides by the ratio to return to logical pixels. At ratio 2, ink at column 300 means 150,
    // which must lie within 1.5 of the caret.
    EXPECT_NEAR(rightmost_ink / ratio, caret, 1.5)
        << c.text << " " << static_cast<int>(c.alignment);
    EXPECT_LE(caret, 10 + 180) << "inside the field";
  }
}

TEST_F(WindowInputFixture, QtKeysArriveAsTheTreeExpectsThem) {
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    QString qt_text;
    std::string text;
  };
  // The pairs give Qt's key, modifiers and text, then the text the tree should see. Return and
  // keypad Enter both become "\n". Ctrl combinations become their letter, lower case unless Shift
  // is held. Backtab becomes "\t".
  const std::vector<Case> cases{
      {Qt::Key_Return, Qt::NoModifier, "\r", "\n"},
      {Qt::Key_Enter, Qt::KeypadModifier, "\r", "\n"},
      {Qt::Key_Space, Qt::NoModifier, " ", " "},
      {Qt::Key_Space, Qt::ControlModifier, {}, " "},
      {Qt::Key_C, Qt::ControlModifier, "\x03", "c"},
      {Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, "\x16", "V"},
      // The Russian layout: Qt's key is the upper-case letter.
      {0x0421, Qt::ControlModifier, "\x03", "с"},
      {0x0427, Qt::ControlModifier, {}, "ч"},
      {0x0424, Qt::ControlModifier | Qt::ShiftModifier, "\x01", "Ф"},
      {0x0444, Qt::NoModifier, "ф", "ф"},
      {Qt::Key_Backtab, Qt::ShiftModifier, {}, "\t"},
      {Qt::Key_Escape, Qt::NoModifier, "\x1b", "\x1b"},
  };
  std::vector<std::string> seen;
  // Replaces the press counter with a recorder that accepts every key, so each case leaves exactly
  // one entry.
  form->button.key_pressed.set_handler([&](const KeyEvent& e) {
    seen.push_back(e.text);
    return EventResult::Accept;
  });
  window->input().set_focus(form, item_node(*form, &form->button));
  for (const Case& c : cases) {
    send_key(c.key, c.modifiers, c.qt_text);
    // Stops the test before back() is read from an empty vector.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), c.text) << c.key;
  }
  // One entry per case shows that no key was delivered twice.
  EXPECT_EQ(seen.size(), cases.size());
}

TEST_F(WindowInputFixture, ClickAndTabMoveTheFocusAndReturnAndSpacePress) {
  // (20, 20) lies inside the name field's 10..190 by 10..34 rectangle.
  click(QPointF(20, 20));
  EXPECT_TRUE(focused(&form->name.input)) << "a click focuses the field";
  send_key(Qt::Key_Tab, Qt::NoModifier, "\t");
  EXPECT_TRUE(focused(&form->password.input));
  send_key(Qt::Key_Tab, Qt::NoModifier, "\t");
  EXPECT_TRUE(focused(&form->button));
  send_key(Qt::Key_Tab, Qt::NoModifier, "\t");
  // Tab from the last item wraps around to the first.
  EXPECT_TRUE(focused(&form->name.input)) << "around the end";
  send_key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(focused(&form->button));
  // Tab moved the focus and put no character into the field.
  EXPECT_EQ(form->name.input.text.get(), "") << "Tab types nothing";

  // The button has focus, so Return and Space each add one press.
  send_key(Qt::Key_Return, Qt::NoModifier, "\r");
  send_key(Qt::Key_Space, Qt::NoModifier, " ");
  EXPECT_EQ(form->presses, 2);

  // A disabled button is passed over.
  form->button.enabled.set(false);
  // From the disabled button, Backtab goes to password. Tab then wraps to name and skips the
  // button.
  send_key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(focused(&form->password.input));
  send_key(Qt::Key_Tab, Qt::NoModifier, "\t");
  EXPECT_TRUE(focused(&form->name.input));
}

TEST_F(WindowInputFixture, CyrillicCtrlEsCopiesExceptFromThePassword) {
  form->name.input.text.set("логин");
  form->password.input.text.set("секрет");
  window->input().set_focus(form, item_node(*form, &form->name.input));
  // Ctrl+A, with Qt's control character as its text, selects all of the name.
  send_key(Qt::Key_A, Qt::ControlModifier, "\x01");
  send_key(0x0421, Qt::ControlModifier, "\x03");  // Ctrl+С on the Russian layout
  EXPECT_EQ(clipboard.text(), "логин");

  // On the password, select all, copy, cut and Ctrl+Insert are all sent. The clipboard must still
  // hold the name, and the password must keep its text.
  window->input().set_focus(form, item_node(*form, &form->password.input));
  send_key(0x0424, Qt::ControlModifier, "\x01");  // Ctrl+Ф selects all
  send_key(0x0421, Qt::ControlModifier, "\x03");
  send_key(0x0427, Qt::ControlModifier, "\x18");  // Ctrl+Ч would cut
  send_key(Qt::Key_Insert, Qt::ControlModifier);
  EXPECT_EQ(clipboard.text(), "логин");
  EXPECT_EQ(form->password.input.text.get(), "секрет");
}

TEST_F(WindowInputFixture, InputMethodTextIsTyped) {
  window->input().set_focus(form, item_node(*form, &form->name.input));
  // Asks the window, as a platform input method would, whether input is enabled and where the
  // caret is.
  QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImCursorRectangle);
  QGuiApplication::sendEvent(&window->qt_window(), &query);
  EXPECT_TRUE(query.value(Qt::ImEnabled).toBool());
  const QRectF caret = query.value(Qt::ImCursorRectangle).toRectF();
  // The field is empty, so the caret stands at its left edge, x 10, and no higher than its top, y
  // 10.
  EXPECT_FLOAT_EQ(caret.x(), 10) << "at the empty field's start";
  EXPECT_GE(caret.y(), 10);
  EXPECT_GT(caret.height(), 10);

  const QImage before = window->snapshot();
  // A preedit string with no attributes is a composition that is still in progress.
  QInputMethodEvent composing(QStringLiteral("ёж"), {});
  QGuiApplication::sendEvent(&window->qt_window(), &composing);
  EXPECT_EQ(form->name.input.text.get(), "") << "a composition is not typed yet";
  EXPECT_EQ(form->name.input.preedit_text.get(), "ёж");
  EXPECT_NE(window->snapshot(), before) << "but it is shown";
  QInputMethodEvent committed;
  committed.setCommitString(QStringLiteral("ёж"));
  QGuiApplication::sendEvent(&window->qt_window(), &committed);
  EXPECT_EQ(form->name.input.text.get(), "ёж");
  EXPECT_EQ(form->name.input.preedit_text.get(), "");
  // "ёж" is two letters of two UTF-8 bytes each, so the caret ends at byte 4.
  EXPECT_EQ(form->name.input.cursor_position.get(), 4);

  // The button takes no text, so the window reports input methods as disabled once it has focus.
  window->input().set_focus(form, item_node(*form, &form->button));
  QInputMethodQueryEvent elsewhere(Qt::ImEnabled);
  QGuiApplication::sendEvent(&window->qt_window(), &elsewhere);
  EXPECT_FALSE(elsewhere.value(Qt::ImEnabled).toBool());
}

// A chat row with a button inside it, above a message field with a placeholder.
class ChatPane final : public ComponentOf<ChatPane> {
 public:
  using ComponentOf::ComponentOf;
  // The row spans 0..200 by 0..40. The button sits inside it at 160..190 by 5..35, and the message
  // field lies below at 50..74.
  WindowItem root;
  TouchAreaItem row;
  TouchAreaItem button;
  TextField message;

  static NodeDecl declare_tree() {
    return item<&ChatPane::root>(item<&ChatPane::row>(item<&ChatPane::button>()),
                                 TextField::declare_tree<&ChatPane::message>());
  }
  void init() override {
    row.width.set(200);
    row.height.set(40);
    button.x.set(160);
    button.y.set(5);
    button.width.set(30);
    button.height.set(30);
    // Shown as Qt's pointing hand while the button is hovered.
    button.mouse_cursor.set(MouseCursor::Pointer);
    message.init(*this);
    message.input.x.set(10);
    message.input.y.set(50);
    message.input.width.set(180);
    message.input.height.set(24);
    // Typed text is green and the placeholder red, so counting red pixels tells the placeholder
    // apart from text.
    message.input.font_size.set(16);
    message.input.color.set(Color::from_rgb(0x00FF00));
    message.input.placeholder_color.set(Color::from_rgb(0xFF0000));
    message.input.placeholder_text.set("Сообщение");
  }
};

struct PointerFixture : ::testing::Test {
  EventStepQueue queue;
  Ticker ticker;
  QtTextMeasurer measurer;
  MemoryClipboard clipboard;
  std::shared_ptr<Window> window =
      *Window::create(WindowServices{queue, ticker, measurer, &clipboard, {}});
  std::shared_ptr<ChatPane> pane = [this] {
    auto context = std::make_shared<TreeContext>();
    context->step_queue = &queue;
    context->measurer = &measurer;
    context->clipboard = &clipboard;
    context->window = window;
    auto made = make_root<ChatPane>(context);
    made->init();
    return made;
  }();

  void SetUp() override {
    // 80 high, so the message field, which ends at y 74, is fully inside the window.
    window->resize(200, 80);
    window->set_root(pane);
  }
  // A move with no buttons held changes only hover and the cursor shape.
  void move(QPointF at) {
    QWindow& qt = window->qt_window();
    QMouseEvent event(QEvent::MouseMove, at, at, qt.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QGuiApplication::sendEvent(&qt, &event);
  }
  [[nodiscard]] Qt::CursorShape shape() { return window->qt_window().cursor().shape(); }
  // Pixels of the message field drawn mostly in red, the placeholder's colour.
  [[nodiscard]] int placeholder_pixels() {
    const QImage image = window->snapshot();
    int red = 0;
    // Counts pixels with red above 128 and green below 64. Green text never counts, so the count
    // falls to 0 once text replaces the placeholder.
    for (int y = 50; y < 74; ++y) {
      for (int x = 10; x < 190; ++x) {
        const QColor c = image.pixelColor(x, y);
        red += c.red() > 128 && c.green() < 64 ? 1 : 0;
      }
    }
    return red;
  }
};

TEST_F(PointerFixture, ARowStaysHoveredUnderItsButtonAndThePointerTakesTheirShapes) {
  // (50, 20) is in the row but left of the button.
  move(QPointF(50, 20));
  EXPECT_TRUE(pane->row.has_hover.get());
  EXPECT_FALSE(pane->button.has_hover.get());
  EXPECT_EQ(shape(), Qt::ArrowCursor);
  // (170, 20) is inside the button, which lies inside the row, so both are hovered.
  move(QPointF(170, 20));
  EXPECT_TRUE(pane->row.has_hover.get()) << "the row's highlight stays";
  EXPECT_TRUE(pane->button.has_hover.get());
  EXPECT_EQ(shape(), Qt::PointingHandCursor);
  // (50, 60) is over the message field: the row loses hover and the pointer becomes an I-beam.
  move(QPointF(50, 60));
  EXPECT_FALSE(pane->row.has_hover.get());
  EXPECT_EQ(shape(), Qt::IBeamCursor);
  // Leaving the window clears the hover shape back to the arrow.
  QEvent leave(QEvent::Leave);
  QGuiApplication::sendEvent(&window->qt_window(), &leave);
  EXPECT_EQ(shape(), Qt::ArrowCursor);
}

TEST_F(PointerFixture, AnEmptyFieldShowsItsPlaceholderAlsoWhileFocused) {
  EXPECT_GT(placeholder_pixels(), 20);
  // The placeholder also serves as the field's accessible label.
  EXPECT_EQ(pane->message.a11y_text(A11yTextKind::Label), "Сообщение");
  const QPointF at(50, 60);
  QWindow& qt = window->qt_window();
  // The press and release at (50, 60) fall inside the field and should focus it.
  QMouseEvent press(QEvent::MouseButtonPress, at, at, qt.mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, at, qt.mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QGuiApplication::sendEvent(&qt, &press);
  QGuiApplication::sendEvent(&qt, &release);
  // The checks below need the field to have focus.
  ASSERT_TRUE(pane->message.has_focus());
  EXPECT_GT(placeholder_pixels(), 20);
  QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
  QGuiApplication::sendEvent(&qt, &key);
  EXPECT_EQ(pane->message.input.text.get(), "x");
  EXPECT_EQ(placeholder_pixels(), 0) << "typed text replaces it";
}

// Counts the timer events of every object and the frames the window runs.
class TimerCounter final : public QObject {
 public:
  int timers = 0;
  // Returns false so every event still reaches its target. The filter only counts.
  bool eventFilter(QObject*, QEvent* event) override {
    timers += event->type() == QEvent::Timer ? 1 : 0;
    return false;
  }
};

TEST_F(WindowInputFixture, AnIdleWindowDoesNoWorkAtAll) {
  window->show();
  // Lets the frames and events from showing the window settle before the baseline is taken.
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::processEvents();
  }
  TimerCounter counter;
  // An application-wide filter sees the events of every object, so it counts any timer in the
  // process.
  QCoreApplication::instance()->installEventFilter(&counter);
  const std::uint64_t frames = window->frame_count();
  for (int i = 0; i < 50; ++i) {
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(window->frame_count(), frames);
  EXPECT_EQ(counter.timers, 0);
  // An idle window keeps no frame timer running and registers no Qt timers on its window.
  EXPECT_FALSE(window->frame_timer_running());
  EXPECT_TRUE(QAbstractEventDispatcher::instance()->registeredTimers(&window->qt_window()).empty());

  // One change, one frame (the platform's update request wakes the loop), then quiet again.
  form->name.input.text.set("x");
  // WaitForMoreEvents blocks until something arrives. The loop stops as soon as a frame is
  // counted, or after 100 rounds.
  for (int i = 0; i < 100 && window->frame_count() == frames; ++i) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  // Exactly one frame follows the single change.
  EXPECT_EQ(window->frame_count(), frames + 1);
  // Further processing must add no frame, showing the window has gone quiet again.
  for (int i = 0; i < 50; ++i) {
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(window->frame_count(), frames + 1);
  // Removes the filter so the counter sees no events after this test.
  QCoreApplication::instance()->removeEventFilter(&counter);
}

}  // namespace
}  // namespace qm::ui
