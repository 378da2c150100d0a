/*
 * Exposes a window's component tree to Qt's accessibility framework. A factory installed once
 * gives each Qt window that belongs to a `Window` an `AccessibleWindow`. That window's children
 * and focus come from the `AccessibilityBridge` kept on the `Window`, which makes and registers
 * one `AccessibleItem` per (component, item) on first request and caches children lists under the
 * same kind of key. Property watchers mark an item's last report, or a children list, as stale. At
 * `frame_finished` the bridge re-reads stale reports and sends name, description, value, text and
 * state events, then re-reads stale children lists and announces items created or destroyed. Focus
 * and window activation events come from the input dispatcher's and the application's signals, and
 * events are sent only while `QAccessible::isActive()`.
 */
#include "ui/a11y/accessible_bridge.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAccessibleObject>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWindow>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "a11y/accessible_text.h"
#include "ui/a11y/accessible_tree.h"
#include "ui/input/input_dispatcher.h"
#include "ui/model/item_walk.h"
#include "ui/property/watcher.h"
#include "ui/render/window.h"

namespace qm::ui {
namespace {

// `ItemRole::None` falls out of the switch and maps to `NoRole`, the same answer `role()` gives
// once the component is gone.
QAccessible::Role to_qt_role(ItemRole role) {
  switch (role) {
    case ItemRole::Button:
      return QAccessible::Button;
    case ItemRole::ComboBox:
      return QAccessible::ComboBox;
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

// Parses with `std::from_chars`, which ignores the locale. A missing text, or one that does not
// begin with a number, gives nullopt. Characters after a valid numeric prefix are accepted: for
// example, "12px" parses as 12, since only the error code is checked and not how far parsing got.
std::optional<double> to_number(const std::optional<std::string>& text) {
  double value = 0;
  if (!text ||
      std::from_chars(text->data(), text->data() + text->size(), value).ec != std::errc{}) {
    return std::nullopt;
  }
  return value;
}

// An item with no text of this kind gives a null `QString`, so Qt reads a missing answer the same
// as an empty one.
QString a11y_string(const Component& c, std::uint32_t index, A11yTextKind kind) {
  const std::optional<std::string> answer = c.item_a11y_text(index, kind);
  return answer ? QString::fromStdString(*answer) : QString();
}

QString to_qstring(const std::optional<std::string>& text) {
  return text ? QString::fromStdString(*text) : QString();
}

// A dialog's panel is named after the dialog; any other item by its label.
QString item_name(const Component& c, std::uint32_t index) {
  if (const std::optional<std::string> dialog = c.item_dialog_name(index)) {
    return QString::fromStdString(*dialog);
  }
  return a11y_string(c, index, A11yTextKind::Label);
}

// Everything but the focus, which the dispatcher reports itself, and whether the item is in
// view, which follows every scroll and is asked for when wanted.
QAccessible::State item_state(Component& c, std::uint32_t index) {
  QAccessible::State s;
  // A flag counts as set only when its text is exactly "true", and `Enabled` counts as cleared
  // only when it is exactly "false". Any other or missing answer leaves the flag off, so an item
  // that does not report `Enabled` is treated as enabled.
  auto is_true = [&](A11yTextKind kind) { return c.item_a11y_text(index, kind) == "true"; };
  auto is_false = [&](A11yTextKind kind) { return c.item_a11y_text(index, kind) == "false"; };
  s.disabled = is_false(A11yTextKind::Enabled);
  s.readOnly = is_true(A11yTextKind::ReadOnly);
  if (c.item_role(index) == ItemRole::TextInput) {
    s.editable = !s.readOnly;
    // Qt's bridge reports such a field as password text, whose keys a screen reader does
    // not speak.
    s.passwordEdit = detail::is_password_input(c, index);
  }
  // The rest of the window waits while a dialog is open.
  s.modal = c.item_dialog_name(index).has_value();
  s.expandable = is_true(A11yTextKind::Expandable);
  s.expanded = is_true(A11yTextKind::Expanded);
  // `collapsed` is derived: only an expandable item that is not expanded is collapsed, so a plain
  // item reports neither flag.
  s.collapsed = s.expandable && !s.expanded;
  s.selectable = is_true(A11yTextKind::Selectable);
  s.selected = is_true(A11yTextKind::Selected);
  // Any item that offers at least one action is reported as focusable.
  s.focusable = c.item_actions(index).bits() != 0;
  return s;
}

// What an assistive technology was last told about an item.
struct Reported {
  // Each field is compared against a fresh report in `frame_finished` to decide which change
  // events to send.
  QString name;
  QString description;
  QString value;
  // A text input's caret; none for other items and passwords.
  std::optional<int> caret;
  // Compared bit by bit in `changed_bits` to find the flags to announce.
  QAccessible::State state;
};

// Collects everything `frame_finished` compares. It is always called inside
// `PropertyWatcher::watch`, so the properties it reads are the ones that later mark the report
// stale.
Reported report(Component& c, std::uint32_t index) {
  return Reported{item_name(c, index), to_qstring(c.item_accessible_description(index)),
                  a11y_string(c, index, A11yTextKind::Value), detail::tracked_caret(c, index),
                  item_state(c, index)};
}

void send(QAccessibleEvent& event) { QAccessible::updateAccessibility(&event); }

// A text input's edits and caret moves as Qt's text events; its text is its value.
void send_text_changes(QAccessibleInterface* item, const Reported& before, const Reported& now) {
  // `text_change` narrows the difference to one span. An empty removed part means a pure
  // insertion, an empty inserted part a pure removal, and otherwise one update replaces the span.
  // For example, "cat" to "cart" gives position 2, removed empty, inserted "r", so one insert
  // event is sent.
  if (const std::optional<detail::TextChange> change =
          detail::text_change(before.value, now.value)) {
    if (change->removed.isEmpty()) {
      QAccessibleTextInsertEvent event(item, change->position, change->inserted);
      send(event);
    } else if (change->inserted.isEmpty()) {
      QAccessibleTextRemoveEvent event(item, change->position, change->removed);
      send(event);
    } else {
      QAccessibleTextUpdateEvent event(item, change->position, change->removed, change->inserted);
      send(event);
    }
  }
  // The caret is announced only when one is tracked now and it differs from before. Passwords and
  // items that are not inputs have no caret, so they never send cursor events.
  if (now.caret && now.caret != before.caret) {
    QAccessibleTextCursorEvent event(item, *now.caret);
    send(event);
  }
}

// The state flags that differ; none when nothing changed.
std::optional<QAccessible::State> changed_bits(QAccessible::State before,
                                               QAccessible::State after) {
  // `QAccessible::State` is a struct of one-bit fields. Copying two of them into zeroed 64-bit
  // integers and XOR-ing them gives, in the same layout, a state whose set bits are exactly the
  // flags that flipped in either direction. For example, an expandable item going from expanded to
  // collapsed sets both `expanded` and `collapsed` in the result. The assert stops the build if
  // the state outgrows 64 bits.
  static_assert(sizeof(QAccessible::State) <= sizeof(std::uint64_t));
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  std::memcpy(&a, &before, sizeof before);
  std::memcpy(&b, &after, sizeof after);
  const std::uint64_t diff = a ^ b;
  if (diff == 0) {
    return std::nullopt;
  }
  QAccessible::State changed;
  // Written back through `void*` so `memcpy` may fill the class-typed state.
  std::memcpy(static_cast<void*>(&changed), &diff, sizeof changed);
  return changed;
}

class AccessibilityBridge;

// Declared ahead because `AccessibleItem`'s out-of-line members below need to reach the bridge of
// their Qt window.
AccessibilityBridge* bridge_of(const QWindow* qt);

// One accessible item; answers from the component model while its component lives.
class AccessibleItem final : public QAccessibleInterface,
                             public QAccessibleActionInterface,
                             public QAccessibleValueInterface {
 public:
  // A `QObject` is made only when the item has an accessible id, so `object()` returns null for
  // every other item.
  AccessibleItem(QWindow* window, const ComponentRc& component, std::uint32_t index)
      : window_(window), component_(component), index_(index), text_(component, index) {
    if (const std::optional<std::string> id = component->item_accessible_id(index)) {
      object_ = std::make_unique<QObject>();
      object_->setObjectName(QString::fromStdString(*id));
    }
  }

  [[nodiscard]] const ComponentWeak& component() const { return component_; }
  [[nodiscard]] std::uint32_t index() const { return index_; }

  // An item stays valid until its Qt window is destroyed (the `QPointer` reads null) or its
  // component expires. The queries below re-lock the component and give empty answers once it has
  // gone.
  bool isValid() const override { return !window_.isNull() && !component_.expired(); }
  QObject* object() const override { return object_.get(); }
  QWindow* window() const override { return window_; }
  // Items never report a focused child; focus is answered at window level by
  // `AccessibleWindow::focusChild`.
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QAccessibleInterface* childAt(int x, int y) const override;
  QAccessibleInterface* parent() const override;
  QAccessibleInterface* child(int index) const override;
  int childCount() const override;
  int indexOfChild(const QAccessibleInterface* child) const override;

  QString text(QAccessible::Text t) const override {
    const ComponentRc c = component_.lock();
    if (!c) {
      return {};
    }
    switch (t) {
      case QAccessible::Name:
        return item_name(*c, index_);
      case QAccessible::Description:
        return to_qstring(c->item_accessible_description(index_));
      case QAccessible::Value:
        return a11y_string(*c, index_, A11yTextKind::Value);
      default:
        return {};
    }
  }
  // Only the value can be set, through the item's set-value action; other text kinds are ignored.
  void setText(QAccessible::Text t, const QString& text) override {
    if (t == QAccessible::Value) {
      perform(ActionSetValue{text.toStdString()});
    }
  }

  // Screen rectangle: the item's position in window coordinates, mapped to global, with the item's
  // own size, each truncated to int. Empty when the component is gone, the Qt window is destroyed,
  // or the item has no window position.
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
    if (!c) {
      return QAccessible::NoRole;
    }
    // An item that carries a dialog name reports `Dialog`, whatever its own role.
    return c->item_dialog_name(index_) ? QAccessible::Dialog : to_qt_role(c->item_role(index_));
  }

  QAccessible::State state() const override;

  // Every item offers the action interface. The value interface goes only to sliders and the text
  // interface only to editable text, so Qt asks for slider values and caret text just where they
  // exist. The text interface is the separate `text_` object, not `this`.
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
    // Lists Qt's standard action names in a fixed order for each action code the item supports;
    // `Expand` is offered as Qt's show-menu action. A dead component gives no names.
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
    if (actions.contains(ItemActionCode::Expand)) {
      names << showMenuAction();
    }
    return names;
  }
  // Names that match none of the four actions are ignored.
  void doAction(const QString& name) override {
    if (name == pressAction()) {
      perform(ActionDefault{});
    } else if (name == increaseAction()) {
      perform(ActionIncrement{});
    } else if (name == decreaseAction()) {
      perform(ActionDecrement{});
    } else if (name == showMenuAction()) {
      perform(ActionExpand{});
    }
  }
  // No keyboard shortcut is reported for any action.
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

  // Values of sliders.
  QVariant currentValue() const override { return number(A11yTextKind::Value); }
  // The value goes through the same set-value action as `setText`, as `QVariant::toString` renders
  // it.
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
  // Reads the item's text of the given kind as a number. A dead component, or a missing or
  // non-numeric answer, gives an invalid `QVariant`.
  QVariant number(A11yTextKind kind) const {
    const ComponentRc c = component_.lock();
    const std::optional<double> value =
        c ? to_number(c->item_a11y_text(index_, kind)) : std::nullopt;
    return value ? QVariant(*value) : QVariant();
  }

  // A `QPointer`, so a destroyed Qt window reads as null instead of dangling.
  QPointer<QWindow> window_;
  // Weak, so an interface Qt keeps in its cache does not keep the component alive.
  ComponentWeak component_;
  std::uint32_t index_;
  // Carries the accessible object id as its object name; Qt's interface cache maps it back
  // to this interface.
  std::unique_ptr<QObject> object_;
  // Handed out by `interface_cast` as the text interface of editable text.
  detail::AccessibleTextInput text_;
};

// A window of ours, the main one or a popup's: its children are the outermost accessible
// items of the tree it shows.
class AccessibleWindow final : public QAccessibleObject {
 public:
  // The Qt window is the wrapped `QObject`, read back by `qt_window()`.
  explicit AccessibleWindow(QWindow* window) : QAccessibleObject(window) {}

  QWindow* window() const override { return qt_window(); }
  // The application's accessible object is the parent of each of these windows.
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(qApp);
  }
  QAccessible::Role role() const override { return QAccessible::Window; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.active = qt_window()->isActive();
    return s;
  }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name ? qt_window()->title() : QString();
  }
  QRect rect() const override { return qt_window()->geometry(); }

  // Child queries go through the window's bridge, on the tree root shown in this Qt window.
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  QAccessibleInterface* focusChild() const override;

 private:
  QWindow* qt_window() const { return static_cast<QWindow*>(object()); }
};

// The accessibility side of one `Window`: the item interfaces it registered with Qt, the
// children lists read so far and the change reports.
class AccessibilityBridge final : public WindowAccessibility {
 public:
  // Subscribes to the input dispatcher's focus changes and to the application's focus-window
  // signal. Both callbacks capture `this`, so the destructor drops both subscriptions.
  explicit AccessibilityBridge(Window& window)
      : window_(window), window_active_(window.qt_window().isActive()) {
    window_.input().on_focus_changed([this] { focus_changed(); });
    activation_ = QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged,
                                   [this] { activation_changed(); });
  }
  // Removes every item interface it registered from Qt's cache, which deletes them; children lists
  // and their watchers go with the maps.
  ~AccessibilityBridge() override {
    QObject::disconnect(activation_);
    window_.input().on_focus_changed({});
    for (const auto& [key, entry] : items_) {
      QAccessible::deleteAccessibleInterface(entry.id);
    }
  }
  AccessibilityBridge(const AccessibilityBridge&) = delete;
  AccessibilityBridge& operator=(const AccessibilityBridge&) = delete;

  [[nodiscard]] Window& window() const { return window_; }
  [[nodiscard]] std::size_t interface_count() const { return items_.size(); }

  // The interface of item `index` of `component`, made on first use.
  QAccessibleInterface* item(QWindow* qt, const ComponentRc& component, std::uint32_t index) {
    // Interfaces are keyed by component address and item index.
    const Key key{component.get(), index};
    if (const auto it = items_.find(key); it != items_.end()) {
      // The weak pointer confirms that the address still belongs to the same component before the
      // cached interface is reused.
      if (it->second.component.lock() == component) {
        return it->second.item;
      }
      // A component that was never unregistered (its tree had no link to this window) left
      // its entry behind, and a new one took its address.
      QAccessible::deleteAccessibleInterface(it->second.id);
      items_.erase(it);
    }
    // Registered with Qt, which owns it from here; the returned id is kept so it can be
    // unregistered later.
    auto* made = new AccessibleItem(qt, component, index);
    Entry& entry =
        items_
            .emplace(
                key,
                Entry{component, QAccessible::registerAccessibleInterface(made), made, {}, nullptr})
            .first->second;
    // The watcher fires when something the report read changes. It queues the key for
    // `frame_finished` and requests a frame, so changes are announced together at the end of the
    // next frame rather than one by one.
    entry.watcher = std::make_unique<PropertyWatcher>([this, key] {
      changed_.push_back(key);
      window_.request_frame();
    });
    // The first report is taken under the watcher, so it both starts the watch and seeds the
    // comparison.
    entry.reported = entry.watcher->watch([&] { return report(*component, index); });
    return made;
  }

  // The accessible children of item `index` of `component` (-1: of the tree it is the root
  // of), read again only once what they were read from changed. A list read again tells
  // what came and went (`report_changes`), whoever asked first: the frame's end or an
  // assistive technology's query in between.
  const std::vector<AccessibleNode>& children(const ComponentRc& component, std::int64_t index) {
    // Keys use int64, so -1 for a tree root fits beside every uint32 item index.
    const Key key{component.get(), index};
    auto it = children_.find(key);
    std::optional<std::vector<AccessibleNode>> before;
    if (it != children_.end()) {
      // A cached list is reused only while it belongs to the same component and its watcher is not
      // stale.
      if (it->second.component.lock() == component && !it->second.watcher->needs_refresh()) {
        return it->second.nodes;
      }
      // The old list becomes `before` only for the same component. A new component at a reused
      // address starts with no `before`, so nothing is announced for it.
      if (it->second.component.lock() == component) {
        before = std::move(it->second.nodes);
      }
      children_.erase(it);
    }
    // The entry is replaced rather than updated, with a new watcher whose callback does nothing:
    // staleness is polled through `needs_refresh` instead of pushed.
    it = children_.emplace(key, Children{component, {}, std::make_unique<PropertyWatcher>([] {})})
             .first;
    Children& fresh = it->second;
    // Read under the watcher, so what `accessible_children` reads decides when this list goes
    // stale; the index, including -1, is narrowed to int32.
    fresh.nodes = fresh.watcher->watch(
        [&] { return accessible_children(*component, static_cast<std::int32_t>(index)); });
    // Changes are announced only against an earlier list, so the first read of a list sends
    // nothing.
    if (before && QAccessible::isActive()) {
      report_changes(*component, index, *before, fresh.nodes);
    }
    // The reference stays valid until this key's entry is next replaced or erased.
    return fresh.nodes;
  }

  QAccessibleInterface* child(QWindow* qt, const ComponentRc& component, std::int64_t index,
                              int child_index) {
    // An out-of-range index, or a child whose component has gone, gives null.
    const std::vector<AccessibleNode>& nodes = children(component, index);
    if (child_index < 0 || static_cast<std::size_t>(child_index) >= nodes.size()) {
      return nullptr;
    }
    const AccessibleNode& node = nodes[static_cast<std::size_t>(child_index)];
    const ComponentRc owner = node.component.lock();
    return owner ? item(qt, owner, node.index) : nullptr;
  }

  int index_of(const ComponentRc& component, std::int64_t index,
               const QAccessibleInterface* child) {
    // Only this file's item interfaces can be children, so any other interface gives -1.
    const auto* item = dynamic_cast<const AccessibleItem*>(child);
    if (item == nullptr) {
      return -1;
    }
    const std::vector<AccessibleNode>& nodes = children(component, index);
    const ComponentRc wanted = item->component().lock();
    // Matched by both index and component identity, since item indices repeat across components.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      if (nodes[i].index == item->index() && nodes[i].component.lock() == wanted) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }

  // The nearest accessible item above an item, else the window that shows it.
  QAccessibleInterface* parent_of(QWindow* qt, const ComponentRc& component, std::uint32_t index) {
    // When there is no accessible item above, or its component has gone, the parent is the Qt
    // window's own interface.
    if (const std::optional<ItemHandle> above = accessible_parent(component, index)) {
      if (const ComponentRc owner = above->component.lock()) {
        return item(qt, owner, above->index);
      }
    }
    return QAccessible::queryAccessibleInterface(qt);
  }

  // The accessible item that stands for the focused one, when there is focus.
  [[nodiscard]] std::optional<ItemHandle> focused_item() const {
    // Nullopt when nothing has focus or the focused item's component has gone.
    const std::optional<ItemHandle> focus = window_.input().focus();
    const ComponentRc c = focus ? focus->component.lock() : nullptr;
    return c ? accessible_item_for(c, focus->index) : std::nullopt;
  }

  // The interface of the focused accessible item in `qt`, if the focus is there.
  QAccessibleInterface* focused_interface(QWindow* qt) {
    const std::optional<ItemHandle> focused = focused_item();
    const ComponentRc c = focused ? focused->component.lock() : nullptr;
    // Focus shown in another of the window's Qt windows is not this window's focus child.
    if (!c || window_of_item(*c, focused->index) != qt) {
      return nullptr;
    }
    return item(qt, c, focused->index);
  }

  void items_unregistered(const Component& component) override {
    const bool active = QAccessible::isActive();
    // Keys sort by component address and then index, so `kFirst` and `kLast` bound every entry of
    // one component. Its items are announced destroyed while an assistive technology listens, then
    // unregistered; its children lists are dropped without any announcement.
    for (auto it = items_.lower_bound(Key{&component, kFirst});
         it != items_.end() && it->first.first == &component;) {
      if (active) {
        QAccessibleEvent gone(it->second.item, QAccessible::ObjectDestroyed);
        send(gone);
      }
      QAccessible::deleteAccessibleInterface(it->second.id);
      it = items_.erase(it);
    }
    children_.erase(children_.lower_bound(Key{&component, kFirst}),
                    children_.upper_bound(Key{&component, kLast}));
  }

  void frame_finished() override {
    // Drains the queue filled by the watchers. A key queued more than once is re-read only while
    // its watcher still needs a refresh.
    for (const Key& key : std::exchange(changed_, {})) {
      const auto it = items_.find(key);
      // Skips entries unregistered after they were queued.
      if (it == items_.end()) {
        continue;
      }
      Entry& entry = it->second;
      const ComponentRc c = entry.component.lock();
      if (!c || !entry.watcher->needs_refresh()) {
        continue;
      }
      // Item keys always come from a uint32 index, so this narrowing is exact.
      const auto index = static_cast<std::uint32_t>(key.second);
      // The new report is compared field by field with the last one sent.
      const Reported now = entry.watcher->watch([&] { return report(*c, index); });
      if (QAccessible::isActive()) {
        if (now.name != entry.reported.name) {
          QAccessibleEvent event(entry.item, QAccessible::NameChanged);
          send(event);
        }
        if (now.description != entry.reported.description) {
          QAccessibleEvent event(entry.item, QAccessible::DescriptionChanged);
          send(event);
        }
        // A text input's value is its text, so its changes go out as text edits and caret moves
        // rather than as a value change.
        if (c->item_role(index) == ItemRole::TextInput) {
          send_text_changes(entry.item, entry.reported, now);
        } else if (now.value != entry.reported.value) {
          QAccessibleValueChangeEvent event(entry.item, now.value);
          send(event);
        }
        // One state event carries every flag that flipped.
        if (const auto changed = changed_bits(entry.reported.state, now.state)) {
          QAccessibleStateChangeEvent event(entry.item, *changed);
          send(event);
        }
      }
      // Stored even when no assistive technology listens, so a later listener is told only of
      // changes after this point.
      entry.reported = now;
    }
    // Children lists are re-read only while something listens; otherwise they stay stale until
    // they are next queried.
    if (QAccessible::isActive()) {
      refresh_children();
    }
  }

 private:
  // Item interfaces by (component, item); children lists by (component, item or -1).
  using Key = std::pair<const Component*, std::int64_t>;
  // Lowest and highest index, bounding every key of one component in the ordered maps.
  static constexpr std::int64_t kFirst = std::numeric_limits<std::int64_t>::min();
  static constexpr std::int64_t kLast = std::numeric_limits<std::int64_t>::max();

  struct Entry {
    ComponentWeak component;
    QAccessible::Id id = 0;
    AccessibleItem* item = nullptr;  // owned by Qt's interface cache
    Reported reported;
    // Fires when something the report read may have changed.
    std::unique_ptr<PropertyWatcher> watcher;
  };
  struct Children {
    ComponentWeak component;
    std::vector<AccessibleNode> nodes;
    // Goes stale when what the list was read from may have changed.
    std::unique_ptr<PropertyWatcher> watcher;
  };

  QWindow* window_of_item(Component& component, std::uint32_t index) const {
    // The Qt window comes from the component at the front of the item's ancestry; an empty
    // ancestry gives null.
    const auto chain = item_ancestry(component.shared_from_this(), index);
    return chain.empty() ? nullptr : window_.qt_window_showing(*chain.front().first);
  }

  // The Qt window that shows the children of item `index` of `owner` (-1: of the tree it is
  // the root of).
  QWindow* window_of_list(Component& owner, std::int64_t index) const {
    return index < 0 ? window_.qt_window_showing(owner)
                     : window_of_item(owner, static_cast<std::uint32_t>(index));
  }

  // Each list of children an assistive technology has read, and always the window's own,
  // read again when what it came from changed: a dialog that opened is announced then.
  void refresh_children() {
    // Reading the root's list each time keeps it cached, so its later changes, such as an opened
    // dialog, are announced even before any assistive technology reads it.
    if (const ComponentRc root = window_.root()) {
      (void)children(root, -1);
    }
    // Stale lists are collected first because `children()` erases and re-inserts map entries,
    // which would break this iteration.
    std::vector<std::pair<ComponentRc, std::int64_t>> stale;
    for (const auto& [key, list] : children_) {
      const ComponentRc owner = list.component.lock();
      if (owner && list.watcher->needs_refresh()) {
        stale.emplace_back(owner, key.second);
      }
    }
    for (const auto& [owner, index] : stale) {
      (void)children(owner, index);
    }
  }

  // An item that came to the list of children of item `index` of `owner` (-1: of the tree
  // it is the root of) is announced to the list's owner as created; one that went, while
  // its component lives and an assistive technology has met it, as destroyed. Items of a
  // torn-down component were announced when it went.
  void report_changes(Component& owner, std::int64_t index,
                      const std::vector<AccessibleNode>& before,
                      const std::vector<AccessibleNode>& after) {
    // Nothing is announced when no Qt window shows the list.
    QWindow* qt = window_of_list(owner, index);
    if (qt == nullptr) {
      return;
    }
    for (const AccessibleNode& node : after) {
      const ComponentRc c = node.component.lock();
      // New children are announced through their interfaces, which are made here if needed.
      if (c && !contains(before, *c, node.index)) {
        QAccessibleEvent event(item(qt, c, node.index), QAccessible::ObjectCreated);
        send(event);
      }
    }
    for (const AccessibleNode& node : before) {
      const ComponentRc c = node.component.lock();
      // Only children that already have an interface are announced as gone; ones never met need no
      // event.
      const auto met = c ? items_.find(Key{c.get(), node.index}) : items_.end();
      if (met != items_.end() && !contains(after, *c, node.index)) {
        QAccessibleEvent event(met->second.item, QAccessible::ObjectDestroyed);
        send(event);
      }
    }
  }

  static bool contains(const std::vector<AccessibleNode>& nodes, const Component& component,
                       std::uint32_t index) {
    return std::any_of(nodes.begin(), nodes.end(), [&](const AccessibleNode& node) {
      return node.index == index && node.component.lock().get() == &component;
    });
  }

  // Qt's bridge announces a window's activation (window:activate, window:deactivate) from
  // the change of its active state, which a window of ours reports itself.
  void activation_changed() {
    const bool active = window_.qt_window().isActive();
    // The focus-window signal fires for any window of the application, so only a real change of
    // this window's active state is reported.
    if (active == window_active_) {
      return;
    }
    window_active_ = active;
    if (QAccessible::isActive()) {
      // The event names only the `active` flag, whichever way it flipped; the window's `state()`
      // gives the new value.
      QAccessible::State changed;
      changed.active = true;
      // Raised on the `QWindow`, whose interface comes from `window_factory`.
      QAccessibleStateChangeEvent event(&window_.qt_window(), changed);
      send(event);
    }
  }

  void focus_changed() {
    if (!QAccessible::isActive()) {
      return;
    }
    // The event goes to the item that stands for the focused one, in the Qt window that shows it.
    // With no focus, a dead component or no such window, nothing is sent.
    const std::optional<ItemHandle> focused = focused_item();
    const ComponentRc c = focused ? focused->component.lock() : nullptr;
    QWindow* qt = c ? window_of_item(*c, focused->index) : nullptr;
    if (qt == nullptr) {
      return;
    }
    QAccessibleEvent event(item(qt, c, focused->index), QAccessible::Focus);
    send(event);
  }

  Window& window_;
  // Last active state seen, so repeated focus-window signals report only real changes.
  bool window_active_;
  QMetaObject::Connection activation_;
  std::map<Key, Entry> items_;
  std::map<Key, Children> children_;
  // Keys of items whose watcher fired since the last `frame_finished`; it can hold duplicates.
  std::vector<Key> changed_;
};

// Null for Qt windows that belong to no `Window` and for windows whose accessibility is not this
// bridge.
AccessibilityBridge* bridge_of(const QWindow* qt) {
  Window* window = Window::from_qt(qt);
  return window != nullptr ? dynamic_cast<AccessibilityBridge*>(window->accessibility()) : nullptr;
}

// Without a bridge or a live component, the item hangs directly off its Qt window.
QAccessibleInterface* AccessibleItem::parent() const {
  AccessibilityBridge* bridge = bridge_of(window_.data());
  const ComponentRc c = component_.lock();
  if (bridge == nullptr || !c) {
    return QAccessible::queryAccessibleInterface(window_.data());
  }
  return bridge->parent_of(window_.data(), c, index_);
}

// Zero once the component is gone or the window has no bridge.
int AccessibleItem::childCount() const {
  AccessibilityBridge* bridge = bridge_of(window_.data());
  const ComponentRc c = component_.lock();
  return bridge != nullptr && c ? static_cast<int>(bridge->children(c, index_).size()) : 0;
}

QAccessibleInterface* AccessibleItem::child(int index) const {
  AccessibilityBridge* bridge = bridge_of(window_.data());
  const ComponentRc c = component_.lock();
  return bridge != nullptr && c ? bridge->child(window_.data(), c, index_, index) : nullptr;
}

int AccessibleItem::indexOfChild(const QAccessibleInterface* child) const {
  AccessibilityBridge* bridge = bridge_of(window_.data());
  const ComponentRc c = component_.lock();
  return bridge != nullptr && c ? bridge->index_of(c, index_, child) : -1;
}

// Children are tried from last to first, so a later child wins where rectangles overlap. Only
// direct children are tested.
QAccessibleInterface* AccessibleItem::childAt(int x, int y) const {
  for (int i = childCount() - 1; i >= 0; --i) {
    QAccessibleInterface* candidate = child(i);
    if (candidate != nullptr && candidate->rect().contains(x, y)) {
      return candidate;
    }
  }
  return nullptr;
}

// A dead component reports only `invalid`.
QAccessible::State AccessibleItem::state() const {
  const ComponentRc c = component_.lock();
  if (!c) {
    QAccessible::State s;
    s.invalid = true;
    return s;
  }
  QAccessible::State s = item_state(*c, index_);
  // Off screen, as Qt's views report rows scrolled away: neither showing nor visible.
  s.offscreen = !item_in_view(c, index_);
  if (AccessibilityBridge* bridge = bridge_of(window_.data())) {
    const std::optional<ItemHandle> focused = bridge->focused_item();
    // Focus is compared by index and component identity against the item that stands for the
    // focused one.
    s.focused = focused && focused->index == index_ && focused->component.lock() == c;
  }
  return s;
}

// No bridge, or no root shown in this Qt window, means no children.
int AccessibleWindow::childCount() const {
  AccessibilityBridge* bridge = bridge_of(qt_window());
  const ComponentRc root =
      bridge != nullptr ? bridge->window().root_shown_in(*qt_window()) : nullptr;
  return root ? static_cast<int>(bridge->children(root, -1).size()) : 0;
}

QAccessibleInterface* AccessibleWindow::child(int index) const {
  AccessibilityBridge* bridge = bridge_of(qt_window());
  const ComponentRc root =
      bridge != nullptr ? bridge->window().root_shown_in(*qt_window()) : nullptr;
  return root ? bridge->child(qt_window(), root, -1, index) : nullptr;
}

int AccessibleWindow::indexOfChild(const QAccessibleInterface* child) const {
  AccessibilityBridge* bridge = bridge_of(qt_window());
  const ComponentRc root =
      bridge != nullptr ? bridge->window().root_shown_in(*qt_window()) : nullptr;
  return root ? bridge->index_of(root, -1, child) : -1;
}

// Tried from last to first like `AccessibleItem::childAt`, testing only the root's direct
// children.
QAccessibleInterface* AccessibleWindow::childAt(int x, int y) const {
  for (int i = childCount() - 1; i >= 0; --i) {
    QAccessibleInterface* candidate = child(i);
    if (candidate != nullptr && candidate->rect().contains(x, y)) {
      return candidate;
    }
  }
  return nullptr;
}

QAccessibleInterface* AccessibleWindow::focusChild() const {
  AccessibilityBridge* bridge = bridge_of(qt_window());
  return bridge != nullptr ? bridge->focused_interface(qt_window()) : nullptr;
}

// Qt asks the factory about QObjects. Only QWindows that belong to a `Window` get an interface;
// anything else returns null and is left to Qt's other factories.
QAccessibleInterface* window_factory(const QString&, QObject* object) {
  auto* window = qobject_cast<QWindow*>(object);
  if (window == nullptr || Window::from_qt(window) == nullptr) {
    return nullptr;
  }
  return new AccessibleWindow(window);
}

}  // namespace

void enable_accessibility(Window& window) {
  // A function-local static installs the factory once per process, on the first call.
  static const bool kInstalled = [] {
    QAccessible::installFactory(&window_factory);
    return true;
  }();
  (void)kInstalled;
  // A window gets a bridge only if it has none yet, so calling again keeps the existing one.
  if (dynamic_cast<AccessibilityBridge*>(window.accessibility()) == nullptr) {
    window.set_accessibility(std::make_unique<AccessibilityBridge>(window));
  }
}

// Zero for a window without a bridge.
std::size_t accessible_interface_count(Window& window) {
  const auto* bridge = dynamic_cast<const AccessibilityBridge*>(window.accessibility());
  return bridge != nullptr ? bridge->interface_count() : 0;
}

}  // namespace qm::ui
