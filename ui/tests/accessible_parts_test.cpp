/*
 * Checks that a component's item tree and its accessibility answers both come from static
 * declarations. declare_tree numbers each member's item level by level, and accessible_parts
 * attaches roles, texts, ids, dialog names and actions to those node numbers. Embedded parts
 * (Header, Switch) take a prefix of member pointers (At...), so their own declarations resolve to
 * nodes inside the host's tree. The fixture builds one Card root in a shared TreeContext, and
 * EXPECT_FATAL checks the messages for declarations that miss the tree or repeat a node.
 */
#include "ui/model/accessible_parts.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "expect_fatal.h"
#include "ui/model/component.h"
#include "ui/model/conditional.h"
#include "ui/model/families.h"

namespace qm::ui {
namespace {

// Serves as the child that Card's Conditional note may hold.
class Caption final : public TextComponent<Caption> {
 public:
  using TextComponent::TextComponent;
};

// A widget answering for itself at its `face`, one level below its root.
struct Switch {
  static constexpr ItemRole kA11yRole = ItemRole::Button;
  static constexpr ActionSet kA11yActions = kButtonActions;
  // Accessibility sees a Switch at its face rather than its root, so the switch inside the header
  // resolves to node 10, not 9.
  static constexpr auto a11y_node() { return &Switch::face; }

  EmptyItem root;
  RectangleItem face;
  bool on = false;

  [[nodiscard]] std::optional<std::string> a11y_text(A11yTextKind kind) const {
    // Only the Value kind answers, with "on" or "off". The label comes from whoever embeds the
    // switch.
    return kind == A11yTextKind::Value ? std::optional<std::string>(on ? "on" : "off")
                                       : std::nullopt;
  }
  void perform_action(const ItemAction& action) {
    // Toggles only on ActionDefault: with on false, false != true gives true. Any other action
    // compares against false and leaves on unchanged.
    on = on != std::holds_alternative<ActionDefault>(action);
  }

  template <auto... At>
  static NodeDecl declare_tree() {
    // The At... prefix is prepended to each member pointer, so a host can name the face by its
    // full path.
    return item<At..., &Switch::root>(accessible_item<At..., &Switch::face>());
  }
};

// An embedded part that declares its own answers.
struct Header {
  EmptyItem row;
  TextItem title;
  ImageItem badge;
  Switch mute;

  template <auto... At>
  static NodeDecl declare_tree() {
    // Title, badge and the switch's root are siblings under row, so they are numbered together,
    // one level below row.
    return item<At..., &Header::row>(accessible_item<At..., &Header::title>(),
                                     accessible_item<At..., &Header::badge>(),
                                     Switch::declare_tree<At..., &Header::mute>());
  }
  template <auto... At>
  static constexpr auto accessible_parts() {
    // The mute switch keeps its own role, value and actions. The labelled wrapper adds only the
    // label, which the test reads from the face node.
    return accessible(a11y<At..., &Header::title>(), a11y<At..., &Header::badge>(),
                      labelled(a11y<At..., &Header::mute>(), "Звук"));
  }
};

class Card final : public ComponentOf<Card> {
 public:
  using ComponentOf::ComponentOf;

  // Serves as both the label and the description of the name item, so name's own text does not
  // become its label.
  Property<std::string> hint{std::string("Напиши сообщение")};
  std::string last_action;

  EmptyItem root;
  RectangleItem panel;
  TextItem name;
  TouchAreaItem open;
  Conditional<Caption> note;
  Header header;
  TextItem unused;  // in the tree, said nothing of

  static NodeDecl declare_tree() {
    return item<&Card::root>(
        item<&Card::panel>(accessible_item<&Card::name>(), dynamic<&Card::note>(),
                           accessible_item<&Card::open>(), item<&Card::unused>()),
        Header::declare_tree<&Card::header>());
  }
  // Marks note's node as Dynamic, which is why node 4 reports NodeKind::Dynamic and may not carry
  // answers.
  static constexpr auto dynamic_parts() { return DynamicParts<&Card::note>{}; }
  // The panel's dialog name reads name's current text. The open area's texts and actions are
  // routed to Card's private methods. The header contributes its own declarations at its nodes.
  static A11yList accessible_parts() {
    return accessible(
        with_id(described_by<&Card::hint>(labelled_by<&Card::hint>(a11y<&Card::name>())), "card"),
        dialog_named_by<&Card::name>(a11y_node<&Card::panel>(ItemRole::None)),
        performed_by<&Card::open_action>(texts_from<&Card::open_texts>(
            a11y_node<&Card::open>(ItemRole::ListItem, kButtonActions))),
        a11y<&Card::header>());
  }

 private:
  // Only Selected answers, always with "false"; every other kind falls through to nothing.
  [[nodiscard]] std::optional<std::string> open_texts(A11yTextKind kind) const {
    return kind == A11yTextKind::Selected ? std::optional<std::string>("false") : std::nullopt;
  }
  // Records the index of the action's variant alternative; ActionIncrement yields "2" in the test
  // below.
  void open_action(const ItemAction& action) { last_action = std::to_string(action.index()); }
};

// A broken declaration: answers for a member that is not in the tree.
class Stray final : public ComponentOf<Stray> {
 public:
  using ComponentOf::ComponentOf;
  EmptyItem root;
  TextItem loose;
  static NodeDecl declare_tree() { return item<&Stray::root>(); }
  // loose has no node in the tree, so this declaration is fatal once the table is built.
  static A11yList accessible_parts() { return accessible(a11y<&Stray::loose>()); }
};

struct AccessiblePartsFixture : ::testing::Test {
  testing::FatalAsException fatal_as_exception;
  std::shared_ptr<TreeContext> context = std::make_shared<TreeContext>();
  // Built after context, since the members initialise in declaration order.
  std::shared_ptr<Card> card = make_root<Card>(context);
};

TEST_F(AccessiblePartsFixture, NodesAreNumberedFromTheDeclaration) {
  // root 0; panel 1, header row 2; name 3, note 4, open 5, unused 6; title 7, badge 8,
  // mute root 9; mute face 10
  EXPECT_EQ(node_of<&Card::root>(), 0U);
  EXPECT_EQ(node_of<&Card::name>(), 3U);
  EXPECT_EQ(node_of<&Card::note>(), 4U);
  // Node 4 is note, declared with dynamic<>.
  EXPECT_EQ(Card::type().nodes[4].kind, NodeKind::Dynamic);
  EXPECT_EQ((node_of<&Card::header, &Header::row>()), 2U);
  EXPECT_EQ((node_of<&Card::header, &Header::mute, &Switch::face>()), 10U);
  // item_at hands back a variant of item pointers, and the RectangleItem alternative must be the
  // very member.
  EXPECT_EQ(std::get<RectangleItem*>(
                card->item_at(node_of<&Card::header, &Header::mute, &Switch::face>())),
            &card->header.mute.face);
  // What accessibility sees of a member: a widget's accessible item, else the item itself.
  EXPECT_EQ((accessible_node_of<&Card::header, &Header::mute>()), 10U);
  EXPECT_EQ(accessible_node_of<&Card::name>(), 3U);
  // Not in the tree: the header's switch itself is no node, only its items are.
  EXPECT_FATAL(((void)node_of<&Card::header, &Header::mute>()),
               "item tree: no node for this member");
  // hint is a Property, not an item, so it has no node either.
  EXPECT_FATAL((void)node_of<&Card::hint>(), "item tree: no node for this member");
}

TEST_F(AccessiblePartsFixture, EachAnswerComesFromTheDeclaration) {
  const std::uint32_t name = node_of<&Card::name>();
  card->name.text.set("Анна");
  EXPECT_EQ(card->item_role(name), ItemRole::Text);
  // The label is hint's text, not "Анна", because labelled_by overrides the item's own text.
  EXPECT_EQ(card->item_a11y_text(name, A11yTextKind::Label), "Напиши сообщение");
  EXPECT_EQ(card->item_a11y_text(name, A11yTextKind::Value), std::nullopt);
  EXPECT_EQ(card->item_accessible_id(name), "card");
  EXPECT_EQ(card->item_accessible_description(name), "Напиши сообщение");
  // The dialog name is declared on the panel, not on the item it is read from.
  EXPECT_EQ(card->item_dialog_name(name), std::nullopt);
  EXPECT_EQ(card->item_actions(name), ActionSet{});

  const std::uint32_t panel = node_of<&Card::panel>();
  EXPECT_EQ(card->item_dialog_name(panel), "Анна");
  EXPECT_EQ(card->item_role(panel), ItemRole::None);

  const std::uint32_t open = node_of<&Card::open>();
  EXPECT_EQ(card->item_role(open), ItemRole::ListItem);
  EXPECT_EQ(card->item_actions(open), kButtonActions);
  EXPECT_EQ(card->item_a11y_text(open, A11yTextKind::Selected), "false");
  // open_texts answers nothing for Label, and nothing falls back to the item.
  EXPECT_EQ(card->item_a11y_text(open, A11yTextKind::Label), std::nullopt);
  card->perform_item_action(open, ActionIncrement{});
  EXPECT_EQ(card->last_action, "2");

  // The embedded part's own declarations, found at its nodes in the host's tree.
  card->header.title.text.set("общий");
  // Node 7 is the header's title, numbered in the host tree.
  EXPECT_EQ(card->item_role(7), ItemRole::Text);
  EXPECT_EQ(card->item_a11y_text(7, A11yTextKind::Label), "общий");
  EXPECT_EQ(card->item_role(8), ItemRole::Image);
  EXPECT_EQ(card->item_a11y_text(8, A11yTextKind::Label), std::nullopt);

  const std::uint32_t mute = node_of<&Card::header, &Header::mute, &Switch::face>();
  EXPECT_EQ(card->item_role(mute), ItemRole::Button);
  EXPECT_EQ(card->item_actions(mute), kButtonActions);
  // The label comes from Header's labelled wrapper, and the value from Switch::a11y_text.
  EXPECT_EQ(card->item_a11y_text(mute, A11yTextKind::Label), "Звук");
  EXPECT_EQ(card->item_a11y_text(mute, A11yTextKind::Value), "off");
  card->perform_item_action(mute, ActionDefault{});
  EXPECT_TRUE(card->header.mute.on);

  // Items said nothing of answer nothing; nor do nodes past the end.
  for (const std::uint32_t silent : {node_of<&Card::unused>(), node_of<&Card::root>(), 99U}) {
    EXPECT_EQ(card->item_role(silent), ItemRole::None);
    EXPECT_EQ(card->item_a11y_text(silent, A11yTextKind::Label), std::nullopt);
    EXPECT_EQ(card->item_actions(silent), ActionSet{});
    EXPECT_EQ(card->item_accessible_id(silent), std::nullopt);
    // Acting on a silent node does nothing, so the switch toggled above stays on.
    card->perform_item_action(silent, ActionDefault{});
  }
  EXPECT_TRUE(card->header.mute.on);
}

TEST_F(AccessiblePartsFixture, ADeclarationThatMissesTheTreeIsFatal) {
  const auto stray = make_root<Stray>(context);
  // The stray declaration surfaces as fatal at the first query.
  EXPECT_FATAL((void)stray->item_role(0), "item tree: no node for this member");
  EXPECT_FATAL(
      (void)build_component_type(item<&Card::root>(item<&Card::name>(), item<&Card::name>()), {}),
      "item tree: a member declared twice");
  const ComponentType& type = Card::type();
  EXPECT_FATAL(A11yTable(type, accessible(a11y<&Card::name>(), a11y<&Card::name>())),
               "accessible parts: a node declared twice");
  // A dynamic node's content changes at run time, so a static role for it is refused.
  EXPECT_FATAL(A11yTable(type, accessible(a11y_node<&Card::note>(ItemRole::List))),
               "accessible parts: answers for a dynamic node");
}

}  // namespace
}  // namespace qm::ui
