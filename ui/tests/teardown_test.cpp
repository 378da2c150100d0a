#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QCoreApplication>
#include <QWindow>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/heap.h"
#include "ui/a11y/accessible_bridge.h"
#include "ui/anim/ticker.h"
#include "ui/input/clipboard.h"
#include "ui/input/input_dispatcher.h"
#include "ui/model/component.h"
#include "ui/model/conditional.h"
#include "ui/model/families.h"
#include "ui/model/item_walk.h"
#include "ui/property/event_step.h"
#include "ui/render/window.h"
#include "ui/text/qt_text_measurer.h"

namespace qm::ui {
namespace {

using platform::testing::heap_in_use;

class Caption final : public TextComponent<Caption> {
 public:
  using TextComponent::TextComponent;
};

// A button-like child: a face with a caption, a touch area and a focus scope.
class Child final : public ComponentOf<Child> {
 public:
  using ComponentOf::ComponentOf;
  RectangleItem face;
  TouchAreaItem touch;
  FocusScopeItem focus;
  Conditional<Caption> caption;
  // Runs at the start of this child's teardown's last step.
  std::function<void()> on_destroyed;

  ~Child() override {
    if (on_destroyed) {
      on_destroyed();
    }
  }
  static NodeDecl declare_tree() {
    return accessible_item<&Child::face>(item<&Child::touch>(), item<&Child::focus>(),
                                         dynamic<&Child::caption>());
  }
  static constexpr auto dynamic_parts() { return DynamicParts<&Child::caption>{}; }
  ItemRole item_role(std::uint32_t index) const override {
    return index == 0 ? ItemRole::Button : ItemRole::None;
  }
  void place(float x) {
    for (ItemGeometry* g : {static_cast<ItemGeometry*>(&face), static_cast<ItemGeometry*>(&touch),
                            static_cast<ItemGeometry*>(&focus)}) {
      g->width.set(80);
      g->height.set(30);
    }
    face.x.set(x);
    face.background.set(Brush(Color::from_rgb(0x336699)));
    caption.condition.set(true);
  }
};

// The dialog: a panel holding two children.
class Dialog final : public ComponentOf<Dialog> {
 public:
  using ComponentOf::ComponentOf;
  RectangleItem panel;
  TextItem title;
  Conditional<Child> first;
  Conditional<Child> second;
  static NodeDecl declare_tree() {
    return item<&Dialog::panel>(accessible_item<&Dialog::title>(), dynamic<&Dialog::first>(),
                                dynamic<&Dialog::second>());
  }
  static constexpr auto dynamic_parts() { return DynamicParts<&Dialog::first, &Dialog::second>{}; }
  ItemRole item_role(std::uint32_t index) const override {
    return index == 1 ? ItemRole::Text : ItemRole::None;
  }
  void init() override {
    panel.width.set(300);
    panel.height.set(100);
    panel.background.set(Brush(Color::from_rgb(0x202020)));
    title.text.set("Диалог");
    title.width.set(100);
    title.height.set(20);
    first.condition.set(true);
    second.condition.set(true);
  }
};

class Screen final : public ComponentOf<Screen> {
 public:
  using ComponentOf::ComponentOf;
  WindowItem root;
  Conditional<Dialog> dialog;
  static NodeDecl declare_tree() { return item<&Screen::root>(dynamic<&Screen::dialog>()); }
  static constexpr auto dynamic_parts() { return DynamicParts<&Screen::dialog>{}; }
};

struct TeardownFixture : ::testing::Test {
  EventStepQueue queue;
  Ticker ticker;
  QtTextMeasurer measurer;
  MemoryClipboard clipboard;
  std::shared_ptr<Window> window =
      *Window::create(WindowServices{queue, ticker, measurer, &clipboard, {}});
  std::shared_ptr<Screen> screen = [this] {
    auto context = std::make_shared<TreeContext>();
    context->step_queue = &queue;
    context->measurer = &measurer;
    context->window = window;
    return make_root<Screen>(context);
  }();

  void SetUp() override {
    window->resize(320, 120);
    window->set_root(screen);
    enable_accessibility(*window);
  }

  // Opens the dialog and lays its children out.
  std::shared_ptr<Dialog> open_dialog() {
    screen->dialog.condition.set(true);
    (void)screen->update_dynamic_nodes();
    std::shared_ptr<Dialog> dialog = screen->dialog.instance();
    dialog->first.instance()->place(10);
    dialog->second.instance()->place(150);
    (void)screen->update_dynamic_nodes();
    return dialog;
  }

  // Asks for every accessible item of the window, as a screen reader walking it would.
  void query_accessible_tree() {
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window->qt_window());
    for (int i = 0; i < root->childCount(); ++i) {
      QAccessibleInterface* item = root->child(i);
      for (int j = 0; j < item->childCount(); ++j) {
        (void)item->child(j)->text(QAccessible::Name);
      }
    }
  }
};

TEST_F(TeardownFixture, ADroppedDialogLeavesTheWindowAtOnceHolderFirst) {
  std::shared_ptr<Dialog> dialog = open_dialog();
  Child& first = *dialog->first.instance();
  Child& second = *dialog->second.instance();
  const std::vector<ComponentWeak> weak{dialog, first.weak_from_this(), second.weak_from_this(),
                                        first.caption.instance(), second.caption.instance()};
  (void)window->render_now();                                     // paint records for all of them
  window->input().pointer_moved(20, 10);                          // hovers the first child
  window->input().pointer_pressed(160, 10, PointerButton::Left);  // grabs the second
  window->input().set_focus(first.shared_from_this(), item_node(first, &first.focus));
  query_accessible_tree();
  for (const ComponentWeak& w : weak) {
    ASSERT_TRUE(window->has_paint_records_of(w));
  }
  ASSERT_TRUE(window->input().refers_to(weak[1]));
  ASSERT_TRUE(window->input().refers_to(weak[2]));
  ASSERT_EQ(accessible_interface_count(*window), 5U);  // title, two faces, two captions

  // As the first child goes, nothing of the dialog is left in the window while the second
  // child is still whole: the holder first, then one child after the other.
  bool in_order = false;
  first.on_destroyed = [&] {
    in_order = !window->has_paint_records_of(weak[0]) && !window->has_paint_records_of(weak[1]) &&
               !window->has_paint_records_of(weak[3]) && window->has_paint_records_of(weak[2]) &&
               window->input().refers_to(weak[2]) && accessible_interface_count(*window) == 2;
  };
  const std::uint64_t frames = window->frame_count();
  dialog.reset();
  screen->dialog.condition.set(false);
  (void)screen->update_dynamic_nodes();
  EXPECT_TRUE(in_order);

  EXPECT_EQ(window->frame_count(), frames) << "no frame was needed";
  for (const ComponentWeak& w : weak) {
    EXPECT_EQ(w.lock(), nullptr);
    EXPECT_FALSE(window->has_paint_records_of(w));
    EXPECT_FALSE(window->input().refers_to(w));
  }
  EXPECT_EQ(window->input().focus(), std::nullopt);
  EXPECT_EQ(accessible_interface_count(*window), 0U);
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window->qt_window());
  EXPECT_EQ(root->childCount(), 0);
}

TEST_F(TeardownFixture, ThousandDialogsLeaveTheBridgeAndTheHeapFlat) {
  auto cycle = [this] {
    (void)open_dialog();
    (void)window->render_now();
    query_accessible_tree();
    EXPECT_EQ(accessible_interface_count(*window), 5U);
    screen->dialog.condition.set(false);
    (void)screen->update_dynamic_nodes();
    (void)window->render_now();
    EXPECT_EQ(accessible_interface_count(*window), 0U);
    // A hidden window asks for its frames through posted events: they run, as in the
    // event loop, rather than pile up.
    QCoreApplication::sendPostedEvents();
  };
  for (int i = 0; i < 20; ++i) {
    cycle();  // warms Qt's own caches and our maps' buckets
  }
  const std::size_t before = heap_in_use();
  for (int i = 0; i < 1000; ++i) {
    cycle();
  }
  const std::size_t after = heap_in_use();
  // A leak of one interface or record per cycle would be tens of kilobytes.
  EXPECT_LT(after, before + 16 * 1024) << "before " << before << ", after " << after;
}

}  // namespace
}  // namespace qm::ui
