/*
 * Tests the notice banner inside a full main window. `show` sets the dialog status, renders, and
 * returns the workspace's banner instance. The tests check the banner's placement and pixels,
 * wrapping and clipping of long text, accessibility roles and actions, every way of closing it,
 * inertness under an open dialog, the order of teardown, and that repeated show and close cycles
 * leave the heap flat.
 */
#include "client/ui/workspace/notice_banner.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/ui/testing/heap_growth.h"
#include "client/ui/testing/main_window_fixture.h"
#include "client/ui/workspace/workspace_screen.h"
#include "ui/input/input_dispatcher.h"
#include "ui/model/item_walk.h"
#include "ui/model/teardown_trace.h"

namespace qm::client {
namespace {

// The close button's face and the notice's text.
std::uint32_t close_face() { return ui::accessible_node_of<&NoticeBanner::close_button>(); }
// These are the node ids of the close button's accessible face and of the text, as used by the
// banner's item queries.
std::uint32_t notice_text() { return ui::node_of<&NoticeBanner::text>(); }

constexpr const char* kStatus = "Подожди завершения предыдущего действия";

class NoticeBannerTest : public testing::MainWindowFixture {
 protected:
  // Rendering creates or drops the banner conditional from the status, so it must come before
  // reading the instance.
  std::shared_ptr<NoticeBanner> show(const std::string& status) {
    window_->dialogs().dialog_status.set(status);
    render();
    return window_->workspace()->banner.instance();
  }
};

TEST_F(NoticeBannerTest, SitsUnderTheHeaderAndPushesTheChatDown) {
  const auto banner = show(kStatus);
  ASSERT_TRUE(banner);
  const QImage image = frame();
  EXPECT_TRUE(near(pixel(image, 310, 100), 0x302638));
  // Node 2 is the close button at (710, 8) inside the banner. A window position of (1010, 85)
  // therefore puts the banner at x 300 and y 77, right under the header.
  const auto at = ui::item_window_position(banner, 2);
  ASSERT_TRUE(at);
  EXPECT_EQ(*at, (std::pair<float, float>{1010, 85}));
  EXPECT_EQ(banner->item_rect(2), (ui::ItemRect{710, 8, 28, 30}));
  EXPECT_EQ(banner->close_button.content.instance()->cell.x.get(), 4) << "the icon is centred";
  // Workspace item 120 starting at 124 = 77 + 47 shows the chat moved below the banner.
  EXPECT_EQ(window_->workspace()->item_rect(120).y, 124);
  // The point (1024, 87) lies inside the close button, which spans x 1010–1038 and y 85–115, so
  // hovering and then pressing change its fill.
  input().pointer_moved(1024, 87);
  EXPECT_TRUE(near(pixel(frame(), 1024, 87), 0x2F293E));
  input().pointer_pressed(1024, 87, ui::PointerButton::Left);
  EXPECT_TRUE(near(pixel(frame(), 1024, 87), 0x332C45));
}

TEST_F(NoticeBannerTest, ALongTextWrapsInsideTheRowAndIsNeverElided) {
  std::string status;
  while (status.size() < 600) status += "слово ";
  const auto banner = show(status);
  ASSERT_TRUE(banner);
  EXPECT_EQ(banner->item_rect(0).height, 47);
  // The text is given 20 of left padding, 8 from the top, and 680 wide: the banner's 748 minus 20,
  // 10, the button's 28 and 10.
  EXPECT_EQ(banner->item_rect(notice_text()), (ui::ItemRect{20, 8, 680, 30}));
  EXPECT_EQ(banner->size_limits(ui::Orientation::Vertical), ui::fixed_limits(47));
  // Nothing sets the overflow, so long text is clipped rather than elided.
  EXPECT_EQ(banner->text.overflow.get(), ui::TextOverflow::Clip);
  EXPECT_EQ(banner->text.wrap.get(), ui::TextWrap::WordWrap);
  EXPECT_EQ(banner->item_a11y_text(notice_text(), ui::A11yTextKind::Label), status);
  EXPECT_EQ(window_->workspace()->item_rect(120).y, 124);

  // A different non-empty status must reuse the same banner rather than build a new one.
  window_->dialogs().dialog_status.set("другой");
  render();
  EXPECT_EQ(window_->workspace()->banner.instance(), banner) << "kept, not rebuilt";
}

TEST_F(NoticeBannerTest, AnswersAccessibility) {
  const auto banner = show(kStatus);
  ASSERT_TRUE(banner);
  EXPECT_EQ(banner->item_role(notice_text()), ui::ItemRole::Text);
  EXPECT_EQ(banner->item_role(close_face()), ui::ItemRole::Button);
  EXPECT_EQ(banner->item_role(ui::node_of<&NoticeBanner::close_button, &ButtonCore::focus>()),
            ui::ItemRole::None);
  EXPECT_EQ(banner->item_a11y_text(close_face(), ui::A11yTextKind::Label), "Закрыть");
  EXPECT_EQ(banner->item_a11y_text(close_face(), ui::A11yTextKind::Enabled), "true");
  EXPECT_EQ(banner->item_actions(close_face()), ui::kButtonActions);
  EXPECT_EQ(banner->item_actions(notice_text()), ui::ActionSet{});
}

TEST_F(NoticeBannerTest, EveryClosePathEmptiesTheStatus) {
  const std::function<void(NoticeBanner&)> paths[] = {
      [this](NoticeBanner&) {
        // A full press and release inside the button, at (1024, 99), is the pointer path.
        input().pointer_pressed(1024, 99, ui::PointerButton::Left);
        input().pointer_released(1024, 99, ui::PointerButton::Left);
      },
      [this](NoticeBanner& b) {
        // With focus on node 5, a letter key is rejected and leaves the status alone, while Enter
        // is accepted.
        ui::request_focus(b, 5);
        render();
        EXPECT_EQ(input().key_pressed(ui::KeyEvent{"a", {}}), ui::EventResult::Reject);
        EXPECT_EQ(window_->dialogs().dialog_status.get(), kStatus);
        EXPECT_EQ(input().key_pressed(ui::KeyEvent{"\n", {}}), ui::EventResult::Accept);
      },
      [this](NoticeBanner& b) {
        ui::request_focus(b, 5);
        render();
        EXPECT_EQ(input().key_pressed(ui::KeyEvent{" ", {}}), ui::EventResult::Accept);
      },
      [](NoticeBanner& b) { b.perform_item_action(close_face(), ui::ActionDefault{}); }};
  for (const auto& path : paths) {
    const auto banner = show(kStatus);
    ASSERT_TRUE(banner);
    path(*banner);
    EXPECT_EQ(window_->dialogs().dialog_status.get(), "");
    render();
    // Emptying the status happens at once; the banner is dropped only on the next render.
    EXPECT_EQ(window_->workspace()->banner.instance(), nullptr);
  }
}

TEST_F(NoticeBannerTest, IsInertWhileADialogIsOpen) {
  const auto banner = show(kStatus);
  ASSERT_TRUE(banner);
  // An open dialog disables the button's touch and focus, so the accessibility action is ignored
  // and the status stays.
  window_->dialogs().active_dialog.set(Dialog::new_channel);
  render();
  EXPECT_EQ(banner->item_a11y_text(close_face(), ui::A11yTextKind::Enabled), "false");
  banner->perform_item_action(close_face(), ui::ActionDefault{});
  EXPECT_FALSE(banner->close_button.touch.enabled.get());
  EXPECT_FALSE(banner->close_button.focus.enabled.get());
  EXPECT_EQ(window_->dialogs().dialog_status.get(), kStatus);
}

TEST_F(NoticeBannerTest, ClosingReleasesTheBannerAndItsIcon) {
  ui::TeardownTrace trace;
  context_->teardown_trace = &trace;
  ASSERT_TRUE(show(kStatus));
  window_->dialogs().dialog_status.set("");
  render();
  // The close icon's whole teardown happens inside the banner's unregister step, before the
  // banner's own later steps.
  const std::vector<std::string> expected = {"NoticeBanner unregister",
                                             "  NoticeBannerCloseIcon unregister",
                                             "  NoticeBannerCloseIcon self",
                                             "  NoticeBannerCloseIcon parent",
                                             "  NoticeBannerCloseIcon shared",
                                             "NoticeBanner self",
                                             "NoticeBanner parent",
                                             "NoticeBanner shared"};
  EXPECT_EQ(trace.lines(), expected);
  context_->teardown_trace = nullptr;
}

TEST_F(NoticeBannerTest, AThousandShowsAndClosesLeaveTheHeapFlat) {
  // Shown, painted, closed with its button and the gap repainted, as the event loop would.
  const auto cycle = [this] {
    ASSERT_TRUE(show(kStatus));
    input().pointer_pressed(1024, 99, ui::PointerButton::Left);
    input().pointer_released(1024, 99, ui::PointerButton::Left);
    render();
    ASSERT_EQ(window_->workspace()->banner.instance(), nullptr);
  };
  // The bound allows 1000 cycles times half a banner's size, so leaking even part of a banner on
  // every cycle would fail.
  const std::ptrdiff_t grown = testing::heap_growth(200, 1000, cycle);
  // Half a leaked banner per cycle; Qt's caches still move by some kilobytes now and then.
  EXPECT_LT(grown, static_cast<std::ptrdiff_t>(1000 * sizeof(NoticeBanner) / 2));
}

}  // namespace
}  // namespace qm::client
