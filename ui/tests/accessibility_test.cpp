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
#include "ui/widgets/text_field.h"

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

  // Items of a gone tree are no longer valid.
  panel.reset();
  EXPECT_FALSE(slider->isValid());
  EXPECT_EQ(root->childCount(), 0);
}

// A form with one text field, answering for it as a host does: nothing of its own is wired
// to the field's value or selection.
class NameForm final : public ComponentOf<NameForm> {
 public:
  using ComponentOf::ComponentOf;
  WindowItem window;
  TextField name;

  static NodeDecl declare_tree() {
    return item<&NameForm::window>(TextField::declare_tree<&NameForm::name>());
  }
  void init() override {
    name.init(*this);
    name.input.width.set(200);
    name.input.height.set(24);
    name.input.placeholder_text.set("Как тебя зовут?");
  }
  ItemRole item_role(std::uint32_t index) const override {
    return index == 1 ? ItemRole::TextInput : ItemRole::None;
  }
  std::optional<std::string> item_a11y_text(std::uint32_t index, A11yTextKind kind) const override {
    return index == 1 ? name.a11y_text(kind) : std::nullopt;
  }
  ActionSet item_actions(std::uint32_t index) const override {
    return index == 1 ? kTextInputActions : ActionSet{};
  }
  void perform_item_action(std::uint32_t index, const ItemAction& action) override {
    if (index == 1) {
      name.perform_action(action);
    }
  }
};

TEST(Accessibility, ATextFieldTakesItsValueAndSelectionFromAssistiveTechnology) {
  EventStepQueue queue;
  Ticker ticker;
  QtTextMeasurer measurer;
  MemoryClipboard clipboard;
  auto window = *Window::create(WindowServices{queue, ticker, measurer, &clipboard, {}});
  auto context = std::make_shared<TreeContext>();
  context->step_queue = &queue;
  context->measurer = &measurer;
  context->window = window;
  auto form = make_root<NameForm>(context);
  form->init();
  window->resize(240, 40);
  window->set_root(form);
  enable_accessibility(*window);

  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window->qt_window());
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->childCount(), 1);
  QAccessibleInterface* field = root->child(0);
  EXPECT_EQ(field->role(), QAccessible::EditableText);
  EXPECT_EQ(field->text(QAccessible::Name), QStringLiteral("Как тебя зовут?"));

  field->setText(QAccessible::Value, QStringLiteral("Ёжик🙂"));
  EXPECT_EQ(form->name.input.text.get(), "Ёжик🙂");
  EXPECT_EQ(field->text(QAccessible::Value), QStringLiteral("Ёжик🙂"));

  // Qt counts UTF-16 units: the emoji takes two, every letter one (and two UTF-8 bytes).
  QAccessibleTextInterface* text = field->textInterface();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->characterCount(), 6);
  text->setSelection(0, 1, 6);
  EXPECT_EQ(form->name.input.anchor_position.get(), 2);
  EXPECT_EQ(form->name.input.cursor_position.get(), 12);
  EXPECT_EQ(text->selectionCount(), 1);
  int start = 0;
  int end = 0;
  text->selection(0, &start, &end);
  EXPECT_EQ(start, 1);
  EXPECT_EQ(end, 6);
  text->setCursorPosition(4);
  EXPECT_EQ(form->name.input.cursor_position.get(), 8);
  EXPECT_EQ(text->selectionCount(), 0);

  // A read-only field keeps its text; a password shows nothing of it.
  form->name.input.read_only.set(true);
  field->setText(QAccessible::Value, QStringLiteral("другое"));
  EXPECT_EQ(form->name.input.text.get(), "Ёжик🙂");
  form->name.input.input_type.set(InputType::Password);
  EXPECT_EQ(text->characterCount(), 0);
  EXPECT_EQ(text->text(0, 6), QString());
}

}  // namespace
}  // namespace qm::ui
