/*
 * Runs whole clients against a dev server and checks the channel column. When the first channel
 * opens, the welcome card gives way to the roster. Rows follow the server's order and show markup
 * as plain text, and a click opens another channel. With an administrator's hundred channels, only
 * the rows in view get instances. create() and log_in() block through run_until, so each following
 * step sees the snapshot the action caused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "client/ui/workspace/workspace_screen.h"
#include "end_to_end_fixture.h"
#include "ui/input/input_dispatcher.h"

namespace qm::client {
namespace {

// Horizontal offset added to the list's own x to turn a point in the list into window coordinates
// for the click.
constexpr float kColumnX = 72;

std::size_t channel_count(MainWindow& window) {
  const RowModel<ChannelEntry>& channels = window.channel().channels.get_untracked();
  // A channel model that is not set yet counts as zero rows.
  return channels ? channels->row_count() : 0;
}

// The channel column of whole clients fed by the reference server.
class SidebarEndToEndTest : public ::testing::Test {
 protected:
  // Creates a channel through the server and waits for the snapshot that lists it.
  static void create(testing::EndToEndClient& client, const std::string& name) {
    MainWindow& window = client.window();
    // The count taken before the call lets the wait require exactly one more row and busy cleared,
    // so it stops at the snapshot that lists the new channel.
    const std::size_t before = channel_count(window);
    window.channel().create_channel.call(name);
    ASSERT_TRUE(testing::run_until(
        client,
        [&] {
          return channel_count(window) == before + 1 && !window.connection().busy.get_untracked();
        },
        [] {}))
        << name;
  }
  static void log_in(testing::EndToEndClient& client) {
    ASSERT_TRUE(testing::run_until(
        client, [&] { return client.window().connection().online.get_untracked(); }, [] {}));
  }

  runtime::Runtime runtime_ = *runtime::Runtime::create();
  runtime::UiDispatcher dispatcher_;
  // One identity shared across each test, so the administrator test can hand its account id to the
  // server before the client exists.
  std::shared_ptr<const identity::Identity> owner_ =
      std::make_shared<const identity::Identity>(identity::Identity::generate());
};

TEST_F(SidebarEndToEndTest, ChannelsOpenInOneSnapshotAndListInTheServersOrder) {
  network::testing::DevServer server;
  testing::EndToEndClient client(runtime_, dispatcher_, server.origin(), "Алиса", owner_);
  MainWindow& window = client.window();
  // The short id is set by hand so that the role line, a member's caption, has a known text to
  // compare.
  window.account().account_id_short.set("qm_0123456789a…");
  log_in(client);
  SidebarContent& column = window.workspace()->channel_column;
  // Before any channel exists, the column shows the welcome card and no roster.
  ASSERT_NE(column.welcome_card.instance(), nullptr);
  EXPECT_EQ(column.roster.instance(), nullptr);
  EXPECT_EQ(column.role_line.text.get(), "qm_0123456789a…") << "a member's caption";

  // The snapshot that lists the first channel opens it: everything changes in its frame.
  create(client, "первый");
  const std::shared_ptr<ChannelRow> first = column.rows.row_instance(0);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->is_current.get());
  EXPECT_EQ(column.welcome_card.instance(), nullptr);
  EXPECT_EQ(column.welcome_note.instance(), nullptr);
  EXPECT_NE(column.roster.instance(), nullptr);
  EXPECT_EQ(window.workspace()->header.title.text.get(), "первый");

  create(client, "второй");
  // A name containing markup, to check that rows show it literally.
  create(client, "<b>x</b>");
  client.render();
  std::vector<std::string> names;
  for (std::size_t r = 0; r < 3; ++r) names.push_back(column.rows.row_instance(r)->title.get());
  EXPECT_EQ(names, (std::vector<std::string>{"первый", "второй", "<b>x</b>"}))
      << "the server's order";
  EXPECT_EQ(column.rows.row_instance(2)->face.label.instance()->text.text.get(), "<b>x</b>")
      << "laid out as plain text";

  // The second row's id must differ from the open channel's id, so that the wait below proves the
  // click took effect.
  const std::string second = column.rows.row_instance(1)->data.get().id;
  ASSERT_NE(window.channel().channel_id.get(), second);
  // Click point inside the second row: 60 right of the list's left edge and one row height plus 20
  // below its top.
  const float x = kColumnX + column.list.root.x.get() + 60;
  const float y = column.list.root.y.get() + ChannelRow::kHeight + 20;
  // A press and a release at the same point make one left click.
  client.platform().input().pointer_pressed(x, y, ui::PointerButton::Left);
  client.platform().input().pointer_released(x, y, ui::PointerButton::Left);
  // Stops at the frame of the first snapshot that opens the channel.
  ASSERT_TRUE(testing::run_until(
      client, [&] { return window.channel().channel_id.get_untracked() == second; }, [] {}));
  EXPECT_TRUE(column.rows.row_instance(1)->is_current.get());
  EXPECT_FALSE(column.rows.row_instance(2)->is_current.get());
  EXPECT_NE(column.roster.instance(), nullptr);
  EXPECT_EQ(window.workspace()->header.title.text.get(), "второй");
}

TEST_F(SidebarEndToEndTest, AnAdministratorWithAHundredChannelsKeepsOnlyTheRowsInView) {
  // The owner's account id goes in the server's third argument, and the client is then expected to
  // report itself as administrator.
  network::testing::DevServer server(std::nullopt, std::nullopt, {owner_->account_id()});
  testing::EndToEndClient client(runtime_, dispatcher_, server.origin(), "Алиса", owner_);
  log_in(client);
  MainWindow& window = client.window();
  SidebarContent& column = window.workspace()->channel_column;
  EXPECT_TRUE(window.channel().is_admin.get());
  EXPECT_EQ(column.role_line.text.get(), "Администратор");
  EXPECT_EQ(column.role_line.color.get(), ui::Brush(ui::Color::from_rgb(0xAC92FF)));

  // As many as the server lets one account hold.
  for (int i = 0; i < 100; ++i) {
    // A hundred channels, as many as the server lets one account hold.
    create(client, "канал " + std::to_string(i));
  }
  client.render();
  // Only rows in view get instances. The live range is non-empty and holds at most the rows that
  // fit the list height, rounded up, plus two. A list 3.5 rows tall, for example, gives ceil(3.5)
  // = 4, so at most 6 instances.
  const ui::InstanceRange live = column.rows.instance_range();
  const auto visible =
      static_cast<std::size_t>(std::ceil(column.list.root.height.get() / ChannelRow::kHeight));
  EXPECT_GT(live.end, live.first);
  EXPECT_LE(live.end - live.first, visible + 2);
  // The content height still spans all 100 rows, even though only a few have instances.
  EXPECT_EQ(column.list.content.viewport_height.get(), 100 * ChannelRow::kHeight);
}

}  // namespace
}  // namespace qm::client
