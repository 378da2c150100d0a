#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>
#include <memory>
#include <string>
#include <vector>

#include "ui/anim/ticker.h"
#include "ui/input/clipboard.h"
#include "ui/input/input_dispatcher.h"
#include "ui/model/component.h"
#include "ui/model/list_model.h"
#include "ui/property/event_step.h"
#include "ui/render/window.h"
#include "ui/text/qt_text_measurer.h"
#include "ui/widgets/combo_box.h"

namespace qm::ui {
namespace {

// A combo box near the window's bottom edge: its list reaches past it.
class EdgeComboForm final : public ComponentOf<EdgeComboForm> {
 public:
  using ComponentOf::ComponentOf;
  WindowItem root;
  ComboBox combo;

  static NodeDecl declare_tree() {
    return item<&EdgeComboForm::root>(ComboBox::declare_tree<&EdgeComboForm::combo>());
  }
  static constexpr auto dynamic_parts() { return ComboBox::dynamic_parts<&EdgeComboForm::combo>(); }
  void init() override {
    combo.init(*this);
    combo.model.set(std::make_shared<VectorModel<std::string>>(
        std::vector<std::string>{"По умолчанию", "Mic A", "Mic B"}));
    combo.root.x.set(20);
    combo.root.y.set(80);
    combo.root.width.set(200);
    combo.root.height.set(32);
  }
};

struct WindowPopupFixture : ::testing::Test {
  EventStepQueue queue;
  Ticker ticker;
  QtTextMeasurer measurer;
  MemoryClipboard clipboard;
  std::shared_ptr<Window> window =
      *Window::create(WindowServices{queue, ticker, measurer, &clipboard, {}});
  std::shared_ptr<EdgeComboForm> form = [this] {
    auto context = std::make_shared<TreeContext>();
    context->step_queue = &queue;
    context->measurer = &measurer;
    context->clipboard = &clipboard;
    context->window = window;
    context->palette.color_scheme.set(ColorScheme::Dark);
    auto made = make_root<EdgeComboForm>(context);
    made->init();
    return made;
  }();

  void SetUp() override {
    window->qt_window().setGeometry(300, 200, 240, 120);
    window->set_root(form);
    window->show();
    (void)window->render_now();
  }

  static void send_mouse(QWindow& target, QEvent::Type type, QPointF at) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, at, target.mapToGlobal(at), button, held, Qt::NoModifier);
    QGuiApplication::sendEvent(&target, &event);
  }
  static void click(QWindow& target, QPointF at) {
    send_mouse(target, QEvent::MouseButtonPress, at);
    send_mouse(target, QEvent::MouseButtonRelease, at);
  }
  // Opens the list by a click on the box; answers its Qt window.
  QWindow* open() {
    click(window->qt_window(), QPointF(50, 90));
    (void)window->render_now();
    const std::vector<QWindow*> popups = window->popup_windows();
    return popups.size() == 1 ? popups.front() : nullptr;
  }
};

TEST_F(WindowPopupFixture, TheListOpensInAPopupWindowBelowTheOwnersEdge) {
  QWindow* popup = open();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->isVisible());
  EXPECT_EQ(popup->flags() & Qt::WindowType_Mask, Qt::Popup);
  EXPECT_EQ(popup->transientParent(), &window->qt_window());
  // At the box's place, 4 px up, three rows high: past the window's bottom edge.
  EXPECT_EQ(popup->geometry(), QRect(300 + 20, 200 + 76, 200, 8 + 3 * 40));
  EXPECT_EQ(window->popup_snapshot(0).size(), QSize(200, 128) * popup->devicePixelRatio());

  // Keys sent to the popup window move the selection.
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QGuiApplication::sendEvent(popup, &down);
  EXPECT_EQ(form->combo.current_value.get(), "Mic A");

  // Hover and clicks in the popup's own coordinates reach its rows.
  const QPointF third_row(40, 4 + 2 * 40 + 20);
  send_mouse(*popup, QEvent::MouseMove, third_row);
  const std::shared_ptr<ComboBoxPopup> list = form->combo.popup();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->rows.row_instance(2)->state(), ComboBoxPopupItem::State::Hovered);
  const QPointer<QWindow> guard(popup);
  click(*popup, third_row);
  EXPECT_EQ(form->combo.current_value.get(), "Mic B");
  EXPECT_TRUE(window->input().popups().empty());
  EXPECT_TRUE(window->popup_windows().empty());
  EXPECT_TRUE(guard.isNull() || !guard->isVisible());
}

TEST_F(WindowPopupFixture, AClickOutsideClosesThePopupAndItsWindow) {
  // Outside both windows: Qt closes its popup window, and so the popup.
  QWindow* popup = open();
  ASSERT_NE(popup, nullptr);
  QPointer<QWindow> guard(popup);
  popup->close();
  EXPECT_TRUE(window->input().popups().empty());
  EXPECT_TRUE(window->popup_windows().empty());
  EXPECT_TRUE(guard.isNull() || !guard->isVisible());

  // In the owner window, away from the list.
  popup = open();
  ASSERT_NE(popup, nullptr);
  guard = popup;
  click(window->qt_window(), QPointF(230, 10));
  EXPECT_TRUE(window->input().popups().empty());
  EXPECT_TRUE(guard.isNull() || !guard->isVisible());

  // Delivered to the popup window, outside its area (Qt grabs the pointer for it).
  popup = open();
  ASSERT_NE(popup, nullptr);
  guard = popup;
  send_mouse(*popup, QEvent::MouseButtonPress, QPointF(-10, 10));
  EXPECT_TRUE(window->input().popups().empty());
  EXPECT_TRUE(guard.isNull() || !guard->isVisible());
  EXPECT_EQ(form->combo.current_value.get(), "По умолчанию");
}

}  // namespace
}  // namespace qm::ui
