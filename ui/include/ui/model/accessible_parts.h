#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "ui/model/item_tree.h"
#include "ui/model/items.h"
#include "ui/model/types.h"

// What accessibility is told of a component's items, declared beside its tree by member:
//   static A11yList accessible_parts();  // in the class, and beside `declare_tree()`:
//   A11yList C::accessible_parts() {
//     return accessible(a11y<&C::title>(), a11y<&C::send_button>(),
//                       labelled(a11y<&C::volume>(), "Громкость"));
//   }
// An embedded part declares `template <auto... At> static constexpr auto accessible_parts()`
// over its paths from `At...`, and its host lists it as `a11y<&C::part>()`. `ComponentOf`
// finds each entry's node in the declared tree and answers by it.
namespace qm::ui {

// One text of an item: read from the component, fixed, or neither (unset).
struct A11ySource {
  std::optional<std::string> (*read)(const Component&) = nullptr;
  std::optional<std::string_view> fixed;

  [[nodiscard]] constexpr bool is_set() const { return read != nullptr || fixed.has_value(); }
  // None when unset.
  [[nodiscard]] std::optional<std::string> operator()(const Component& component) const {
    if (read != nullptr) {
      return read(component);
    }
    return fixed ? std::optional<std::string>(std::string(*fixed)) : std::nullopt;
  }
};

// The answers of one item, named by the member path it was declared with.
struct A11yAnswers {
  const void* node = nullptr;
  ItemRole role = ItemRole::None;
  ActionSet actions;
  // Every text kind the item answers; `label` takes the label's place when set.
  std::optional<std::string> (*texts)(const Component&, A11yTextKind) = nullptr;
  void (*perform)(Component&, const ItemAction&) = nullptr;
  A11ySource label;
  A11ySource id;
  A11ySource description;
  // Set on the panel of a dialog shown inside the window (`Component::item_dialog_name`).
  A11ySource dialog_name;
};

// A widget that answers for itself: its role and actions, the member that is its
// accessible node (`a11y_node()`), its texts and what an accessible action does to it.
template <class W>
concept AccessibleWidget = requires(const W& widget, W& target, A11yTextKind kind,
                                    const ItemAction& action) {
  { W::kA11yRole } -> std::convertible_to<ItemRole>;
  { W::kA11yActions } -> std::convertible_to<ActionSet>;
  W::a11y_node();
  { widget.a11y_text(kind) } -> std::same_as<std::optional<std::string>>;
  target.perform_action(action);
};

namespace detail {

template <class>
inline constexpr bool kNotAccessible = false;

// A text item's text or a string property's value.
template <auto... Path>
std::optional<std::string> read_text(const Component& component) {
  const auto& target = follow_from<Path...>(component);
  if constexpr (std::is_same_v<std::remove_cvref_t<decltype(target)>, TextItem>) {
    return target.text.get();
  } else {
    return target.get();
  }
}

inline std::optional<std::string> no_text(const Component&) { return std::nullopt; }

template <auto... Path>
std::optional<std::string> widget_texts(const Component& component, A11yTextKind kind) {
  return follow_from<Path...>(component).a11y_text(kind);
}

template <auto... Path>
void widget_perform(Component& component, const ItemAction& action) {
  follow_from<Path...>(component).perform_action(action);
}

template <auto Texts>
std::optional<std::string> member_texts(const Component& component, A11yTextKind kind) {
  using Owner = typename MemberClass<decltype(Texts)>::type;
  return (static_cast<const Owner&>(component).*Texts)(kind);
}

template <auto Perform>
void member_perform(Component& component, const ItemAction& action) {
  using Owner = typename MemberClass<decltype(Perform)>::type;
  (static_cast<Owner&>(component).*Perform)(action);
}

std::optional<std::string> vertical_list_texts(const Component& component, A11yTextKind kind);

template <class T>
struct AnswerCount : std::integral_constant<std::size_t, 1> {};
template <std::size_t N>
struct AnswerCount<std::array<A11yAnswers, N>> : std::integral_constant<std::size_t, N> {};

template <std::size_t N>
constexpr void append(std::array<A11yAnswers, N>& all, std::size_t& at, const A11yAnswers& one) {
  all[at++] = one;
}
template <std::size_t N, std::size_t M>
constexpr void append(std::array<A11yAnswers, N>& all, std::size_t& at,
                      const std::array<A11yAnswers, M>& some) {
  for (const A11yAnswers& one : some) {
    all[at++] = one;
  }
}

}  // namespace detail

// The answers of the item a member path reaches, from what it is: a text item is a text
// labelled by itself, an image an image, a widget answers for itself at its own node, and
// an embedded part with `template <auto... At> static constexpr auto accessible_parts()`
// brings all of its entries.
template <auto... Path>
constexpr auto a11y() {
  using T = detail::PathTarget<Path...>;
  if constexpr (AccessibleWidget<T>) {
    A11yAnswers answers;
    answers.node = &detail::kPathTag<Path..., T::a11y_node()>;
    answers.role = T::kA11yRole;
    answers.actions = T::kA11yActions;
    answers.texts = &detail::widget_texts<Path...>;
    answers.perform = &detail::widget_perform<Path...>;
    return answers;
  } else if constexpr (std::is_same_v<T, TextItem>) {
    A11yAnswers answers;
    answers.node = &detail::kPathTag<Path...>;
    answers.role = ItemRole::Text;
    answers.label.read = &detail::read_text<Path...>;
    return answers;
  } else if constexpr (std::is_same_v<T, ImageItem>) {
    A11yAnswers answers;
    answers.node = &detail::kPathTag<Path...>;
    answers.role = ItemRole::Image;
    return answers;
  } else if constexpr (requires { T::template accessible_parts<Path...>(); }) {
    return T::template accessible_parts<Path...>();
  } else {
    static_assert(detail::kNotAccessible<T>, "no accessible answers for this member");
  }
}

// An item with a role and actions of its own and nothing else yet.
template <auto... Path>
constexpr A11yAnswers a11y_node(ItemRole role, ActionSet actions = {}) {
  A11yAnswers answers;
  answers.node = &detail::kPathTag<Path...>;
  answers.role = role;
  answers.actions = actions;
  return answers;
}

// A list laid out top to bottom.
template <auto... Path>
constexpr A11yAnswers vertical_list() {
  A11yAnswers answers = a11y_node<Path...>(ItemRole::List);
  answers.texts = &detail::vertical_list_texts;
  return answers;
}

// Labelled by the text item or string property at `Path`.
template <auto... Path>
constexpr A11yAnswers labelled_by(A11yAnswers answers) {
  answers.label.read = &detail::read_text<Path...>;
  return answers;
}

constexpr A11yAnswers labelled(A11yAnswers answers, std::string_view label) {
  answers.label.fixed = label;
  return answers;
}

// No label at all, whatever the item would say.
constexpr A11yAnswers unlabelled(A11yAnswers answers) {
  answers.label.read = &detail::no_text;
  return answers;
}

constexpr A11yAnswers with_id(A11yAnswers answers, std::string_view id) {
  answers.id.fixed = id;
  return answers;
}

template <auto... Path>
constexpr A11yAnswers described_by(A11yAnswers answers) {
  answers.description.read = &detail::read_text<Path...>;
  return answers;
}

// The panel of a dialog, named by the text item or string property at `Path`.
template <auto... Path>
constexpr A11yAnswers dialog_named_by(A11yAnswers answers) {
  answers.dialog_name.read = &detail::read_text<Path...>;
  return answers;
}

// Texts from a member function of the component:
// `std::optional<std::string> (C::*)(A11yTextKind) const`.
template <auto Texts>
constexpr A11yAnswers texts_from(A11yAnswers answers) {
  answers.texts = &detail::member_texts<Texts>;
  return answers;
}

// Actions performed by a member function of the component: `void (C::*)(const ItemAction&)`.
template <auto Perform>
constexpr A11yAnswers performed_by(A11yAnswers answers) {
  answers.perform = &detail::member_perform<Perform>;
  return answers;
}

// All entries in one list: single answers and the lists of embedded parts.
template <class... Parts>
constexpr auto accessible(const Parts&... parts) {
  std::array<A11yAnswers, (detail::AnswerCount<Parts>::value + ... + 0)> all{};
  std::size_t at = 0;
  (detail::append(all, at, parts), ...);
  return all;
}

// A component's entries, whatever their number.
class A11yList {
 public:
  template <std::size_t N>
  A11yList(const std::array<A11yAnswers, N>& all)  // NOLINT: a list is what `accessible` made
      : answers_(all.begin(), all.end()) {}

  [[nodiscard]] std::span<const A11yAnswers> answers() const { return answers_; }

 private:
  std::vector<A11yAnswers> answers_;
};

// A component's entries by node: each entry's node found in `type` (fatal when its member
// is not in the tree or two entries name one node).
class A11yTable {
 public:
  A11yTable(const ComponentType& type, std::span<const A11yAnswers> answers);

  // None for a node nothing was declared for.
  [[nodiscard]] const A11yAnswers* at(std::uint32_t node) const {
    return node < by_node_.size() && by_node_[node] ? &*by_node_[node] : nullptr;
  }

 private:
  std::vector<std::optional<A11yAnswers>> by_node_;
};

}  // namespace qm::ui
