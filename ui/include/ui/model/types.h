#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace qm::ui {

class Component;
using ComponentRc = std::shared_ptr<Component>;
using ComponentWeak = std::weak_ptr<Component>;

enum class TraversalOrder : std::uint8_t { Ascending = 0, Descending = 1 };

// The answer of a tree walk. All bits set: every node was visited. Anything else: the walk
// stopped; at an item node the value is the visitor's own answer, inside a dynamic node the
// high 32 bits hold the instance number and the low 32 bits the dynamic node's index in the
// item array.
class VisitResult {
 public:
  static constexpr std::uint64_t kContinue = std::numeric_limits<std::uint64_t>::max();

  constexpr VisitResult() = default;
  [[nodiscard]] static constexpr VisitResult continue_walk() { return VisitResult(kContinue); }
  [[nodiscard]] static constexpr VisitResult stop(std::uint64_t value) {
    return VisitResult(value);
  }
  [[nodiscard]] static constexpr VisitResult stopped_in(std::uint32_t instance,
                                                        std::uint32_t node_index) {
    return VisitResult((std::uint64_t{instance} << 32) | node_index);
  }

  [[nodiscard]] constexpr bool is_continue() const { return value_ == kContinue; }
  [[nodiscard]] constexpr std::uint64_t value() const { return value_; }
  [[nodiscard]] constexpr std::uint32_t instance() const {
    return static_cast<std::uint32_t>(value_ >> 32);
  }
  [[nodiscard]] constexpr std::uint32_t node_index() const {
    return static_cast<std::uint32_t>(value_);
  }

  friend constexpr bool operator==(VisitResult, VisitResult) = default;

 private:
  constexpr explicit VisitResult(std::uint64_t value) : value_(value) {}
  std::uint64_t value_ = kContinue;
};

// Accessibility roles; the codes are those the accessibility bridge reports.
enum class ItemRole : std::uint8_t {
  None = 0,
  Button = 1,
  ComboBox = 3,
  Image = 5,
  List = 6,
  Slider = 7,
  Text = 12,
  TextInput = 16,
  ListItem = 18,
};

enum class ItemActionCode : std::uint8_t {
  Default = 0,  // a click
  Decrement = 1,
  Increment = 2,
  Expand = 3,  // open a drop-down
  SetValue = 5,
  SetSelection = 6,
};

struct ActionDefault {};
struct ActionDecrement {};
struct ActionIncrement {};
struct ActionExpand {};
struct ActionSetValue {
  std::string value;
};
// Text positions are byte offsets.
struct ActionSetSelection {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

using ItemAction = std::variant<ActionDefault, ActionDecrement, ActionIncrement, ActionSetValue,
                                ActionSetSelection, ActionExpand>;

[[nodiscard]] constexpr ItemActionCode action_code(const ItemAction& action) {
  constexpr ItemActionCode kCodes[] = {ItemActionCode::Default,      ItemActionCode::Decrement,
                                       ItemActionCode::Increment,    ItemActionCode::SetValue,
                                       ItemActionCode::SetSelection, ItemActionCode::Expand};
  return kCodes[action.index()];
}

// A set of actions, bit n for action code n.
class ActionSet {
 public:
  constexpr ActionSet() = default;
  constexpr explicit ActionSet(std::uint32_t bits) : bits_(bits) {}
  [[nodiscard]] constexpr std::uint32_t bits() const { return bits_; }
  [[nodiscard]] constexpr bool contains(ItemActionCode code) const {
    return (bits_ >> static_cast<unsigned>(code) & 1U) != 0;
  }
  friend constexpr bool operator==(ActionSet, ActionSet) = default;

 private:
  std::uint32_t bits_ = 0;
};

inline constexpr ActionSet kButtonActions{0x01};
inline constexpr ActionSet kSliderActions{0x26};
inline constexpr ActionSet kTextInputActions{0x60};
inline constexpr ActionSet kComboBoxActions{0x08};

// The string properties the accessibility bridge asks for; the codes are its own.
enum class A11yTextKind : std::uint8_t {
  Enabled = 4,
  Expandable = 5,
  Expanded = 6,
  PositionInSet = 9,
  Selectable = 10,
  Selected = 11,
  Label = 12,
  Orientation = 14,
  ReadOnly = 16,
  Value = 17,
  ValueMaximum = 18,
  ValueMinimum = 19,
  ValueStep = 20,
};

// Position and size relative to the parent item, in logical pixels.
struct ItemRect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;

  friend bool operator==(const ItemRect&, const ItemRect&) = default;
};

// Instance numbers [first, end) of a conditional or repeater.
struct InstanceRange {
  std::size_t first = 0;
  std::size_t end = 0;

  friend bool operator==(const InstanceRange&, const InstanceRange&) = default;
};

// One node of one component, held weakly.
struct ItemHandle {
  ComponentWeak component;
  std::uint32_t index = 0;
};

// The row index of a component that is not a repeated row.
inline constexpr std::size_t kNotARow = std::numeric_limits<std::size_t>::max();

// A non-owning reference to a callable, so walks allocate nothing.
template <class Signature>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
 public:
  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> &&
           std::is_invocable_r_v<R, F&, Args...>)
      FunctionRef(F&& f)  // NOLINT: converts like std::function
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        call_([](void* object, Args... args) -> R {
          return (*static_cast<std::remove_reference_t<F>*>(object))(std::forward<Args>(args)...);
        }) {}

  R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

 private:
  void* object_;
  R (*call_)(void*, Args...);
};

}  // namespace qm::ui
