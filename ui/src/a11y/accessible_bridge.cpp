#include "ui/a11y/accessible_bridge.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAccessibleObject>
#include <QGuiApplication>
#include <QPointer>
#include <QVariant>
#include <QWindow>
#include <charconv>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "a11y/accessible_text.h"
#include "ui/a11y/accessible_tree.h"
#include "ui/input/input_dispatcher.h"
#include "ui/model/item_walk.h"
#include "ui/render/window.h"

namespace qm::ui {
namespace {

constexpr char kWindowProperty[] = "qm_ui_window";

QAccessible::Role to_qt_role(ItemRole role) {
  switch (role) {
    case ItemRole::Button:
      return QAccessible::Button;
    case ItemRole::Image:
      return QAccessible::Graphic;
    case ItemRole::List:
      return QAccessible::List;
    case ItemRole::Slider:
      return QAccessible::Slider;
    case ItemRole::Text:
      return QAccessible::StaticText;
    case ItemRole::TextInput:
      return QAccessible::EditableText;
    case ItemRole::ListItem:
      return QAccessible::ListItem;
    case ItemRole::None:
      break;
  }
  return QAccessible::NoRole;
}

std::optional<double> to_number(const std::optional<std::string>& text) {
  double value = 0;
  if (!text ||
      std::from_chars(text->data(), text->data() + text->size(), value).ec != std::errc{}) {
    return std::nullopt;
  }
  return value;
}

Window* window_of(QWindow* qt) {
  return qt != nullptr ? static_cast<Window*>(qt->property(kWindowProperty).value<void*>())
                       : nullptr;
}

class AccessibleWindow;

// One accessible item; answers from the component model while its component lives.
class AccessibleItem final : public QAccessibleInterface,
                             public QAccessibleActionInterface,
                             public QAccessibleValueInterface {
 public:
  AccessibleItem(QWindow* window, ComponentWeak component, std::uint32_t index)
      : window_(window), component_(component), index_(index), text_(std::move(component), index) {}

  bool isValid() const override { return !window_.isNull() && !component_.expired(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return window_; }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(window_.data());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }

  QString text(QAccessible::Text t) const override {
    std::optional<std::string> answer;
    if (const ComponentRc c = component_.lock()) {
      if (t == QAccessible::Name) {
        answer = c->item_a11y_text(index_, A11yTextKind::Label);
      } else if (t == QAccessible::Value) {
        answer = c->item_a11y_text(index_, A11yTextKind::Value);
      }
    }
    return answer ? QString::fromStdString(*answer) : QString();
  }
  void setText(QAccessible::Text t, const QString& text) override {
    if (t == QAccessible::Value) {
      perform(ActionSetValue{text.toStdString()});
    }
  }

  QRect rect() const override {
    const ComponentRc c = component_.lock();
    if (!c || window_.isNull()) {
      return {};
    }
    const auto at = item_window_position(c, index_);
    if (!at) {
      return {};
    }
    const ItemRect r = c->item_rect(index_);
    const QPoint origin =
        window_->mapToGlobal(QPoint(static_cast<int>(at->first), static_cast<int>(at->second)));
    return QRect(origin, QSize(static_cast<int>(r.width), static_cast<int>(r.height)));
  }

  QAccessible::Role role() const override {
    const ComponentRc c = component_.lock();
    return c ? to_qt_role(c->item_role(index_)) : QAccessible::NoRole;
  }

  QAccessible::State state() const override {
    QAccessible::State s;
    const ComponentRc c = component_.lock();
    if (!c) {
      s.invalid = true;
      return s;
    }
    auto is_true = [&](A11yTextKind kind) { return c->item_a11y_text(index_, kind) == "true"; };
    auto is_false = [&](A11yTextKind kind) { return c->item_a11y_text(index_, kind) == "false"; };
    s.disabled = is_false(A11yTextKind::Enabled);
    s.readOnly = is_true(A11yTextKind::ReadOnly);
    s.expandable = is_true(A11yTextKind::Expandable);
    s.expanded = is_true(A11yTextKind::Expanded);
    s.collapsed = s.expandable && !s.expanded;
    s.selectable = is_true(A11yTextKind::Selectable);
    s.selected = is_true(A11yTextKind::Selected);
    s.focusable = c->item_actions(index_).bits() != 0;
    if (Window* w = window_of(window_.data())) {
      const std::optional<ItemHandle> focus = w->input().focus();
      s.focused = focus && focus->component.lock() == c && focus->index == index_;
    }
    return s;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ActionInterface) {
      return static_cast<QAccessibleActionInterface*>(this);
    }
    if (type == QAccessible::ValueInterface && role() == QAccessible::Slider) {
      return static_cast<QAccessibleValueInterface*>(this);
    }
    if (type == QAccessible::TextInterface && role() == QAccessible::EditableText) {
      return static_cast<QAccessibleTextInterface*>(&text_);
    }
    return nullptr;
  }

  // Actions.
  QStringList actionNames() const override {
    QStringList names;
    const ComponentRc c = component_.lock();
    if (!c) {
      return names;
    }
    const ActionSet actions = c->item_actions(index_);
    if (actions.contains(ItemActionCode::Default)) {
      names << pressAction();
    }
    if (actions.contains(ItemActionCode::Increment)) {
      names << increaseAction();
    }
    if (actions.contains(ItemActionCode::Decrement)) {
      names << decreaseAction();
    }
    return names;
  }
  void doAction(const QString& name) override {
    if (name == pressAction()) {
      perform(ActionDefault{});
    } else if (name == increaseAction()) {
      perform(ActionIncrement{});
    } else if (name == decreaseAction()) {
      perform(ActionDecrement{});
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

  // Values of sliders.
  QVariant currentValue() const override { return number(A11yTextKind::Value); }
  void setCurrentValue(const QVariant& value) override {
    perform(ActionSetValue{value.toString().toStdString()});
  }
  QVariant maximumValue() const override { return number(A11yTextKind::ValueMaximum); }
  QVariant minimumValue() const override { return number(A11yTextKind::ValueMinimum); }
  QVariant minimumStepSize() const override { return number(A11yTextKind::ValueStep); }

 private:
  void perform(const ItemAction& action) {
    if (const ComponentRc c = component_.lock()) {
      c->perform_item_action(index_, action);
    }
  }
  QVariant number(A11yTextKind kind) const {
    const ComponentRc c = component_.lock();
    const std::optional<double> value =
        c ? to_number(c->item_a11y_text(index_, kind)) : std::nullopt;
    return value ? QVariant(*value) : QVariant();
  }

  QPointer<QWindow> window_;
  ComponentWeak component_;
  std::uint32_t index_;
  detail::AccessibleTextInput text_;
};

// The window: its children are the tree's accessible items, in tree order.
class AccessibleWindow final : public QAccessibleObject {
 public:
  explicit AccessibleWindow(QWindow* window) : QAccessibleObject(window) {}

  QWindow* window() const override { return qt_window(); }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(qApp);
  }
  QAccessible::Role role() const override { return QAccessible::Window; }
  QAccessible::State state() const override { return {}; }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name ? qt_window()->title() : QString();
  }
  QRect rect() const override { return qt_window()->geometry(); }

  int childCount() const override { return static_cast<int>(nodes().size()); }
  QAccessibleInterface* child(int index) const override {
    const std::vector<AccessibleNode> all = nodes();
    if (index < 0 || static_cast<std::size_t>(index) >= all.size()) {
      return nullptr;
    }
    return item_interface(all[static_cast<std::size_t>(index)]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (int i = 0; i < childCount(); ++i) {
      if (this->child(i) == child) {
        return i;
      }
    }
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint local = qt_window()->mapFromGlobal(QPoint(x, y));
    const std::vector<AccessibleNode> all = nodes();
    for (auto node = all.rbegin(); node != all.rend(); ++node) {
      const ItemRect& r = node->rect;
      if (local.x() >= r.x && local.y() >= r.y && local.x() < r.x + r.width &&
          local.y() < r.y + r.height) {
        return item_interface(*node);
      }
    }
    return nullptr;
  }

 private:
  QWindow* qt_window() const { return static_cast<QWindow*>(object()); }

  std::vector<AccessibleNode> nodes() const {
    Window* w = window_of(qt_window());
    const ComponentRc root = w != nullptr ? w->root() : nullptr;
    return root ? accessible_nodes(*root) : std::vector<AccessibleNode>{};
  }

  // One interface per item for as long as its component lives; Qt owns them.
  QAccessibleInterface* item_interface(const AccessibleNode& node) const {
    const ComponentRc c = node.component.lock();
    const Key key{c.get(), node.index};
    auto it = ids_.find(key);
    if (it != ids_.end()) {
      QAccessibleInterface* existing = QAccessible::accessibleInterface(it->second.id);
      if (existing != nullptr && it->second.component.lock() == c) {
        return existing;
      }
      if (existing != nullptr) {
        QAccessible::deleteAccessibleInterface(it->second.id);
      }
      ids_.erase(it);
    }
    auto* made = new AccessibleItem(qt_window(), node.component, node.index);
    const QAccessible::Id id = QAccessible::registerAccessibleInterface(made);
    ids_.emplace(key, Entry{node.component, id});
    return made;
  }

  using Key = std::pair<const Component*, std::uint32_t>;
  struct Entry {
    ComponentWeak component;
    QAccessible::Id id;
  };
  mutable std::map<Key, Entry> ids_;
};

QAccessibleInterface* window_factory(const QString&, QObject* object) {
  auto* window = qobject_cast<QWindow*>(object);
  if (window == nullptr || window_of(window) == nullptr) {
    return nullptr;
  }
  return new AccessibleWindow(window);
}

}  // namespace

void enable_accessibility(Window& window) {
  static const bool kInstalled = [] {
    QAccessible::installFactory(&window_factory);
    return true;
  }();
  (void)kInstalled;
  window.qt_window().setProperty(kWindowProperty, QVariant::fromValue<void*>(&window));
}

}  // namespace qm::ui
