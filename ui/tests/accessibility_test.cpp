#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QWindow>
#include <memory>
#include <string>

#include "ui/a11y/accessible_bridge.h"
#include "ui/a11y/accessible_tree.h"
#include "ui/anim/ticker.h"
#include "ui/input/clipboard.h"
#include "ui/model/component.h"
#include "ui/model/families.h"
#include "ui/model/item_walk.h"
#include "ui/property/event_step.h"
#include "ui/render/window.h"
#include "ui/text/qt_text_measurer.h"
#include "ui/widgets/slider.h"

namespace qm::ui {
namespace {

// A panel with a captioned button and a volume slider, answering accessibility as the
// screens do.
class VolumePanel final : public ComponentOf<VolumePanel> {
 public:
  using ComponentOf::ComponentOf;
  WindowItem window;
  TextItem caption;
  TouchAreaItem mute;
  Slider slider;
  int clicks = 0;

  static NodeDecl declare_tree() {
    return item<&VolumePanel::window>(accessible_item<&VolumePanel::caption>(),
                                      accessible_item<&VolumePanel::mute>(),
                                      Slider::declare_tree<&VolumePanel::slider>());
  }
  void init() override {
    caption.text.set("Громкость");
    caption.x.set(10);
    caption.y.set(10);
    caption.width.set(100);
    caption.height.set(20);
    mute.x.set(10);
    mute.y.set(40);
    mute.width.set(120);
    mute.height.set(30);
    mute.clicked.set_handler([this] { ++clicks; });
    slider.init(*this);
    slider.root.y.set(80);
    slider.root.width.set(200);
    slider.root.height.set(20);
    slider.maximum.set(200);
    slider.value.set(100);
  }
  ItemRole item_role(std::uint32_t index) const override {
    switch (index) {
      case 1:
        return ItemRole::Text;
      case 2:
        return ItemRole::Button;
      case 3:
        return ItemRole::Slider;
      default:
        return ItemRole::None;
    }
  }
  std::optional<std::string> item_a11y_text(std::uint32_t index, A11yTextKind kind) const override {
    if (index == 1 && kind == A11yTextKind::Label) {
      return caption.text.get();
    }
    if (index == 2 && kind == A11yTextKind::Label) {
      return std::string("Выключить звук");
    }
    if (index == 3) {
      return slider.a11y_text(kind);
    }
    return std::nullopt;
  }
  ActionSet item_actions(std::uint32_t index) const override {
    return index == 2 ? kButtonActions : index == 3 ? kSliderActions : ActionSet{};
  }
  void perform_item_action(std::uint32_t index, const ItemAction& action) override {
    if (index == 2) {
      click_on_default_action(index, action, 2, mute);
    } else if (index == 3) {
      slider.perform_action(action);
    }
  }
};

TEST(Accessibility, TheWindowExposesItsAccessibleItems) {
  EventStepQueue queue;
  Ticker ticker;
  QtTextMeasurer measurer;
  MemoryClipboard clipboard;
  auto window = *Window::create(WindowServices{queue, ticker, measurer, &clipboard, {}});
  auto context = std::make_shared<TreeContext>();
  context->measurer = &measurer;
  context->window = window;
  auto panel = make_root<VolumePanel>(context);
  panel->init();
  window->resize(240, 120);
  window->set_root(panel);
  enable_accessibility(*window);

  const auto nodes = accessible_nodes(*panel);
  ASSERT_EQ(nodes.size(), 3U);
  EXPECT_EQ(nodes[1].rect, (ItemRect{10, 40, 120, 30}));

  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window->qt_window());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->role(), QAccessible::Window);
  ASSERT_EQ(root->childCount(), 3);

  QAccessibleInterface* caption = root->child(0);
  EXPECT_EQ(caption->role(), QAccessible::StaticText);
  EXPECT_EQ(caption->text(QAccessible::Name), QStringLiteral("Громкость"));
  EXPECT_EQ(root->child(0), caption) << "one interface per item";
  EXPECT_EQ(root->indexOfChild(caption), 0);

  QAccessibleInterface* button = root->child(1);
  EXPECT_EQ(button->role(), QAccessible::Button);
  ASSERT_NE(button->actionInterface(), nullptr);
  EXPECT_EQ(button->actionInterface()->actionNames(),
            QStringList{QAccessibleActionInterface::pressAction()});
  button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(panel->clicks, 1);
  EXPECT_EQ(root->childAt(button->rect().center().x(), button->rect().center().y()), button);

  QAccessibleInterface* slider = root->child(2);
  EXPECT_EQ(slider->role(), QAccessible::Slider);
  ASSERT_NE(slider->valueInterface(), nullptr);
  EXPECT_DOUBLE_EQ(slider->valueInterface()->currentValue().toDouble(), 100);
  EXPECT_DOUBLE_EQ(slider->valueInterface()->maximumValue().toDouble(), 200);
  slider->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
  EXPECT_FLOAT_EQ(panel->slider.value.get(), 101);
  slider->valueInterface()->setCurrentValue(150);
  EXPECT_FLOAT_EQ(panel->slider.value.get(), 150);
  panel->slider.enabled.set(false);
  EXPECT_TRUE(slider->state().disabled);

  // The interfaces of a torn-down tree go with it.
  const QAccessible::Id slider_id = QAccessible::uniqueId(slider);
  EXPECT_EQ(accessible_interface_count(*window), 3U);
  panel.reset();
  EXPECT_EQ(QAccessible::accessibleInterface(slider_id), nullptr);
  EXPECT_EQ(accessible_interface_count(*window), 0U);
  EXPECT_EQ(root->childCount(), 0);
}

}  // namespace
}  // namespace qm::ui
