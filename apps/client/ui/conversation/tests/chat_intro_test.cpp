/*
 * Checks how the conversation area switches between the intro, the start marker, the empty state
 * and the message list, and how each lays out, reads to assistive technology and paints. The tests
 * render through ConversationFixture. They then read item rectangles, roles and labels, the
 * instance ranges of the workspace's dynamic nodes, and pixels of the rendered frame. Setting a
 * channel rewrites the existing intro instance in place. The first message swaps the intro and the
 * empty state for the marker and the list. Dropping the model brings the intro back. Layout
 * depends on the window width, which the tests change with resize.
 */
#include "client/ui/conversation/chat_intro.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

#include "client/ui/testing/conversation_fixture.h"
#include "expect_fatal.h"

namespace qm::client {
namespace {

// The node of a member of the workspace's conversation area.
template <auto... Path>
std::uint32_t chat_node() {
  // Puts the workspace's chat member in front of the given path, so callers name only the steps
  // inside ConversationArea and get back the workspace node index that item_a11y_text and
  // item_role expect.
  return ui::node_of<&WorkspaceScreen::chat, Path...>();
}

// Intro wording expected before any channel is set; the quiet wording below is what the same
// instance shows once channel_id is set and no messages exist.
constexpr const char* kNoChannel = "Свой канал, любимые люди\nи разговоры до поздней ночи.";
constexpr const char* kQuietChannel = "Играйте, делитесь идеями\nи просто оставайтесь рядом.";

// The workspace's numbers for the area's four conditionals.
constexpr std::uint32_t kIntroDynamic = 33;
// These indices go to the workspace's instance_range, so each must match the workspace's own
// numbering of its conditionals.
constexpr std::uint32_t kMarkerDynamic = 34;
constexpr std::uint32_t kEmptyStateDynamic = 35;
constexpr std::uint32_t kListDynamic = 36;

class ChatIntroTest : public testing::ConversationFixture {
 protected:
  // Window rectangle of the conversation card; its height tells the empty-channel layout (174)
  // from the layout after the first message (107).
  [[nodiscard]] ui::ItemRect card() {
    return window_rect(window_->workspace(),
                       ui::node_of<&WorkspaceScreen::chat, &ConversationArea::card>());
  }
  // Counts the live instances behind one workspace dynamic node as end minus first, so 0 means its
  // conditional is off and 1 means its component is built.
  [[nodiscard]] std::size_t instances(std::uint32_t dynamic_index) {
    const ui::InstanceRange range = workspace().instance_range(dynamic_index);
    return range.end - range.first;
  }
};

TEST_F(ChatIntroTest, WordingFollowsTheChannelInOneInstance) {
  render();
  const std::shared_ptr<ChatIntroText> intro = chat().intro.instance();
  ASSERT_TRUE(intro);
  EXPECT_EQ(intro->item_role(ui::node_of<&ChatIntroText::text>()), ui::ItemRole::Text);
  EXPECT_EQ(intro->item_a11y_text(ui::node_of<&ChatIntroText::text>(), ui::A11yTextKind::Label),
            kNoChannel);
  // The intro-relative rect plus the card's origin gives the window rect: 24 + 320 = 344 and 95 +
  // 97 = 192.
  EXPECT_EQ(intro->item_rect(0), (ui::ItemRect{24, 95, 464, 42}));
  EXPECT_EQ(window_rect(intro, 0), (ui::ItemRect{344, 192, 464, 42}));
  EXPECT_EQ(card(), (ui::ItemRect{320, 97, 708, 174}));
  const QImage image = frame();
  // The point 328,157 lies inside the card's rectangle (x 320 to 1028, y 97 to 271), so this
  // samples the card's fill.
  EXPECT_TRUE(near(pixel(image, 328, 157), 0x493264));
  bool ink = false;
  // Scans a 56 by 18 pixel patch at the text's window position and stops at the first pixel whose
  // red channel exceeds 0xB0; both loop conditions end the scan early.
  for (int x = 344; x < 400 && !ink; ++x) {
    for (int y = 192; y < 210 && !ink; ++y) {
      ink = pixel(image, x, y).red > 0xB0;
    }
  }
  EXPECT_TRUE(ink) << "the intro's light text is painted";

  // Holds the old instance so that, after the channel change, pointer equality shows the
  // conditional rebound its text instead of rebuilding.
  const std::weak_ptr<ChatIntroText> before = intro;
  window_->channel().channel_id.set("c1");
  render();
  EXPECT_EQ(before.lock(), chat().intro.instance()) << "the same instance, rewritten";
  EXPECT_EQ(intro->text.text.get(), kQuietChannel);
}

TEST_F(ChatIntroTest, IntroWidthKeepsTheIllustrationsRoom) {
  // Window width, conversation width, intro width.
  for (const auto& [window_width, area, text] :
       {std::tuple{840, 540.0F, 396.0F}, std::tuple{841, 541.0F, 257.0F},
        std::tuple{780, 480.0F, 336.0F}, std::tuple{779, 707.0F, 423.0F},
        std::tuple{1100, 568.0F, 284.0F}, std::tuple{1099, 799.0F, 515.0F}}) {
    // Each row straddles a breakpoint, where one pixel of window width moves the intro width by
    // over a hundred. For example, 840 gives an intro of 396 but 841 gives 257, and 779 gives a
    // wider area (707) than 780 (480).
    resize(window_width, 800);
    render();
    EXPECT_EQ(workspace().conversation_width.get(), area) << window_width;
    EXPECT_EQ(chat().intro.instance()->text.width.get(), text) << window_width;
  }
}

TEST_F(ChatIntroTest, CardFollowsTheWindowSize) {
  resize(779, 800);
  render();
  // At 779 wide the card begins at x 92. From 780 it begins at x 320, so the sample at x 100
  // leaves the card.
  EXPECT_EQ(card(), (ui::ItemRect{92, 97, 667, 174}));
  EXPECT_TRUE(near(pixel(frame(), 100, 157), 0x493264));
  resize(780, 800);
  render();
  EXPECT_EQ(card(), (ui::ItemRect{320, 97, 440, 174}));
  EXPECT_FALSE(near(pixel(frame(), 100, 157), 0x493264)) << "the channel column's";
  resize(620, 640);
  render();
  EXPECT_EQ(card(), (ui::ItemRect{92, 97, 508, 174}));
  // One message shortens the card to 107. The list then starts at 252 and fills the window down to
  // 352 pixels from its bottom, which gives 288 here and 448 in an 800-high window.
  open("c1", numbered(1));
  EXPECT_EQ(card(), (ui::ItemRect{92, 97, 508, 107}));
  EXPECT_EQ(window_rect(list(), 0), (ui::ItemRect{92, 252, 508, 288}));
}

TEST_F(ChatIntroTest, FirstMessageSwapsTheIntroForMarkerAndList) {
  window_->channel().channel_id.set("c1");
  render();
  EXPECT_EQ(std::tuple(instances(kIntroDynamic), instances(kMarkerDynamic),
                       instances(kEmptyStateDynamic), instances(kListDynamic)),
            std::tuple(1U, 0U, 1U, 0U));
  window_->channel().messages.set(numbered(1));
  // The first call reports true because the instance counts changed; a second call with the same
  // model has nothing to rebuild and reports false.
  EXPECT_TRUE(workspace().update_dynamic_nodes());
  EXPECT_FALSE(workspace().update_dynamic_nodes()) << "the same count changes nothing";
  EXPECT_EQ(std::tuple(instances(kIntroDynamic), instances(kMarkerDynamic),
                       instances(kEmptyStateDynamic), instances(kListDynamic)),
            std::tuple(0U, 1U, 0U, 1U));
  render();
  EXPECT_EQ(card(), (ui::ItemRect{320, 97, 708, 107}));
  const std::shared_ptr<ChatStartMarker> marker = chat().start_marker.instance();
  // The marker spans the card's full width at y 218, below the 107-high card. Both end pixels, at
  // x 321 and 1026, are sampled in the next lines.
  EXPECT_EQ(window_rect(marker, 0), (ui::ItemRect{320, 218, 708, 20}));
  const QImage image = frame();
  EXPECT_TRUE(near(pixel(image, 321, 218), 0x302B3E));
  EXPECT_TRUE(near(pixel(image, 1026, 218), 0x302B3E));
  EXPECT_EQ(window_rect(list(), 0), (ui::ItemRect{320, 252, 708, 448}));

  // A model that goes away counts as an empty one.
  window_->channel().messages.set(nullptr);
  // With the model cleared, the intro returns and the card regains its tall height.
  render();
  EXPECT_EQ(
      std::tuple(instances(kIntroDynamic), instances(kMarkerDynamic), instances(kListDynamic)),
      std::tuple(1U, 0U, 0U));
  EXPECT_EQ(card().height, 174);
}

TEST_F(ChatIntroTest, AccessibleAnswers) {
  open("c1", numbered(1));
  const std::shared_ptr<ChatStartMarker> marker = chat().start_marker.instance();
  EXPECT_EQ(marker->item_role(ui::node_of<&ChatStartMarker::label>()), ui::ItemRole::Text);
  EXPECT_EQ(marker->item_a11y_text(ui::node_of<&ChatStartMarker::label>(), ui::A11yTextKind::Label),
            "НАЧАЛО РАЗГОВОРА");
  // Nodes 1 and 3 of the marker carry neither a role nor a label, so only the label node is
  // exposed.
  for (const std::uint32_t rule : {1U, 3U}) {
    EXPECT_EQ(marker->item_role(rule), ui::ItemRole::None);
    EXPECT_EQ(marker->item_a11y_text(rule, ui::A11yTextKind::Label), std::nullopt);
  }
  EXPECT_EQ(
      workspace().item_a11y_text(chat_node<&ConversationArea::kicker>(), ui::A11yTextKind::Label),
      "МЕНЬШЕ ШУМА. БОЛЬШЕ СВОИХ.");
  EXPECT_EQ(workspace().item_a11y_text(chat_node<&ConversationArea::hero_title>(),
                                       ui::A11yTextKind::Label),
            chat().hero_title.text.get());
}

TEST_F(ChatIntroTest, WalkOfADynamicNodeSaysWhetherTheVisitorStopped) {
  open("c1", numbered(1));
  // Walks one dynamic node's instances in ascending order with a visitor that either stops at once
  // or always continues, and returns the walk's result.
  const auto walk = [this](std::uint32_t dynamic_index, bool stop) {
    return workspace().visit_dynamic_children(dynamic_index, ui::TraversalOrder::Ascending,
                                              [stop](ui::Component&, std::uint32_t, ui::ItemPtr) {
                                                return stop ? ui::VisitResult::stop(0)
                                                            : ui::VisitResult::continue_walk();
                                              });
  };
  EXPECT_TRUE(walk(kMarkerDynamic, false).is_continue());
  // With a message present the intro has no instance, so the visitor never runs and the walk ends
  // as a continue.
  EXPECT_TRUE(walk(kIntroDynamic, true).is_continue()) << "no instance to stop in";
  EXPECT_EQ(walk(kMarkerDynamic, true), ui::VisitResult::stop(0));
}

TEST_F(ChatIntroTest, ListRejectsItsDynamicNodeAndUnknownParts) {
  open("c1", numbered(1));
  const std::shared_ptr<MessageList> l = list();
  // Node 5 of the list is a dynamic node, which item_at refuses; the list has no dynamic index 1,
  // so instance_range fails on it.
  EXPECT_FATAL((void)l->item_at(5), "get_item_ref called on dynamic tree");
  EXPECT_FATAL((void)l->instance_range(1), "invalid dyn_index 1");
}

}  // namespace
}  // namespace qm::client
