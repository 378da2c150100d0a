/*
 * Checks how component trees reach Qt accessibility. Each small component declares an item tree,
 * marks some items accessible, and answers roles, texts, dialog names and actions for them by node
 * index. Each test builds a window and context, attaches the root, enables accessibility, then
 * drives and inspects the QAccessibleInterface objects that Qt returns. The tests cover interface
 * identity and teardown, focus, clipping and offscreen state, combo popup rows, a text field's
 * value and selection, the edit diff, dialogs and recorded update events. The fixture's show()
 * fixes the order: init, resize, set_root, enable_accessibility, then one render.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QWindow>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "a11y/accessible_text.h"
#include "ui/a11y/accessible_bridge.h"
#include "ui/a11y/accessible_tree.h"
#include "ui/anim/ticker.h"
#include "ui/input/clipboard.h"
#include "ui/input/input_dispatcher.h"
#include "ui/model/component.h"
#include "ui/model/families.h"
#include "ui/model/item_walk.h"
#include "ui/model/list_model.h"
#include "ui/property/event_step.h"
#include "ui/render/window.h"
#include "ui/text/qt_text_measurer.h"
#include "ui/widgets/combo_box.h"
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
  // Counts presses of mute; the first test reads it after a press action.
  int clicks = 0;

  // Three accessible nodes under window, with the slider contributing its own declared subtree;
  // the tests rely on exactly these three, in this order.
  static NodeDecl declare_tree() {
    return item<&VolumePanel::window>(accessible_item<&VolumePanel::caption>(),
                                      accessible_item<&VolumePanel::mute>(),
                                      Slider::declare_tree<&VolumePanel::slider>());
  }
  // The tests assert these values: mute's rect is 10, 40, 120, 30, and the slider starts at 100 of
  // a maximum of 200.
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
  // Only mute gets more than the defaults: the Button role with kButtonActions, a label, an id
  // that the window turns into the interface object's name, and press_mute as its action handler.
  static A11yList accessible_parts() {
    using P = VolumePanel;
    return accessible(a11y<&P::caption>(),
                      with_id(labelled(performed_by<&P::press_mute>(
                                           a11y_node<&P::mute>(ItemRole::Button, kButtonActions)),
                                       "Выключить звук"),
                              "quillmoor-check-updates"),
                      a11y<&P::slider>());
  }

 private:
  // Only the default action clicks; in the test, the press action arrives here and raises clicks
  // to 1.
  void press_mute(const ItemAction& action) {
    if (std::holds_alternative<ActionDefault>(action)) {
      mute.clicked.call();
    }
  }
};

TEST(Accessibility, TheWindowExposesItsAccessibleItems) {
  EventStepQueue queue;
  Ticker ticker;
  QtTextMeasurer measurer;
  MemoryClipboard clipboard;
  // Window::create's result is dereferenced without a check, so these tests assume creation
  // succeeds.
  auto window = *Window::create(WindowServices{queue, ticker, measurer, &clipboard, {}});
  // Only measurer and window are filled in here; the fixture below also sets the step queue, the
  // clipboard and the palette's scheme.
  auto context = std::make_shared<TreeContext>();
  context->measurer = &measurer;
  context->window = window;
  auto panel = make_root<VolumePanel>(context);
  panel->init();
  window->resize(240, 120);
  window->set_root(panel);
  // Accessibility is enabled after the root is set, and no render happens before the queries.
  enable_accessibility(*window);

  const auto nodes = accessible_nodes(*panel);
  // The nodes are caption, mute and slider; nodes[1] is mute, with the rect set in init.
  ASSERT_EQ(nodes.size(), 3U);
  EXPECT_EQ(nodes[1].rect, (ItemRect{10, 40, 120, 30}));

  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window->qt_window());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->role(), QAccessible::Window);
  ASSERT_EQ(root->childCount(), 3);

  // A screen reader browsing from the application finds the window.
  QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
  ASSERT_NE(application, nullptr);
  const int listed = application->indexOfChild(root);
  ASSERT_GE(listed, 0);
  EXPECT_EQ(application->child(listed), root);
  EXPECT_EQ(root->parent(), application);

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
  // A hit test at the button's own centre must return the button itself, not the window.
  EXPECT_EQ(root->childAt(button->rect().center().x(), button->rect().center().y()), button);

  QAccessibleInterface* slider = root->child(2);
  EXPECT_EQ(slider->role(), QAccessible::Slider);
  ASSERT_NE(slider->valueInterface(), nullptr);
  EXPECT_DOUBLE_EQ(slider->valueInterface()->currentValue().toDouble(), 100);
  EXPECT_DOUBLE_EQ(slider->valueInterface()->maximumValue().toDouble(), 200);
  // The increase action steps 100 to 101, and setCurrentValue then writes the slider value
  // directly.
  slider->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
  EXPECT_FLOAT_EQ(panel->slider.value.get(), 101);
  slider->valueInterface()->setCurrentValue(150);
  EXPECT_FLOAT_EQ(panel->slider.value.get(), 150);
  // Disabling shows in the state at once, without a render.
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

// Members initialise in declaration order, so window can use queue, ticker, measurer and
// clipboard, and the context lambda can use window; reordering them would hand uninitialised
// members to create or to the context.
struct AccessibilityFixture : ::testing::Test {
  EventStepQueue queue;
  Ticker ticker;
  QtTextMeasurer measurer;
  MemoryClipboard clipboard;
  std::shared_ptr<Window> window =
      *Window::create(WindowServices{queue, ticker, measurer, &clipboard, {}});
  std::shared_ptr<TreeContext> context = [this] {
    auto c = std::make_shared<TreeContext>();
    c->step_queue = &queue;
    c->measurer = &measurer;
    c->clipboard = &clipboard;
    c->window = window;
    c->palette.color_scheme.set(ColorScheme::Dark);
    return c;
  }();

  template <class C>
  std::shared_ptr<C> show(int width, int height) {
    auto made = make_root<C>(context);
    made->init();
    window->resize(width, height);
    window->set_root(made);
    enable_accessibility(*window);
    (void)window->render_now();
    return made;
  }

  QAccessibleInterface* window_interface() {
    return QAccessible::queryAccessibleInterface(&window->qt_window());
  }
};

// Reports what reaches assistive technologies while it lives.
class RecordedEvents {
 public:
  // One reported event: its type, the interface it names and, for StateChanged only, the changed
  // states, which stay empty otherwise.
  struct Event {
    QAccessible::Event type;
    QAccessibleInterface* target;
    QAccessible::State changed;
  };
  // The static pointer is set before the handler is installed because Qt's update handler is a
  // plain function pointer, so the lambda cannot capture this; only one instance may live at a
  // time.
  RecordedEvents() {
    events_ = &events;
    QAccessible::setActive(true);
    // The previous handler is kept so the destructor can put it back.
    previous_ = QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
      QAccessible::State changed;
      if (event->type() == QAccessible::StateChanged) {
        changed = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
      }
      events_->push_back(Event{event->type(), event->accessibleInterface(), changed});
    });
  }
  // Reverses the constructor: restores the handler, deactivates Qt accessibility and clears the
  // pointer so that no event reaches a destroyed vector.
  ~RecordedEvents() {
    QAccessible::installUpdateHandler(previous_);
    QAccessible::setActive(false);
    events_ = nullptr;
  }
  RecordedEvents(const RecordedEvents&) = delete;
  RecordedEvents& operator=(const RecordedEvents&) = delete;

  // Matches on type and target only; changed states are ignored.
  [[nodiscard]] bool saw(QAccessible::Event type, QAccessibleInterface* target) const {
    return std::any_of(events.begin(), events.end(),
                       [&](const Event& e) { return e.type == type && e.target == target; });
  }

  std::vector<Event> events;

 private:
  // Read by the captureless handler; it points at the live instance's events.
  static inline std::vector<Event>* events_ = nullptr;
  QAccessible::UpdateHandler previous_ = nullptr;
};

TEST_F(AccessibilityFixture, ChangesReachAssistiveTechnologiesAndTheIdIsTheObjectName) {
  auto panel = show<VolumePanel>(240, 120);
  QAccessibleInterface* root = window_interface();
  QAccessibleInterface* caption = root->child(0);
  QAccessibleInterface* button = root->child(1);
  QAccessibleInterface* slider = root->child(2);

  // Only an item with an id gets a QObject; its objectName is the id, and looking that object up
  // returns the same interface.
  ASSERT_NE(button->object(), nullptr);
  EXPECT_EQ(button->object()->objectName(), QStringLiteral("quillmoor-check-updates"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(button->object()), button);
  EXPECT_EQ(caption->object(), nullptr) << "no id, no object";

  // The focus goes to the accessible item that holds the focused one.
  window->input().set_focus(panel, item_node(*panel, &panel->slider.focus));
  EXPECT_TRUE(slider->state().focused);
  EXPECT_EQ(root->focusChild(), slider);
  // Cleared before recording so that the Focus event at the end is a fresh one.
  window->input().clear_focus();

  RecordedEvents recorded;
  if (!QAccessible::isActive()) {
    // Qt hands update events to a handler only while accessibility is active, which needs
    // a platform with accessibility (the offscreen one has none).
    GTEST_SKIP() << "no platform accessibility: update events cannot be observed here";
  }
  // Three changes: a new caption text, a new slider value and a disabled slider, each expected
  // once the frame is rendered.
  panel->caption.text.set("Громкость звука");
  panel->slider.value.set(120);
  panel->slider.enabled.set(false);
  EXPECT_TRUE(recorded.events.empty()) << "reported after the frame, not inside the setter";
  (void)window->render_now();
  EXPECT_TRUE(recorded.saw(QAccessible::NameChanged, caption));
  EXPECT_TRUE(recorded.saw(QAccessible::ValueChanged, slider));
  // The first StateChanged event must name the slider and carry the disabled flag.
  const auto state = std::find_if(
      recorded.events.begin(), recorded.events.end(),
      [&](const RecordedEvents::Event& e) { return e.type == QAccessible::StateChanged; });
  ASSERT_NE(state, recorded.events.end());
  EXPECT_EQ(state->target, slider);
  EXPECT_TRUE(state->changed.disabled);
  EXPECT_FALSE(recorded.saw(QAccessible::NameChanged, button)) << "unchanged items stay quiet";

  // Focus is reported without a render; the event is checked straight after set_focus.
  recorded.events.clear();
  window->input().set_focus(panel, item_node(*panel, &panel->slider.focus));
  EXPECT_TRUE(recorded.saw(QAccessible::Focus, slider));
}

// A card with a nested accessible title, a scope, and a column behind a visibility clip
// holding a scope and a text input.
class ClippedColumn final : public ComponentOf<ClippedColumn> {
 public:
  using ComponentOf::ComponentOf;
  WindowItem root;
  RectangleItem card;
  TextItem title;
  FocusScopeItem scope;
  ClipItem column;
  FocusScopeItem column_scope;
  TextInputItem column_input;

  // Nodes are numbered depth first in declaration order, as the DialogHost test asserts for its
  // own tree, so card is 1 and column_input is 6. Only card, title and column_input are
  // accessible, and title sits under card.
  static NodeDecl declare_tree() {
    return item<&ClippedColumn::root>(
        accessible_item<&ClippedColumn::card>(accessible_item<&ClippedColumn::title>()),
        item<&ClippedColumn::scope>(),
        item<&ClippedColumn::column>(item<&ClippedColumn::column_scope>(),
                                     accessible_item<&ClippedColumn::column_input>()));
  }
  // Roles by node index: card answers List and column_input answers TextInput, matching what the
  // test expects of root's children.
  ItemRole item_role(std::uint32_t index) const override {
    switch (index) {
      case 1:
        return ItemRole::List;
      case 4:
        return ItemRole::Text;
      case 6:
        return ItemRole::TextInput;
      default:
        return ItemRole::None;
    }
  }
  // Each of the five items is 60 by 20. scope sits 30 below the top, and column_input sits 30 down
  // inside the column, which starts 100 to the right and is 100 by 100.
  void init() override {
    for (ItemGeometry* g :
         {static_cast<ItemGeometry*>(&card), static_cast<ItemGeometry*>(&title),
          static_cast<ItemGeometry*>(&scope), static_cast<ItemGeometry*>(&column_scope),
          static_cast<ItemGeometry*>(&column_input)}) {
      g->width.set(60);
      g->height.set(20);
    }
    scope.y.set(30);
    column.x.set(100);
    column.width.set(100);
    column.height.set(100);
    column_input.y.set(30);
  }
};

TEST_F(AccessibilityFixture, AColumnClippedToNothingTakesNoFocusAndIsNotListed) {
  auto form = show<ClippedColumn>(240, 120);
  const std::uint32_t scope = item_node(*form, &form->scope);
  const std::uint32_t column_scope = item_node(*form, &form->column_scope);
  const std::uint32_t column_input = item_node(*form, &form->column_input);
  InputDispatcher& input = window->input();
  QAccessibleInterface* root = window_interface();

  // The tree as assistive technologies see it: the card holds its title.
  ASSERT_EQ(root->childCount(), 2);
  QAccessibleInterface* card = root->child(0);
  EXPECT_EQ(card->role(), QAccessible::List);
  ASSERT_EQ(card->childCount(), 1);
  EXPECT_EQ(card->child(0)->parent(), card);
  EXPECT_EQ(card->indexOfChild(card->child(0)), 0);
  EXPECT_EQ(root->child(1)->role(), QAccessible::EditableText);

  // Clears focus, then records four forward moves; 0 marks a move that left nothing focused.
  auto tab_order = [&] {
    input.clear_focus();
    std::vector<std::uint32_t> order;
    for (int i = 0; i < 4; ++i) {
      input.move_focus(true);
      order.push_back(input.focus() ? input.focus()->index : 0);
    }
    return order;
  };
  // Only the two scopes and the input take focus, and the fourth move wraps back to scope.
  EXPECT_EQ(tab_order(), (std::vector<std::uint32_t>{scope, column_scope, column_input, scope}));

  // Focused before the column closes: lost at the next refresh.
  input.set_focus(form, column_scope);
  // Shrinking the column to nothing does not drop focus by itself; the render does.
  form->column.width.set(0);
  form->column.height.set(0);
  ASSERT_TRUE(input.focus().has_value());
  (void)window->render_now();
  EXPECT_FALSE(input.focus().has_value());

  // With the column closed, every move lands on scope, the only focusable item left.
  EXPECT_EQ(tab_order(), (std::vector<std::uint32_t>{scope, scope, scope, scope}));
  // Focus is still on scope from the last tab walk, and a request for the hidden input leaves it
  // there.
  input.set_focus(form, column_input);
  ASSERT_TRUE(input.focus().has_value());
  EXPECT_EQ(input.focus()->index, scope) << "set_focus refused";
  EXPECT_FALSE(form->column_input.has_focus.get());
  EXPECT_EQ(root->childCount(), 1) << "the clipped input is not listed";
  EXPECT_EQ(root->child(0), card);

  // Open again: everything is back.
  form->column.width.set(100);
  form->column.height.set(100);
  EXPECT_EQ(root->childCount(), 2);
  input.set_focus(form, column_input);
  EXPECT_TRUE(input.focus().has_value());
}

class DeviceForm final : public ComponentOf<DeviceForm> {
 public:
  using ComponentOf::ComponentOf;
  WindowItem root;
  ComboBox combo;
  static NodeDecl declare_tree() {
    return item<&DeviceForm::root>(ComboBox::declare_tree<&DeviceForm::combo>());
  }
  static constexpr auto dynamic_parts() { return ComboBox::dynamic_parts<&DeviceForm::combo>(); }
  // The combo starts on row 1 of three, which is the row the popup must mark as selected.
  void init() override {
    combo.init(*this);
    combo.model.set(std::make_shared<VectorModel<std::string>>(
        std::vector<std::string>{"По умолчанию", "Mic A", "Mic B"}));
    combo.current_index.set(1);
    combo.root.x.set(20);
    combo.root.y.set(20);
    combo.root.width.set(200);
    combo.root.height.set(32);
  }
};

TEST_F(AccessibilityFixture, PopupRowsAreReachableAndSelectedFollowsTheCurrentRow) {
  auto form = show<DeviceForm>(260, 240);
  // The popup opens on the next render as a window of its own, whose interface lists the three
  // rows.
  form->combo.show_popup();
  (void)window->render_now();
  const std::vector<QWindow*> popups = window->popup_windows();
  ASSERT_EQ(popups.size(), 1U);
  QAccessibleInterface* popup = QAccessible::queryAccessibleInterface(popups[0]);
  ASSERT_NE(popup, nullptr);
  ASSERT_EQ(popup->childCount(), 3);
  const std::shared_ptr<ComboBoxPopup> list = form->combo.popup();
  ASSERT_NE(list, nullptr);

  struct Case {
    int hovered;  // -1: none
    std::vector<bool> selected;
  };
  // In each case only row 1, the current index, reports selected, whichever row is hovered.
  for (const Case& c : {Case{-1, {false, true, false}}, Case{0, {false, true, false}},
                        Case{1, {false, true, false}}}) {
    SCOPED_TRACE(c.hovered);
    for (int row = 0; row < 3; ++row) {
      // Sets hover directly on each row instance, so that exactly one row, or none, is hovered.
      list->rows.row_instance(static_cast<std::size_t>(row))->touch.has_hover.set(row == c.hovered);
    }
    for (int row = 0; row < 3; ++row) {
      QAccessibleInterface* item = popup->child(row);
      EXPECT_EQ(item->role(), QAccessible::ListItem);
      EXPECT_EQ(item->parent(), popup);
      EXPECT_EQ(item->state().selected, c.selected[static_cast<std::size_t>(row)]) << row;
      EXPECT_TRUE(item->state().selectable);
    }
  }
  // Rows take their names from the model, so row 2 is its third string.
  EXPECT_EQ(popup->child(2)->text(QAccessible::Name), QStringLiteral("Mic B"));
  form->combo.close_popup();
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
  // Node 1 is the field's input item under window, and only it gets a role.
  ItemRole item_role(std::uint32_t index) const override {
    return index == 1 ? ItemRole::TextInput : ItemRole::None;
  }
  // Text queries for the input are answered by the field itself, so the label comes from its
  // placeholder.
  std::optional<std::string> item_a11y_text(std::uint32_t index, A11yTextKind kind) const override {
    return index == 1 ? name.a11y_text(kind) : std::nullopt;
  }
  std::optional<std::string> item_accessible_description(std::uint32_t index) const override {
    return index == 1 ? std::optional<std::string>("Видно всем в канале") : std::nullopt;
  }
  ActionSet item_actions(std::uint32_t index) const override {
    return index == 1 ? kTextInputActions : ActionSet{};
  }
  // Actions on the input go to the field, which drops set-value on a disabled or read-only field.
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
  // The step queue is required because TextField::init calls fatal without one. No clipboard is
  // set, so the field's shortcuts consume keys with no effect.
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
  EXPECT_EQ(field->text(QAccessible::Description), QStringLiteral("Видно всем в канале"));
  EXPECT_TRUE(field->state().editable);
  EXPECT_FALSE(field->state().passwordEdit);

  // Setting Value reaches replace_text through perform_action's set-value branch.
  field->setText(QAccessible::Value, QStringLiteral("Ёжик🙂"));
  EXPECT_EQ(form->name.input.text.get(), "Ёжик🙂");
  EXPECT_EQ(field->text(QAccessible::Value), QStringLiteral("Ёжик🙂"));

  // Qt counts UTF-16 units: the emoji takes two, every letter one (and two UTF-8 bytes).
  QAccessibleTextInterface* text = field->textInterface();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->characterCount(), 6);
  // Selection arrives in UTF-16 units and is stored in UTF-8 bytes. Unit 1 follows the first
  // letter, at byte 2, and unit 6 is the end, at byte 12: four two-byte letters plus a four-byte
  // emoji.
  text->setSelection(0, 1, 6);
  EXPECT_EQ(form->name.input.anchor_position.get(), 2);
  EXPECT_EQ(form->name.input.cursor_position.get(), 12);
  EXPECT_EQ(text->selectionCount(), 1);
  int start = 0;
  int end = 0;
  text->selection(0, &start, &end);
  EXPECT_EQ(start, 1);
  EXPECT_EQ(end, 6);
  // Unit 4 lies just before the emoji, at byte 8; moving the cursor alone clears the selection.
  text->setCursorPosition(4);
  EXPECT_EQ(form->name.input.cursor_position.get(), 8);
  EXPECT_EQ(text->selectionCount(), 0);

  // A read-only field keeps its text and is no longer editable; a password shows nothing
  // of it and says it is one, so that its keys are not spoken.
  form->name.input.read_only.set(true);
  field->setText(QAccessible::Value, QStringLiteral("другое"));
  EXPECT_EQ(form->name.input.text.get(), "Ёжик🙂");
  EXPECT_FALSE(field->state().editable);
  EXPECT_TRUE(field->state().readOnly);
  // As a password, the value is empty and the text interface reports no characters, although the
  // stored text is unchanged.
  form->name.input.input_type.set(InputType::Password);
  EXPECT_TRUE(field->state().passwordEdit);
  EXPECT_EQ(field->text(QAccessible::Value), QString());
  EXPECT_EQ(text->characterCount(), 0);
  EXPECT_EQ(text->text(0, 6), QString());
}

TEST(Accessibility, AnEditIsReportedBetweenTheTextsCommonStartAndEnd) {
  struct Case {
    QString before;
    QString after;
    std::optional<detail::TextChange> change;
  };
  using Change = detail::TextChange;
  // Each case gives the expected change: the position where the texts first differ, with the
  // removed and inserted middle, and no change for equal texts. For example, hello to help keeps
  // hel, finds no common end because o and p differ, and so replaces lo with p at position 3.
  const Case cases[] = {
      {"", "", std::nullopt},
      {"abc", "abc", std::nullopt},
      {"", "h", Change{0, "", "h"}},
      {"hi", "hi!", Change{2, "", "!"}},
      {"hello", "hllo", Change{1, "e", ""}},
      {"hello", "help", Change{3, "lo", "p"}},
      {"hi", "", Change{0, "hi", ""}},
      // Typing a letter that is already there: the common start takes the one before.
      {"aa", "aaa", Change{2, "", "a"}},
      // Emoji that share their first or their second UTF-16 unit stay whole.
      {QStringLiteral("a🙂"), QStringLiteral("a🙃"),
       Change{1, QStringLiteral("🙂"), QStringLiteral("🙃")}},
      {QStringLiteral("🙂"), QString::fromUcs4(U"\U0001E642"),
       Change{0, QStringLiteral("🙂"), QString::fromUcs4(U"\U0001E642")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before.toStdString() + " -> " + c.after.toStdString());
    const std::optional<detail::TextChange> change = detail::text_change(c.before, c.after);
    ASSERT_EQ(change.has_value(), c.change.has_value());
    if (change) {
      EXPECT_EQ(change->position, c.change->position);
      EXPECT_EQ(change->removed, c.change->removed);
      EXPECT_EQ(change->inserted, c.change->inserted);
    }
  }
}

// A list scrolled so that one row lies above it and one across its lower edge, beside a note
// placed below the window's edge.
class ScrolledRows final : public ComponentOf<ScrolledRows> {
 public:
  using ComponentOf::ComponentOf;
  WindowItem window;
  FlickableItem list;
  TextItem above;
  TextItem inside;
  TextItem across;
  TextItem note;

  static NodeDecl declare_tree() {
    return item<&ScrolledRows::window>(
        item<&ScrolledRows::list>(accessible_item<&ScrolledRows::above>(),
                                  accessible_item<&ScrolledRows::inside>(),
                                  accessible_item<&ScrolledRows::across>()),
        accessible_item<&ScrolledRows::note>());
  }
  // The list spans window y 20 to 80. Rows at -30, 10 and 50, each 20 high, lie above it, inside
  // it and across its lower edge at 60, and note at 110 lies below the 100-tall window.
  void init() override {
    list.y.set(20);
    list.width.set(200);
    list.height.set(60);
    const float rows[] = {-30, 10, 50};
    for (std::size_t i = 0; i < 3; ++i) {
      TextItem& row = *std::array{&above, &inside, &across}[i];
      row.y.set(rows[i]);
      row.width.set(200);
      row.height.set(20);
    }
    note.y.set(110);
    note.width.set(200);
    note.height.set(20);
  }
  // Nodes 0 and 1 are the window and the list; every other node, the rows and the note, answers
  // Text.
  ItemRole item_role(std::uint32_t index) const override {
    return index == 0 || index == 1 ? ItemRole::None : ItemRole::Text;
  }
};

TEST_F(AccessibilityFixture, ItemsOutsideTheirClipOrTheWindowAreOffscreen) {
  auto rows = show<ScrolledRows>(200, 100);
  QAccessibleInterface* root = window_interface();
  ASSERT_EQ(root->childCount(), 4) << "rows out of view stay listed";
  // above and note are off screen; across is only partly out of view and still counts as on
  // screen.
  const bool offscreen[] = {true, false, false, true};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(root->child(i)->state().offscreen, offscreen[i]) << i;
  }
  // Scrolled into view.
  rows->above.y.set(0);
  EXPECT_FALSE(root->child(0)->state().offscreen);
  window->resize(200, 140);
  EXPECT_FALSE(root->child(3)->state().offscreen);
}

// A heading and, behind a visibility clip, a dialog's panel with its title and close button,
// which the host answers for as a dialog.
class DialogHost final : public ComponentOf<DialogHost> {
 public:
  using ComponentOf::ComponentOf;
  WindowItem window;
  TextItem heading;
  ClipItem layer;
  RectangleItem panel;
  TextItem title;
  TouchAreaItem close;

  static NodeDecl declare_tree() {
    return item<&DialogHost::window>(
        accessible_item<&DialogHost::heading>(),
        item<&DialogHost::layer>(item<&DialogHost::panel>(accessible_item<&DialogHost::title>(),
                                                          accessible_item<&DialogHost::close>())));
  }
  // Every item is 100 by 20, close is shifted 50 to the right, and the layer starts open.
  void init() override {
    heading.text.set("Каналы");
    layer.clip.set(true);
    title.text.set("Новый канал");
    for (ItemGeometry* g :
         {static_cast<ItemGeometry*>(&heading), static_cast<ItemGeometry*>(&panel),
          static_cast<ItemGeometry*>(&title), static_cast<ItemGeometry*>(&close)}) {
      g->width.set(100);
      g->height.set(20);
    }
    close.x.set(50);
    set_open(true);
  }
  // Open is a 200 by 100 layer and closed is 0 by 0; because the layer clips, closing hides the
  // panel's items.
  void set_open(bool open) {
    layer.width.set(open ? 200 : 0);
    layer.height.set(open ? 100 : 0);
  }
  // Node indices in declaration order; the test checks kPanel and kClose against item_node.
  static constexpr std::uint32_t kHeading = 1;
  static constexpr std::uint32_t kPanel = 3;
  static constexpr std::uint32_t kTitle = 4;
  static constexpr std::uint32_t kClose = 5;
  ItemRole item_role(std::uint32_t index) const override {
    switch (index) {
      case kHeading:
      case kTitle:
        return ItemRole::Text;
      case kClose:
        return ItemRole::Button;
      default:
        return ItemRole::None;
    }
  }
  // Only Label text is answered; the close button's label is fixed text, and the others follow
  // their items.
  std::optional<std::string> item_a11y_text(std::uint32_t index, A11yTextKind kind) const override {
    if (kind != A11yTextKind::Label) {
      return std::nullopt;
    }
    switch (index) {
      case kHeading:
        return heading.text.get();
      case kTitle:
        return title.text.get();
      case kClose:
        return "Закрыть";
      default:
        return std::nullopt;
    }
  }
  // Only the panel is named as a dialog, by the title's text, which makes it appear as a Dialog
  // node even though its role stays None.
  std::optional<std::string> item_dialog_name(std::uint32_t index) const override {
    return index == kPanel ? std::optional(title.text.get()) : std::nullopt;
  }
};

TEST_F(AccessibilityFixture, ADialogsPanelHoldsItsItemsAsADialog) {
  auto host = show<DialogHost>(200, 100);
  ASSERT_EQ(item_node(*host, &host->panel), DialogHost::kPanel);
  ASSERT_EQ(item_node(*host, &host->close), DialogHost::kClose);
  EXPECT_EQ(host->item_role(DialogHost::kPanel), ItemRole::None)
      << "the panel keeps its own answers";
  QAccessibleInterface* root = window_interface();
  // The children are heading and the dialog, and the panel's own items become the dialog's
  // children.
  ASSERT_EQ(root->childCount(), 2);
  QAccessibleInterface* dialog = root->child(1);
  EXPECT_EQ(dialog->role(), QAccessible::Dialog);
  EXPECT_EQ(dialog->text(QAccessible::Name), QStringLiteral("Новый канал"));
  EXPECT_TRUE(dialog->state().modal);
  EXPECT_EQ(dialog->parent(), root);
  ASSERT_EQ(dialog->childCount(), 2);
  EXPECT_EQ(dialog->child(0)->text(QAccessible::Name), QStringLiteral("Новый канал"));
  EXPECT_EQ(dialog->child(1)->role(), QAccessible::Button);
  EXPECT_EQ(dialog->child(1)->parent(), dialog);

  // Closing the layer removes the dialog from the listing at once, leaving only heading.
  host->set_open(false);
  ASSERT_EQ(root->childCount(), 1);
  EXPECT_EQ(root->child(0)->text(QAccessible::Name), QStringLiteral("Каналы"));
}

}  // namespace
}  // namespace qm::ui
