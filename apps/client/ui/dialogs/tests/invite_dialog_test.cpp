/*
 * Tests the invite dialog as the workspace hosts it, driven through DialogFixture with an online
 * connection on the "general" channel. The tests open the dialog through the window states,
 * render, and then inspect it. They cover its node tree and dynamic parts, layout rectangles,
 * accessible roles, texts and walk order, and input through clicks, keys and accessible actions.
 * The window's dialog properties hold the number of uses and the link. The tests watch those
 * properties, together with the queued worker commands and the clipboard, to see what each action
 * changed. Further tests trace the teardown order, switching to the join dialog, heap growth over
 * repeated openings, and rendered face colours at two window sizes.
 */
#include "client/ui/dialogs/invite_dialog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "client/ui/testing/dialog_fixture.h"
#include "client/ui/testing/heap_growth.h"
#include "expect_fatal.h"
#include "ui/model/teardown_trace.h"

namespace qm::client {
namespace {

namespace net = network;
using D = InviteDialog;

// The node accessibility sees for a member.
template <auto... Path>
std::uint32_t node() {
  // Resolves a member path, possibly nested such as link then field, to its item index, so tests
  // need no raw node numbers.
  return ui::accessible_node_of<Path...>();
}

// A focused item: its component and node.
using Stop = std::pair<ui::Component*, std::uint32_t>;

// Stands in as the created link; the caret test relies on its text being wider than the 384-px
// field viewport.
constexpr std::string_view kLink =
    "quillmoor://invite/0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

class InviteDialogTest : public testing::DialogFixture {
 protected:
  // The connection is online and a channel is named before any dialog opens, so create starts
  // enabled and the description names #general.
  explicit InviteDialogTest(int width = 1280, int height = 800) : DialogFixture(width, height) {
    window_->connection().online.set(true);
    window_->channel().channel_name.set("general");
  }

  // The render lets the workspace's conditional build the dialog before the instance is read.
  InviteDialog& open() {
    window_->states().open_invite_dialog();
    render();
    return dialog();
  }

  InviteDialog& dialog() {
    const std::shared_ptr<InviteDialog> instance = window_->workspace()->invite_dialog.instance();
    EXPECT_TRUE(instance);
    return *instance;
  }

  std::shared_ptr<InviteUsesPreset> chip(std::size_t row) {
    // The presets repeater's instance for a row; the tests below show rows 0 to 3 carry 1, 5, 10
    // and 25.
    return dialog().presets.row_instance(row);
  }

  std::string a11y(ui::Component& component, std::uint32_t index, ui::A11yTextKind kind) {
    return component.item_a11y_text(index, kind).value_or("<none>");
  }

  // The colour 10 px inside the left edge of item `index`, at its middle row.
  ui::Color face_colour(const QImage& image, ui::Component& component, std::uint32_t index) {
    const ui::ItemRect rect = component.item_rect(index);
    // The window position includes the dialog's offset in the window, so the sample lands on the
    // image's pixel grid.
    const auto origin = ui::item_window_position(component.shared_from_this(), index);
    EXPECT_TRUE(origin.has_value());
    return pixel(image, static_cast<int>(origin->first + 10),
                 static_cast<int>(origin->second + rect.height / 2));
  }
};

TEST_F(InviteDialogTest, DeclaresItsTreeAndChildrenOnce) {
  InviteDialog& d = open();
  const ui::ItemArray nodes = d.item_array();
  // 37 nodes, six of them dynamic; the vector below maps each dynamic index to its node.
  ASSERT_EQ(nodes.size(), 37u);
  std::vector<std::uint32_t> dynamic(6, 0);
  for (std::uint32_t i = 0; i < nodes.size(); ++i) {
    // at() throws if a dynamic index of 6 or more appears.
    if (nodes[i].kind == ui::NodeKind::Dynamic) dynamic.at(nodes[i].dynamic_index) = i;
  }
  EXPECT_EQ(dynamic, (std::vector<std::uint32_t>{14, 19, 22, 24, 33, 34}));
  // Each pair is a node and its expected parent index.
  const std::pair<std::uint32_t, std::uint32_t> parents[] = {
      {9, 0},   {10, 3},  {11, 3},  {12, 3}, {13, 10}, {16, 13}, {17, 11},
      {18, 12}, {21, 18}, {22, 4},  {23, 5}, {26, 23}, {27, 6},  {28, 6},
      {29, 27}, {30, 28}, {31, 30}, {32, 7}, {33, 32}, {36, 32}};
  for (auto [node, parent] : parents) EXPECT_EQ(nodes[node].parent, parent) << node;
  // Dynamic nodes have no item, so asking for one is fatal.
  EXPECT_FATAL(d.item_at(14), "get_item_ref called on dynamic tree");
  EXPECT_FATAL(d.item_at(22), "get_item_ref called on dynamic tree");

  // Part 2 is the chip repeater with four instances; every other part holds exactly one.
  EXPECT_EQ(d.instance_range(2), (ui::InstanceRange{0, 4}));
  for (std::uint32_t single : {0U, 1U, 3U, 4U, 5U}) {
    EXPECT_EQ(d.instance_range(single), (ui::InstanceRange{0, 1})) << single;
  }
  EXPECT_EQ(InviteUsesMinusLabel::type().nodes.size(), 1u);
  EXPECT_EQ(InviteUsesPlusLabel::type().nodes.size(), 1u);
  EXPECT_EQ(InviteCreateLabel::type().nodes.size(), 1u);
  EXPECT_EQ(InviteCopyIcon::type().nodes.size(), 2u);
  EXPECT_EQ(InviteCopyLabel::type().nodes.size(), 1u);
  EXPECT_EQ(InviteUsesPresetLabel::type().nodes.size(), 1u);
  const ui::ItemArray chip_nodes = InviteUsesPreset::type().nodes;
  ASSERT_EQ(chip_nodes.size(), 5u);
  // Node 2 of a chip is dynamic and hosts its label.
  EXPECT_EQ(chip_nodes[2].kind, ui::NodeKind::Dynamic);

  // Each child answers the dialog's node that holds it; a label its chip's node 2.
  const std::pair<std::uint32_t, std::uint32_t> hosts[] = {
      {0, 14}, {1, 19}, {3, 24}, {4, 33}, {5, 34}};
  // Part 2 is left out here because the chip loop below covers it.
  for (auto [part, node] : hosts) {
    const ui::ComponentRc child = d.instance_at(part, 0).lock();
    ASSERT_TRUE(child) << part;
    EXPECT_EQ(child->host_item()->index, node);
  }
  for (std::size_t row = 0; row < 4; ++row) {
    const std::shared_ptr<InviteUsesPreset> c = chip(row);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->host_item()->index, 22u);
    EXPECT_EQ(c->row_index(), row);
    EXPECT_EQ(c->instance_at(0, 0).lock()->host_item()->index, 2u);
  }
}

TEST_F(InviteDialogTest, RefreshReportsOnlyBuildsAndDropsAndRelabelsInPlace) {
  InviteDialog& d = open();
  // False because nothing was built or dropped since the opening render.
  EXPECT_FALSE(d.update_dynamic_nodes()) << "everything is built";
  // Part 3 is the create label.
  const ui::ComponentRc label = d.instance_at(3, 0).lock();
  window_->connection().busy.set(true);
  // The busy text reuses the same instance, so the refresh still returns false.
  EXPECT_FALSE(d.update_dynamic_nodes());
  EXPECT_EQ(d.instance_at(3, 0).lock(), label) << "the same label, with the other text";
  EXPECT_EQ(label->item_a11y_text(ui::node_of<&InviteCreateLabel::text>(), ui::A11yTextKind::Label),
            "Создаём ссылку…");

  // An empty label would drop its instance; the refresh says so.
  d.create_label.set("");
  // The empty label drops the instance, so the refresh reports true and part 3's range becomes {0,
  // 0}.
  EXPECT_TRUE(d.update_dynamic_nodes());
  EXPECT_EQ(d.instance_range(3), (ui::InstanceRange{0, 0}));
}

TEST_F(InviteDialogTest, LaysOutNineRowsWithOnlyTheDescriptionStretching) {
  InviteDialog& d = open();
  // The frame gives the content 590 - 2 x 25 - 34 - 14 px at x 25.
  const ui::ItemRect content = d.item_rect(0);
  EXPECT_EQ(content, (ui::ItemRect{25, 73, 410, 492}));
  const float description = d.item_rect(1).height;
  // 389 is the eight fixed rows (24+43+32+42+44+42+34+32 = 293) plus eight 12-px gaps (96); the
  // description gets 492 - 389 = 103.
  EXPECT_EQ(description, 492 - 389) << "the description row takes what is left";
  const ui::SizeLimits limits = d.content_limits(410);
  // The preferred height covers the fixed rows and the description's own text, and stays below the
  // 492 available.
  EXPECT_GT(limits.preferred, 389);
  EXPECT_LT(limits.preferred, 492) << "two lines of 12 px text";
  EXPECT_EQ(d.description.vertical_alignment.get(), ui::TextVerticalAlignment::Top);

  const float heights[] = {24, 43, 32, 42, 44, 42, 34, 32};
  // Rows 2 to 9 start after the description and a 12-px gap: row 2 at 115, row 3 at 115 + 24 + 12
  // = 151.
  float y = description + 12;
  for (std::uint32_t row = 0; row < 8; ++row) {
    const ui::ItemRect rect = d.item_rect(row + 2);
    EXPECT_EQ(rect, (ui::ItemRect{0, y, 410, heights[row]})) << "row " << row + 2;
    y += heights[row] + 12;
  }
  // The stepper row is minus 50 at x 0, value 290 at x 60 and plus 50 at x 360, with 10-px gaps
  // filling 410.
  EXPECT_EQ(d.item_rect(10), (ui::ItemRect{0, 0, 50, 42}));
  EXPECT_EQ(d.item_rect(11), (ui::ItemRect{60, 0, 290, 43}));
  EXPECT_EQ(d.item_rect(12), (ui::ItemRect{360, 0, 50, 42}));
  const ui::ItemRect value = d.item_rect(17);
  // The value text is centred in the 290 by 43 middle cell.
  EXPECT_FLOAT_EQ(value.x, (290 - value.width) / 2);
  EXPECT_FLOAT_EQ(value.y, (43 - value.height) / 2);
  // The link field sits 13 px in from each side (410 - 2 x 13 = 384); the input at node 31 starts
  // at x 0 inside it.
  EXPECT_EQ(d.item_rect(28), (ui::ItemRect{13, 0, 384, 44}));
  EXPECT_EQ(d.item_rect(29), (ui::ItemRect{13, 0, 384, 44}));
  EXPECT_EQ(d.item_rect(27), (ui::ItemRect{0, 0, 0, 0}));
  EXPECT_EQ(d.item_rect(31), (ui::ItemRect{0, 0, 384, 44}));
  EXPECT_EQ(d.item_rect(14), (ui::ItemRect{})) << "a dynamic node has no rectangle";

  // The chips stand at the top of their 32-px row and reach 2 px below it.
  float previous_end = -6;
  for (std::size_t row = 0; row < 4; ++row) {
    const ui::ItemRect chip_rect = chip(row)->item_rect(0);
    EXPECT_EQ(chip_rect.height, 34);
    EXPECT_GE(chip_rect.width, 64);
    EXPECT_FLOAT_EQ(chip_rect.x, previous_end + 6);
    previous_end = chip_rect.x + chip_rect.width;
  }
  // All four chips fit inside the 410-px row.
  EXPECT_LE(previous_end, 410);
}

TEST_F(InviteDialogTest, AnswersRolesLabelsStatesAndActions) {
  // Busy is set before opening, so create shows the busy text and is disabled.
  window_->connection().busy.set(true);
  InviteDialog& d = open();
  using K = ui::A11yTextKind;
  struct Row {
    std::uint32_t node;
    ui::ItemRole role;
    std::string label;
    std::string enabled;
    ui::ActionSet actions;
  };
  // Each row gives a node, its role, its label, its enabled text and its action set; minus is
  // disabled at 1 use, and copy is disabled without a link.
  const std::vector<Row> rows{
      {1,
       ui::ItemRole::Text,
       "Ссылка открывает доступ к #general.\nУкажи, сколько друзей смогут ею воспользоваться.",
       "<none>",
       {}},
      {2, ui::ItemRole::Text, "КОЛИЧЕСТВО ИСПОЛЬЗОВАНИЙ", "<none>", {}},
      {8,
       ui::ItemRole::Text,
       "Действует 7 дней или до исчерпания входов.\nПовторный вход участника не расходует "
       "приглашение.",
       "<none>",
       {}},
      {9, ui::ItemRole::Text, "Каждый новый участник использует один вход.", "<none>", {}},
      {13, ui::ItemRole::Button, "\u2212", "false", ui::kButtonActions},
      {17, ui::ItemRole::Text, "1", "<none>", {}},
      {18, ui::ItemRole::Button, "+", "true", ui::kButtonActions},
      {23, ui::ItemRole::Button, "Создаём ссылку…", "false", ui::kButtonActions},
      {29, ui::ItemRole::Text, "Здесь появится твоя ссылка", "<none>", {}},
      {31, ui::ItemRole::TextInput, "Здесь появится твоя ссылка", "true", ui::kTextInputActions},
      {32, ui::ItemRole::Button, "Копировать ссылку", "false", ui::kButtonActions},
      {0, ui::ItemRole::None, "<none>", "<none>", {}},
      {15, ui::ItemRole::None, "<none>", "<none>", {}},
      {30, ui::ItemRole::None, "<none>", "<none>", {}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(d.item_role(row.node), row.role) << row.node;
    EXPECT_EQ(a11y(d, row.node, K::Label), row.label) << row.node;
    EXPECT_EQ(a11y(d, row.node, K::Enabled), row.enabled) << row.node;
    EXPECT_EQ(d.item_actions(row.node), row.actions) << row.node;
  }
  // The field reports itself read-only and has an empty value until a link arrives.
  EXPECT_EQ(a11y(d, node<&D::link, &OneLineField::field>(), K::ReadOnly), "true");
  EXPECT_EQ(a11y(d, node<&D::link, &OneLineField::field>(), K::Value), "");
  EXPECT_EQ(a11y(d, node<&D::minus>(), K::Value), "<none>");

  std::shared_ptr<InviteUsesPreset> ten = chip(2);
  const std::uint32_t chip_face = node<&InviteUsesPreset::button>();
  EXPECT_EQ(ten->item_role(chip_face), ui::ItemRole::Button);
  EXPECT_EQ(a11y(*ten, chip_face, K::Label), "10");
  EXPECT_EQ(a11y(*ten, chip_face, K::Enabled), "true");
  EXPECT_EQ(ten->item_actions(chip_face), ui::kButtonActions);
  // Only the chip's face takes actions; the focus node under it has none.
  EXPECT_EQ(ten->item_actions(ui::node_of<&InviteUsesPreset::button, &ButtonCore::focus>()),
            ui::ActionSet{});

  // Busy is cleared, uses are at the 1000 limit and a link is present: create, minus and copy
  // enable, plus disables.
  window_->connection().busy.set(false);
  window_->dialogs().invite_uses.set(1000);
  window_->dialogs().invite_link.set(std::string(kLink));
  render();
  EXPECT_EQ(a11y(d, node<&D::create>(), K::Label), "Создать приглашение");
  EXPECT_EQ(a11y(d, node<&D::create>(), K::Enabled), "true");
  EXPECT_EQ(a11y(d, node<&D::plus>(), K::Enabled), "false");
  EXPECT_EQ(a11y(d, node<&D::minus>(), K::Enabled), "true");
  EXPECT_EQ(a11y(d, node<&D::value_text>(), K::Label), "1000");
  EXPECT_EQ(a11y(d, node<&D::copy>(), K::Enabled), "true");
  EXPECT_EQ(a11y(d, node<&D::link, &OneLineField::field>(), K::Value), kLink);
}

TEST_F(InviteDialogTest, GuardedActionsDoNothingWhenTheirRuleFails) {
  std::vector<int> created;
  int copies = 0;
  window_->dialogs().create_invite.set_handler([&](int uses) { created.push_back(uses); });
  window_->dialogs().copy_invite_link.set_handler([&] { ++copies; });
  InviteDialog& d = open();
  // The default action is the activation used through accessibility.
  const ui::ItemAction press = ui::ActionDefault{};

  d.perform_item_action(node<&D::minus>(), press);
  EXPECT_EQ(window_->dialogs().invite_uses.get(), 1) << "minus at 1";
  d.perform_item_action(node<&D::copy>(), press);
  EXPECT_EQ(copies, 0) << "copy without a link";
  // Create is tried once offline and once busy; the handler is reached neither time.
  window_->connection().online.set(false);
  d.perform_item_action(node<&D::create>(), press);
  window_->connection().online.set(true);
  window_->connection().busy.set(true);
  d.perform_item_action(node<&D::create>(), press);
  EXPECT_TRUE(created.empty()) << "create offline or busy";
  window_->dialogs().invite_uses.set(1000);
  d.perform_item_action(node<&D::plus>(), press);
  EXPECT_EQ(window_->dialogs().invite_uses.get(), 1000) << "plus at 1000";

  // Minus takes 1000 to 999, which re-enables plus, and plus returns to 1000.
  d.perform_item_action(node<&D::minus>(), press);
  EXPECT_EQ(window_->dialogs().invite_uses.get(), 999);
  d.perform_item_action(node<&D::plus>(), press);
  EXPECT_EQ(window_->dialogs().invite_uses.get(), 1000) << "999 re-enables plus";
  window_->connection().busy.set(false);
  // Create passes the current number of uses, 1000, to the handler.
  d.perform_item_action(node<&D::create>(), press);
  EXPECT_EQ(created, (std::vector<int>{1000}));
  window_->dialogs().invite_link.set(std::string(kLink));
  d.perform_item_action(node<&D::copy>(), press);
  EXPECT_EQ(copies, 1);
  // Set value is refused by the read-only field: the link stays the window's.
  d.perform_item_action(node<&D::link, &OneLineField::field>(), ui::ActionSetValue{"x"});
  EXPECT_EQ(window_->dialogs().invite_link.get(), kLink);
  EXPECT_EQ(d.link.field.input.text.get(), kLink);
}

TEST_F(InviteDialogTest, AccessibleWalkFollowsTheTree) {
  InviteDialog& d = open();
  // The entries follow node order, so the notes at nodes 8 and 9 close the walk; each control is
  // followed by the text it shows.
  const std::vector<std::string> expected{
      "12 Ссылка открывает доступ к #general.\nУкажи, сколько друзей смогут ею "
      "воспользоваться.",
      "12 КОЛИЧЕСТВО ИСПОЛЬЗОВАНИЙ",
      "1 \u2212",
      "12 \u2212",
      "12 1",
      "1 +",
      "12 +",
      "1 1",
      "12 1",
      "1 5",
      "12 5",
      "1 10",
      "12 10",
      "1 25",
      "12 25",
      "1 Создать приглашение",
      "12 Создать приглашение",
      "12 Здесь появится твоя ссылка",
      "16 Здесь появится твоя ссылка",
      "1 Копировать ссылку",
      "5 -",
      "12 Копировать ссылку",
      "12 Действует 7 дней или до исчерпания входов.\nПовторный вход участника не расходует "
      "приглашение.",
      "12 Каждый новый участник использует один вход.",
  };
  EXPECT_EQ(testing::accessible_walk(*window_, d), expected);
}

TEST_F(InviteDialogTest, ChipsFollowTheNumberOfUsesAndSetIt) {
  InviteDialog& d = open();
  const auto selected = [this] {
    std::vector<bool> flags;
    for (std::size_t row = 0; row < 4; ++row) flags.push_back(chip(row)->selected.get());
    return flags;
  };
  // Uses start at 1, so only chip 0 is selected; only a selected chip gets the coloured border.
  EXPECT_EQ(selected(), (std::vector<bool>{true, false, false, false}));
  EXPECT_EQ(chip(0)->button.face.border_color.get(), ui::Brush(ui::Color::from_rgb(0x7050A9)));
  EXPECT_EQ(chip(1)->button.face.border_color.get(), ui::Brush(ui::kTransparent));
  // Seven matches no preset, so no chip is selected.
  window_->dialogs().invite_uses.set(7);
  render();
  EXPECT_EQ(selected(), (std::vector<bool>{false, false, false, false}));

  // Space on the focused "10"; a letter passes on.
  input().set_focus(chip(2), 3);
  key("x");
  EXPECT_EQ(window_->dialogs().invite_uses.get(), 7);
  key(" ");
  EXPECT_EQ(window_->dialogs().invite_uses.get(), 10);
  EXPECT_EQ(selected(), (std::vector<bool>{false, false, true, false}));

  // A click applies the value and moves the focus there, shown by a 2-px focus border.
  click(*chip(3), 1);
  EXPECT_EQ(window_->dialogs().invite_uses.get(), 25);
  EXPECT_EQ(focused(), Stop(chip(3).get(), 3));
  EXPECT_EQ(chip(3)->button.face.border_width.get(), 2);
  EXPECT_EQ(chip(3)->button.face.border_color.get(), ui::Brush(ui::Color::from_rgb(0xAC92FF)));
  EXPECT_EQ(chip(3)->button.face.background.get(), ui::Brush(ui::Color::from_rgb(0x3B2E5B)));
  EXPECT_EQ(d.value_text.text.get(), "25");

  // The accessible action applies the value and leaves the focus alone.
  chip(1)->perform_item_action(node<&InviteUsesPreset::button>(), ui::ActionDefault{});
  EXPECT_EQ(window_->dialogs().invite_uses.get(), 5);
  EXPECT_EQ(focused(), Stop(chip(3).get(), 3));

  // Truncated toward zero and saturated; NaN gives 0.
  const std::pair<float, int> values[] = {{2.9F, 2},
                                          {-2.9F, -2},
                                          {1e20F, 2147483647},
                                          {-1e20F, -2147483647 - 1},
                                          {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (auto [value, uses] : values) {
    d.apply_preset(value);
    EXPECT_EQ(window_->dialogs().invite_uses.get(), uses) << value;
  }
}

TEST_F(InviteDialogTest, TabVisitsTheEnabledControlsInRowOrder) {
  InviteDialog& d = open();
  const auto tab_through = [this](int steps) {
    std::vector<std::pair<ui::Component*, std::uint32_t>> visited;
    for (int i = 0; i < steps; ++i) {
      key(ui::key::kTab);
      visited.push_back(focused());
    }
    return visited;
  };
  // With 2 uses and a link set, minus and copy are enabled, so from minus (15) Tab visits plus,
  // the four chips, create, the field and copy.
  window_->dialogs().invite_uses.set(2);
  window_->dialogs().invite_link.set(std::string(kLink));
  render();
  input().set_focus(d.shared_from_this(), 15);
  std::vector<Stop> expected{
      {&d, 20},           {chip(0).get(), 3}, {chip(1).get(), 3}, {chip(2).get(), 3},
      {chip(3).get(), 3}, {&d, 25},           {&d, 31},           {&d, 35}};
  EXPECT_EQ(tab_through(8), expected);

  // At one use and without a link, minus and copy are skipped.
  window_->dialogs().invite_uses.set(1);
  window_->dialogs().invite_link.set({});
  render();
  input().set_focus(d.shared_from_this(), 20);
  const std::vector<Stop> visited = tab_through(10);
  for (const Stop& stop : visited) {
    EXPECT_FALSE(stop == Stop(&d, 15) || stop == Stop(&d, 35));
  }
  // Starting at plus (20), the chips take the first four Tabs, create the fifth, and the field the
  // sixth.
  EXPECT_EQ(visited[5], Stop(&d, node<&D::link, &OneLineField::field>()))
      << "chips, create, then the field";
}

TEST_F(InviteDialogTest, StepperStopsAtItsLimits) {
  InviteDialog& d = open();
  // A click on the disabled minus changes nothing, and the Space that follows changes nothing
  // either.
  click(d, node<&D::minus>());
  key(" ");
  EXPECT_EQ(window_->dialogs().invite_uses.get(), 1) << "minus at 1 takes no click";

  window_->dialogs().invite_uses.set(2);
  render();
  // At 2, the click brings uses to 1 and disables minus, so the focused minus then ignores Space
  // and Return.
  click(d, node<&D::minus>());
  EXPECT_EQ(window_->dialogs().invite_uses.get(), 1);
  key(" ");
  key("\n");
  EXPECT_EQ(window_->dialogs().invite_uses.get(), 1) << "keys on a minus that became disabled";

  window_->dialogs().invite_uses.set(1000);
  render();
  // At 1000, plus ignores both the click and the accessible action.
  click(d, node<&D::plus>());
  d.perform_item_action(node<&D::plus>(), ui::ActionDefault{});
  EXPECT_EQ(window_->dialogs().invite_uses.get(), 1000);
  click(d, node<&D::minus>());
  EXPECT_EQ(window_->dialogs().invite_uses.get(), 999);
  EXPECT_EQ(a11y(d, node<&D::plus>(), ui::A11yTextKind::Enabled), "true");
  key("\n");
  EXPECT_EQ(window_->dialogs().invite_uses.get(), 998) << "Return on the focused minus";
  click(d, node<&D::plus>());
  EXPECT_EQ(window_->dialogs().invite_uses.get(), 999);
}

TEST_F(InviteDialogTest, LinkFieldIsReadOnlyCopiesAndKeepsTheCaretInside) {
  InviteDialog& d = open();
  window_->dialogs().invite_link.set(std::string(kLink));
  render();
  input().set_focus(d.shared_from_this(), 31);
  // Typing and Backspace leave both the field and the window's link unchanged.
  key("x");
  key(ui::key::kBackspace);
  EXPECT_EQ(d.link.field.input.text.get(), kLink);
  EXPECT_EQ(window_->dialogs().invite_link.get(), kLink);

  key("\u0444", {.control = true});  // Ctrl+Ф: select all in the Russian layout
  key("\u0441", {.control = true});  // Ctrl+С
  // Ctrl+С, read by character in the Russian layout, copies the selection made by Ctrl+Ф.
  EXPECT_EQ(clipboard_.text(), std::optional<std::string>(kLink));
  clipboard_.set_text("other");
  // Ctrl+Insert also copies, replacing "other" on the clipboard.
  key(ui::key::kInsert, {.control = true});
  EXPECT_EQ(clipboard_.text(), std::optional<std::string>(kLink));
  key(ui::key::kInsert, {.shift = true});
  EXPECT_EQ(window_->dialogs().invite_link.get(), kLink) << "Shift+Insert pastes nothing here";

  // The link is wider than the viewport: at the end the caret stands 2 px inside its edge.
  const float text_width = d.link.field.input.width.get() - 1;
  ASSERT_GT(text_width, 384);
  key(ui::key::kEnd);
  // At End the text's end sits at 382, 2 px inside the 384 viewport; a text 500 px wide gives a
  // scroll of -118.
  EXPECT_FLOAT_EQ(d.link.scroll.get(), 382 - text_width);
  // The input's item follows the field's scroll offset.
  EXPECT_EQ(d.item_rect(31).x, d.link.scroll.get());
  key(ui::key::kHome);
  EXPECT_EQ(d.link.scroll.get(), 0);
  EXPECT_EQ(d.link.field.input.scroll_x.get(), 0) << "the input never scrolls itself";
}

TEST_F(InviteDialogTest, ButtonsShowThePointerWhileEnabled) {
  InviteDialog& d = open();
  const auto cursor_over = [this, &d](std::uint32_t node) {
    const auto [x, y] = centre(d, node);
    input().pointer_moved(x, y);
    return input().mouse_cursor();
  };
  EXPECT_EQ(cursor_over(18), ui::MouseCursor::Pointer);
  EXPECT_EQ(cursor_over(23), ui::MouseCursor::Pointer);
  EXPECT_NE(cursor_over(13), ui::MouseCursor::Pointer) << "minus at 1";
  EXPECT_NE(cursor_over(32), ui::MouseCursor::Pointer) << "copy without a link";
  // The selected chip 0 still shows the pointer over its node 1.
  const auto [x, y] = centre(*chip(0), 1);
  input().pointer_moved(x, y);
  EXPECT_EQ(input().mouse_cursor(), ui::MouseCursor::Pointer);
}

TEST_F(InviteDialogTest, CreatesThroughTheCoreAndCopiesTheLink) {
  InviteDialog& d = open();
  // Chip 1 sets 5 uses, so create queues one CreateInvite with max_uses 5 and marks the connection
  // busy.
  click(*chip(1), 1);
  click(d, node<&D::create>());
  const std::vector<net::WorkerCommand> commands = queued();
  ASSERT_EQ(commands.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<net::CreateInvite>(commands[0]));
  EXPECT_EQ(std::get<net::CreateInvite>(commands[0]).max_uses, 5u);
  EXPECT_TRUE(window_->connection().busy.get());
  EXPECT_EQ(d.create_label.get(), "Создаём ссылку…");
  EXPECT_EQ(a11y(d, node<&D::create>(), ui::A11yTextKind::Enabled), "false");
  // While busy, a second click queues nothing.
  click(d, node<&D::create>());
  EXPECT_TRUE(queued().empty()) << "create is disabled while busy";

  // These simulate the core's replies; settle processes them, and posting a status clears busy.
  commands_.updates.show_invite_link(std::string(kLink));
  commands_.updates.post_status("Приглашение создано.");
  settle();
  EXPECT_FALSE(window_->connection().busy.get()) << "a posted status ends the action";
  EXPECT_EQ(d.create_label.get(), "Создать приглашение");
  EXPECT_EQ(d.link.field.input.text.get(), kLink);
  // Once a link is shown, the placeholder is clipped.
  EXPECT_TRUE(d.link.placeholder_visibility.clip.get());

  // Copy puts the link on the clipboard and shows the status in the bottom line.
  click(d, node<&D::copy>());
  EXPECT_EQ(clipboard_.text(), std::optional<std::string>(kLink));
  EXPECT_EQ(window_->dialogs().dialog_status.get(), "Ссылка скопирована. Отправь её другу.");
  EXPECT_EQ(d.bottom_line.text.get(), "Ссылка скопирована. Отправь её другу.");
  EXPECT_EQ(d.bottom_line.color.get(), ui::Brush(ui::Color::from_rgb(0xFF8A99)));

  // The core refuses a count the stepper cannot reach.
  window_->dialogs().invite_uses.set(1001);
  // create_action is called directly because plus cannot pass 1000; nothing is queued, and the
  // bottom line shows the range.
  d.create_action();
  settle();
  EXPECT_TRUE(queued().empty());
  EXPECT_EQ(d.bottom_line.text.get(), "Укажи от 1 до 1000 использований");
}

TEST_F(InviteDialogTest, ClosingTearsDownItemsFirstThenChildrenInNodeOrder) {
  InviteDialog& d = open();
  // Weak handles to the dialog and all its children: one instance in each of five single parts
  // plus four chips, ten handles in all.
  std::vector<ui::ComponentWeak> weak{d.weak_from_this()};
  for (std::uint32_t part = 0; part < 6; ++part) {
    const ui::InstanceRange range = d.instance_range(part);
    for (std::size_t i = range.first; i < range.end; ++i) weak.push_back(d.instance_at(part, i));
  }
  ASSERT_EQ(weak.size(), 10u);
  ui::TeardownTrace trace;
  // The trace is attached only for the closing render.
  context_->teardown_trace = &trace;
  window_->dialogs().active_dialog.set(Dialog::none);
  render();
  context_->teardown_trace = nullptr;

  // Each component logs unregister, self, parent and shared, indented two spaces per level of
  // depth.
  const auto leaf = [](std::string name, int depth) {
    const std::string indent(static_cast<std::size_t>(2 * depth), ' ');
    return std::vector<std::string>{indent + name + " unregister", indent + name + " self",
                                    indent + name + " parent", indent + name + " shared"};
  };
  // The dialog unregisters first, then each child in node order, and its own self, parent and
  // shared lines come last.
  std::vector<std::string> expected{"InviteDialog unregister"};
  const auto append = [&expected](const std::vector<std::string>& lines) {
    expected.insert(expected.end(), lines.begin(), lines.end());
  };
  append(leaf("InviteUsesMinusLabel", 1));
  append(leaf("InviteUsesPlusLabel", 1));
  for (int row = 0; row < 4; ++row) {
    std::vector<std::string> chip = leaf("InviteUsesPreset", 1);
    const std::vector<std::string> label = leaf("InviteUsesPresetLabel", 2);
    // A chip's label lines fall after the chip's unregister and before its self line, so the label
    // is torn down inside the chip's teardown.
    chip.insert(chip.begin() + 1, label.begin(), label.end());
    append(chip);
  }
  append(leaf("InviteCreateLabel", 1));
  append(leaf("InviteCopyIcon", 1));
  append(leaf("InviteCopyLabel", 1));
  append({"InviteDialog self", "InviteDialog parent", "InviteDialog shared"});
  EXPECT_EQ(trace.lines(), expected);
  // Every handle has expired, so nothing outlives the close.
  for (const ui::ComponentWeak& handle : weak) EXPECT_EQ(handle.lock(), nullptr);
}

TEST_F(InviteDialogTest, SwitchingToTheJoinDialogRebuildsInOneRefresh) {
  (void)open();
  const ui::ComponentWeak invite = dialog().weak_from_this();
  // A single render both drops the invite dialog and builds the join dialog.
  window_->dialogs().active_dialog.set(Dialog::join_link);
  render();
  EXPECT_EQ(invite.lock(), nullptr);
  EXPECT_TRUE(window_->workspace()->join_link_dialog.instance());
}

TEST_F(InviteDialogTest, AThousandOpeningsLeaveTheHeapFlat) {
  const auto cycle = [this] {
    window_->states().open_invite_dialog();
    render();
    window_->dialogs().active_dialog.set(Dialog::none);
    render();
  };
  const std::ptrdiff_t grown = testing::heap_growth(200, 1000, cycle);
  // Growth across the opening and closing cycles must stay under 1 MiB.
  EXPECT_LT(grown, 1024 * 1024);
}

class InviteDialogSnapshots : public InviteDialogTest,
                              public ::testing::WithParamInterface<std::pair<int, int>> {
 protected:
  // Each parameter pair is a window width and height passed to the base fixture.
  InviteDialogSnapshots() : InviteDialogTest(GetParam().first, GetParam().second) {}
};

TEST_P(InviteDialogSnapshots, FacesShowTheirStates) {
  InviteDialog& d = open();
  const auto [width, height] = GetParam();
  const auto origin = ui::item_window_position(d.shared_from_this(), 0);
  ASSERT_TRUE(origin);
  // The 460 by 590 panel is centred, with content 25 and 73 px inside it; at 620 by 640 that gives
  // (105, 98).
  EXPECT_EQ(*origin,
            (std::pair<float, float>{(width - 460) / 2.0F + 25, (height - 590) / 2.0F + 73}));
  constexpr std::uint32_t kPanel = 0x211C2D;
  constexpr std::uint32_t kDisabled = 0x231E2F;
  QImage image = frame();
  // Minus at 1 and copy without a link show the disabled face, plus and the selected chip share
  // one face colour, and the other chips show the panel colour.
  EXPECT_TRUE(near(face_colour(image, d, 13), kDisabled)) << "minus";
  EXPECT_TRUE(near(face_colour(image, d, 18), 0x3B2E5B)) << "plus";
  EXPECT_TRUE(near(face_colour(image, *chip(0), 1), 0x3B2E5B)) << "chip 1";
  for (std::size_t row = 1; row < 4; ++row) {
    EXPECT_TRUE(near(face_colour(image, *chip(row), 1), kPanel)) << "chip " << row;
  }
  EXPECT_TRUE(near(face_colour(image, d, 23), 0x7855F6)) << "create";
  EXPECT_TRUE(near(face_colour(image, d, 32), kDisabled)) << "copy";

  // Going offline disables create, and setting a link enables copy.
  window_->connection().online.set(false);
  image = frame();
  EXPECT_TRUE(near(face_colour(image, d, 23), kDisabled)) << "create offline";
  window_->dialogs().invite_link.set(std::string(kLink));
  image = frame();
  EXPECT_TRUE(near(face_colour(image, d, 32), 0x3B2E5B)) << "copy with a link";
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, InviteDialogSnapshots,
                         ::testing::Values(std::pair{620, 640}, std::pair{1280, 800}));

}  // namespace
}  // namespace qm::client
