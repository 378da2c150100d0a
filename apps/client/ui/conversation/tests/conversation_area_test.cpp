/*
 * Checks the conversation area's hero card in an online workspace with channel general selected.
 * It covers the tall layout while the channel has no messages, the shorter layout once a message
 * arrives, and the text width left beside the illustration. It also covers the illustration's
 * eased lift under the pointer. chat() renders before handing out the area, so each read sees
 * current layout. Items are addressed both by workspace node index and by chat_node paths.
 */
#include "client/ui/conversation/conversation_area.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "client/ui/testing/main_window_fixture.h"
#include "client/ui/workspace/workspace_screen.h"
#include "ui/input/input_dispatcher.h"
#include "ui/model/item_walk.h"
#include "ui/model/list_model.h"

namespace qm::client {
namespace {

// The node of a member of the workspace's conversation area.
template <auto... Path>
std::uint32_t chat_node() {
  // Puts the workspace's chat member in front of the path and returns the resulting workspace node
  // index.
  return ui::node_of<&WorkspaceScreen::chat, Path...>();
}

class HeroCardTest : public testing::MainWindowFixture {
 protected:
  HeroCardTest() {
    window_->connection().online.set(true);
    window_->channel().channel_id.set("c1");
    window_->channel().channel_name.set("general");
  }

  // Renders first so that the properties read from the returned area are current.
  ConversationArea& chat() {
    render();
    return window_->workspace()->chat;
  }
};

TEST_F(HeroCardTest, TallCardWhileTheChannelIsEmpty) {
  ConversationArea& c = chat();
  WorkspaceScreen& w = *window_->workspace();
  EXPECT_EQ(w.item_rect(137), (ui::ItemRect{20, 20, 708, 174}));
  EXPECT_EQ(ui::item_window_position(window_->workspace(), 137),
            (std::pair<float, float>{320, 97}));
  EXPECT_TRUE(near(pixel(frame(), 328, 157), 0x493264));
  // Both text lines take the area's computed hero text width, so the check follows whatever width
  // the window gives.
  EXPECT_EQ(w.item_rect(144), (ui::ItemRect{24, 25, c.hero_text_width.get(), 14}));
  EXPECT_EQ(w.item_rect(145), (ui::ItemRect{24, 47, c.hero_text_width.get(), 40}));
  EXPECT_EQ(c.hero_title.font_size.get(), 30);
  EXPECT_EQ(w.item_rect(143), (ui::ItemRect{438, -5, 290, 174}));
  // At rest, without the pointer over it, the illustration stays partly transparent at 0.85.
  EXPECT_FLOAT_EQ(c.art_fade.opacity.get(), 0.85F);
  EXPECT_EQ(w.item_a11y_text(chat_node<&ConversationArea::hero_title>(), ui::A11yTextKind::Label),
            "Вы на одной волне.");
  EXPECT_EQ(w.item_a11y_text(chat_node<&ConversationArea::kicker>(), ui::A11yTextKind::Label),
            "МЕНЬШЕ ШУМА. БОЛЬШЕ СВОИХ.");
  EXPECT_EQ(w.item_role(chat_node<&ConversationArea::art>()), ui::ItemRole::Image);

  // An empty channel name switches the title to a different wording.
  window_->channel().channel_name.set("");
  render();
  EXPECT_EQ(w.item_a11y_text(chat_node<&ConversationArea::hero_title>(), ui::A11yTextKind::Label),
            "Собери своих.");
}

TEST_F(HeroCardTest, ShortCardOnceMessagesArrive) {
  ConversationArea& c = chat();
  // A single default entry is enough to switch the card to its short layout.
  window_->channel().messages.set(
      std::make_shared<ui::VectorModel<MessageEntry>>(std::vector<MessageEntry>{MessageEntry{}}));
  render();
  WorkspaceScreen& w = *window_->workspace();
  EXPECT_EQ(w.item_rect(137).height, 107);
  EXPECT_EQ(w.item_rect(144).y, 17);
  EXPECT_EQ(w.item_rect(145).y, 39);
  EXPECT_EQ(w.item_rect(145).height, 32);
  // The short layout also drops the title from 30 to 22 points.
  EXPECT_EQ(c.hero_title.font_size.get(), 22);
}

TEST_F(HeroCardTest, TextWidthKeepsRoomForTheIllustration) {
  // Each pair gives the expected text width at a window width; 200 more window pixels give 60 more
  // text width here.
  for (const auto& [window_width, text_width] : {std::pair{800, 356.0F}, std::pair{1000, 416.0F}}) {
    resize(window_width, 800);
    EXPECT_EQ(chat().hero_text_width.get(), text_width) << window_width;
  }
}

TEST_F(HeroCardTest, IllustrationLiftsUnderThePointerWithTheEaseOut) {
  window_->settings().reduce_motion.set(false);
  ConversationArea& c = chat();
  // The pointer at 700,150 lies over the illustration, which starts a 220 ms move from 438,-5 to
  // 444,-11.
  input().pointer_moved(700, 150);
  render();
  advance(std::chrono::milliseconds(110));
  // Halfway through the time the lift has covered 4.1 of its 6 px in each direction, ahead of a
  // linear 3, which is the ease-out.
  EXPECT_NEAR(c.art_fade.x.get(), 442.1F, 0.05F);
  EXPECT_NEAR(c.art_fade.y.get(), -9.1F, 0.05F);
  advance(std::chrono::milliseconds(110));
  EXPECT_FLOAT_EQ(c.art_fade.x.get(), 444);
  EXPECT_FLOAT_EQ(c.art_fade.y.get(), -11);
  EXPECT_FLOAT_EQ(c.art_fade.opacity.get(), 1);

  window_->settings().reduce_motion.set(true);
  render();
  // Moving the pointer away with reduced motion snaps the illustration back to its resting
  // position on the next render.
  input().pointer_moved(700, 600);
  render();
  EXPECT_FLOAT_EQ(c.art_fade.x.get(), 438) << "at once with motion off";
  EXPECT_FLOAT_EQ(c.art_fade.y.get(), -5);
}

}  // namespace
}  // namespace qm::client
