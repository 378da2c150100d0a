#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "client/ui/testing/heap_growth.h"
#include "client/ui/testing/main_window_fixture.h"
#include "client/ui/workspace/workspace_screen.h"
#include "ui/model/teardown_trace.h"

namespace qm::client {
namespace {

std::vector<ChannelEntry> numbered_channels(int count) {
  std::vector<ChannelEntry> rows;
  for (int i = 1; i <= count; ++i) {
    rows.push_back(ChannelEntry{"c" + std::to_string(i), "канал " + std::to_string(i), false});
  }
  return rows;
}

// What the channel column releases, and when: its rows, its sections, the overlay's own copy.
class SidebarLifetimeTest : public testing::MainWindowFixture {
 protected:
  void SetUp() override {
    window_->connection().online.set(true);
    window_->channel().channels.set(make_row_model(numbered_channels(3)));
    render();
  }
  // The trace dies before the window, which may still tear down after the test.
  ~SidebarLifetimeTest() override { context_->teardown_trace = nullptr; }

  SidebarContent& inline_column() { return window_->workspace()->channel_column; }
  // Borrowed: the workspace owns the overlay.
  Sidebar* open_overlay() {
    resize(620, 800);
    window_->channel().sidebar_open.set(true);
    render();
    return window_->workspace()->sidebar.instance().get();
  }
  // Names the column's live rows "<prefix> <channel id>" in the trace.
  void name_rows(SidebarContent& column, const std::string& prefix) {
    const ui::InstanceRange live = column.rows.instance_range();
    for (std::size_t r = live.first; r < live.end; ++r) {
      const std::shared_ptr<ChannelRow> row = column.rows.row_instance(r);
      trace_.name(*row, prefix + " " + row->data.get().id);
    }
  }
  // The components released, each as its depth and name, in release order.
  [[nodiscard]] std::vector<std::string> released() const {
    std::vector<std::string> names;
    for (const ui::TeardownTrace::Entry& entry : trace_.entries()) {
      if (entry.step == ui::TeardownTrace::Step::Unregister) {
        names.push_back(std::to_string(entry.depth) + " " + entry.name);
      }
    }
    return names;
  }

  ui::TeardownTrace trace_;
};

TEST_F(SidebarLifetimeTest, ANewModelReleasesEveryRowFirstToLast) {
  name_rows(inline_column(), "row");
  context_->teardown_trace = &trace_;
  // Equal rows, but a new model, as every snapshot brings.
  window_->channel().channels.set(make_row_model(numbered_channels(3)));
  render();
  // Each row whole, its hash and name with it, before the next.
  std::vector<std::string> expected;
  for (const char* id : {"c1", "c2", "c3"}) {
    expected.insert(expected.end(),
                    {std::string("0 row ") + id, "1 ChannelRowHashIcon", "1 ChannelRowNote"});
  }
  EXPECT_EQ(released(), expected);
  EXPECT_NE(inline_column().rows.row_instance(2), nullptr) << "built again for the new model";
}

TEST_F(SidebarLifetimeTest, ClosingTheOverlayReleasesItsColumnInsideItsTeardown) {
  window_->channel().channel_id.set("c2");
  Sidebar* overlay = open_overlay();
  ASSERT_NE(overlay, nullptr);
  name_rows(overlay->content, "row");
  // The voice card's slot: whichever part fills it, it goes in its place.
  trace_.name(*overlay->content.join_panel.instance(), "voice card slot");
  context_->teardown_trace = &trace_;
  const std::weak_ptr<Sidebar> closed = window_->workspace()->sidebar.instance();
  window_->channel().sidebar_open.set(false);
  render();
  EXPECT_TRUE(closed.expired());

  std::vector<std::string> sections;
  for (const ui::TeardownTrace::Entry& entry : trace_.entries()) {
    if (entry.depth == 1 && entry.step == ui::TeardownTrace::Step::Unregister) {
      sections.push_back(entry.name);
    }
  }
  // The column's dynamic nodes in their order; no welcome card while a channel is open.
  const std::vector<std::string> expected = {"SidebarCreateChannelIcon",
                                             "row c1",
                                             "row c2",
                                             "row c3",
                                             "SidebarJoinLinkIcon",
                                             "SidebarJoinLinkLabel",
                                             "SidebarVoiceRoster",
                                             "voice card slot",
                                             "SidebarSettingsIcon"};
  EXPECT_EQ(sections, expected);
  const std::vector<std::string> lines = trace_.lines();
  ASSERT_GE(lines.size(), 4U);
  EXPECT_EQ(lines.front(), "Sidebar unregister");
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{"Sidebar self", "Sidebar parent", "Sidebar shared"}))
      << "its own links after everything it held";
}

TEST_F(SidebarLifetimeTest, AWorkspaceReleasesItsInlineColumnBeforeTheOverlay) {
  Sidebar* overlay = open_overlay();
  ASSERT_NE(overlay, nullptr);
  name_rows(inline_column(), "inline");
  name_rows(overlay->content, "overlay");
  context_->teardown_trace = &trace_;
  const std::weak_ptr<Sidebar> gone = window_->workspace()->sidebar.instance();
  window_.reset();
  EXPECT_TRUE(gone.expired());

  std::vector<std::string> columns;
  for (const std::string& name : released()) {
    if (name.find("inline") != std::string::npos || name.find("overlay") != std::string::npos ||
        name == "2 Sidebar") {
      columns.push_back(name);
    }
  }
  const std::vector<std::string> expected = {"2 inline c1", "2 inline c2",  "2 inline c3",
                                             "2 Sidebar",   "3 overlay c1", "3 overlay c2",
                                             "3 overlay c3"};
  EXPECT_EQ(columns, expected);
}

TEST_F(SidebarLifetimeTest, AThousandOverlayCyclesLeaveTheHeapFlat) {
  resize(620, 640);
  render();
  const std::ptrdiff_t grown = testing::heap_growth(100, 1000, [&] {
    window_->channel().sidebar_open.set(true);
    render();
    window_->channel().sidebar_open.set(false);
    render();
  });
  // Half of one leaked row per cycle, the smallest part the overlay builds; Qt's caches still
  // move by some kilobytes now and then.
  EXPECT_LT(grown, static_cast<std::ptrdiff_t>(1000 * sizeof(ChannelRow) / 2)) << grown;
}

TEST_F(SidebarLifetimeTest, ThreeHundredSnapshotsOfFiftyChannelsLeaveTheHeapFlat) {
  const std::vector<ChannelEntry> rows = numbered_channels(50);
  const std::ptrdiff_t grown = testing::heap_growth(50, 300, [&] {
    window_->channel().channels.set(make_row_model(rows));
    render();
  });
  // A third of one leaked row per snapshot.
  EXPECT_LT(grown, static_cast<std::ptrdiff_t>(300 * sizeof(ChannelRow) / 3)) << grown;
}

}  // namespace
}  // namespace qm::client
