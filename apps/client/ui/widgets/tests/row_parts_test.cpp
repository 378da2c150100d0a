/*
 * Checks two member-row parts alone and embedded. The avatar's features keep fixed sizes while
 * their x follows its width and their y its height, highlight recolours only the square, and the
 * section label has a fixed text style. Host embeds both in one tree, and the last test checks
 * where their nodes land in its flat item array and that the label's text is announced.
 */
#include <gtest/gtest.h>

#include <memory>

#include "client/ui/widgets/avatar.h"
#include "client/ui/widgets/section_label.h"
#include "ui/model/component.h"

namespace qm::client {
namespace {

// A host as a member row would be: the avatar and a label embedded after its root.
class Host final : public ui::ComponentOf<Host> {
 public:
  using ComponentOf::ComponentOf;
  // The avatar's tree comes before the label's under the root.
  static ui::NodeDecl declare_tree() {
    return ui::item<&Host::root>(Avatar::declare_tree<&Host::avatar>(),
                                 SectionLabel::declare_tree<&Host::label>());
  }
  // Only the label's text is listed as accessible; the avatar is not.
  static ui::A11yList accessible_parts() { return ui::accessible(ui::a11y<&Host::label>()); }
  ui::EmptyItem root;
  Avatar avatar;
  SectionLabel label;
};

ui::Color background(const ui::RectangleItem& item) { return *item.background.get().color(); }

TEST(AvatarTest, FeaturesKeepTheirSizeAndFollowTheSidesPlaces) {
  Avatar avatar;
  EXPECT_EQ(avatar.square.width.get(), 38);
  EXPECT_EQ(avatar.square.height.get(), 38);
  avatar.width.set(27);
  avatar.height.set(27);
  // 7.29 is 27 × 0.27 and 8.64 is 27 × 0.32.
  EXPECT_FLOAT_EQ(avatar.left_eye.x.get(), 7.29F);
  EXPECT_FLOAT_EQ(avatar.left_eye.y.get(), 8.64F);
  EXPECT_FLOAT_EQ(avatar.right_eye.x.get(), 27 * 0.65F);
  EXPECT_FLOAT_EQ(avatar.mouth.x.get(), 27 * 0.41F);
  EXPECT_FLOAT_EQ(avatar.mouth.y.get(), 27 * 0.65F);
  for (const ui::RectangleItem* eye : {&avatar.left_eye, &avatar.right_eye}) {
    EXPECT_EQ(eye->width.get(), 4);
    EXPECT_EQ(eye->height.get(), 5);
  }
  EXPECT_EQ(avatar.mouth.width.get(), 8);
  EXPECT_EQ(avatar.mouth.height.get(), 3);
  // Only x follows the width, only y the height.
  avatar.width.set(100);
  // At width 100 the x becomes 100 × 0.27 = 27, while y still follows the unchanged height of 27.
  EXPECT_FLOAT_EQ(avatar.left_eye.x.get(), 27);
  EXPECT_FLOAT_EQ(avatar.left_eye.y.get(), 8.64F);
}

TEST(AvatarTest, HighlightRecoloursOnlyTheSquare) {
  Avatar avatar;
  EXPECT_EQ(background(avatar.square), ui::Color::from_rgb(0x4B5574));
  avatar.highlighted.set(true);
  // Highlight swaps the square's fill; the border and the features keep the colours checked below.
  EXPECT_EQ(background(avatar.square), ui::Color::from_rgb(0x7956BD));
  EXPECT_EQ(*avatar.square.border_color.get().color(), ui::Color::from_argb(0x18FFFFFF));
  EXPECT_EQ(background(avatar.left_eye), ui::Color::from_rgb(0xF7F0FF));
  EXPECT_EQ(background(avatar.right_eye), ui::Color::from_rgb(0xF7F0FF));
  EXPECT_EQ(background(avatar.mouth), ui::Color::from_rgb(0xEDE2FF));
}

TEST(SectionLabelTest, FixedLook) {
  SectionLabel label;
  // The height is fixed, not measured from the text.
  EXPECT_EQ(label.text.height.get(), 24) << "also with an empty text";
  EXPECT_EQ(label.text.font_size.get(), 10);
  EXPECT_EQ(label.text.font_weight.get(), 600);
  EXPECT_FLOAT_EQ(label.text.letter_spacing.get(), 1.1F);
  EXPECT_EQ(*label.text.color.get().color(), ui::Color::from_rgb(0xAAA3BD));
}

TEST(RowPartsTest, EmbedIntoTheHostsTree) {
  const std::shared_ptr<Host> host = ui::make_root<Host>(std::make_shared<ui::TreeContext>());
  const ui::ItemArray nodes = host->item_array();
  // The root, then its children (the avatar's square at 1 and the label's text at 2), then the
  // square's three features from index 3.
  ASSERT_EQ(nodes.size(), 6u);
  EXPECT_EQ(nodes[1].child_count, 3u) << "the avatar's features below its square";
  EXPECT_EQ(nodes[2].accessible, true) << "the label's text";
  EXPECT_EQ(host->item_at(3), ui::ItemPtr(&host->avatar.left_eye));
  EXPECT_EQ(host->item_at(2), ui::ItemPtr(&host->label.text));

  // The label's text is a text labelled by itself, at its node in the host's tree.
  const std::uint32_t label = ui::node_of<&Host::label, &SectionLabel::text>();
  // The same index as nodes[2], so the node number and the item array agree.
  EXPECT_EQ(label, 2u);
  host->label.text.text.set("ТВОИ КАНАЛЫ");
  EXPECT_EQ(host->item_role(label), ui::ItemRole::Text);
  // The text's own content serves as its accessible label, with no value.
  EXPECT_EQ(host->item_a11y_text(label, ui::A11yTextKind::Label), "ТВОИ КАНАЛЫ");
  EXPECT_EQ(host->item_a11y_text(label, ui::A11yTextKind::Value), std::nullopt);
}

}  // namespace
}  // namespace qm::client
