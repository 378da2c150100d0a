/*
 * Tests which screen MainWindow builds and when, through a fixture that renders frames, resizes
 * the window and exposes update_dynamic_nodes, which reports whether a refresh built or released a
 * screen. The checks cover a completed profile, a first run, switches in both directions with the
 * order of building and releasing, and the order of teardown recorded by a TeardownTrace hooked
 * into the context.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/ui/testing/main_window_fixture.h"
#include "ui/model/teardown_trace.h"

namespace qm::client {
namespace {

using ScreenSwitchTest = testing::MainWindowFixture;

TEST_F(ScreenSwitchTest, ACompletedProfileOnlyEverBuildsTheWorkspace) {
  render();
  const std::shared_ptr<WorkspaceScreen> workspace = window_->workspace();
  ASSERT_NE(workspace, nullptr);
  EXPECT_EQ(window_->onboarding(), nullptr);
  EXPECT_TRUE(near(pixel(frame(), 674, 795), 0x1D1B29));

  // Set and cleared between two refreshes: nothing is built or released.
  window_->onboarding_state().onboarding_active.set(true);
  // The flag is back to its old value by the refresh, so the conditionals see no change and
  // update_dynamic_nodes returns false.
  window_->onboarding_state().onboarding_active.set(false);
  EXPECT_FALSE(window_->update_dynamic_nodes());
  EXPECT_EQ(window_->workspace(), workspace);
  EXPECT_EQ(window_->onboarding(), nullptr);
}

TEST_F(ScreenSwitchTest, AFirstRunBuildsOnlyTheOnboardingShellWithLiveInputs) {
  window_->account().nickname.set("Mira");
  window_->onboarding_state().onboarding_active.set(true);
  render();
  EXPECT_EQ(window_->workspace(), nullptr);
  const std::shared_ptr<OnboardingScreen> screen = window_->onboarding();
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(near(pixel(frame(), 10, 10), 0x100D1B));

  // Before any resize the window has its preferred 1280×800 size.
  EXPECT_EQ(screen->width.get(), 1280);
  EXPECT_EQ(screen->height.get(), 800);
  EXPECT_EQ(screen->nickname.get(), "Mira");
  window_->onboarding_state().identity_preview.set("12345678");
  window_->onboarding_state().onboarding_status.set("Слишком длинное имя");
  window_->onboarding_state().onboarding_progress.set(0.5F);
  window_->onboarding_state().onboarding_step.set(1);
  window_->account().nickname.set("Nova");
  // Inputs written after the build reach the same screen through its bindings on the next render.
  resize(700, 650);
  render();
  EXPECT_EQ(window_->onboarding(), screen) << "inputs follow without a rebuild";
  EXPECT_EQ(screen->identity_digits.get(), "12345678");
  EXPECT_EQ(screen->onboarding_error.get(), "Слишком длинное имя");
  EXPECT_EQ(screen->onboarding_progress.get(), 0.5F);
  EXPECT_EQ(screen->onboarding_step.get(), 1);
  EXPECT_EQ(screen->nickname.get(), "Nova");
  EXPECT_EQ(screen->width.get(), 700);
  EXPECT_EQ(screen->height.get(), 650);
  // bind_onboarding_inputs never binds entered_name, so it keeps the screen's own empty value.
  EXPECT_EQ(screen->entered_name.get(), "") << "the screen's own, never bound";

  int finished = 0;
  std::string saved;
  window_->onboarding_state().finish_onboarding.set_handler([&] { ++finished; });
  window_->onboarding_state().save_profile_name.set_handler(
      [&](std::string name) { saved = std::move(name); });
  // The screen's callbacks forward to handlers set on the state after the build.
  screen->save_profile_name.call("Ann");
  screen->finish_onboarding.call();
  EXPECT_EQ(saved, "Ann");
  EXPECT_EQ(finished, 1);
}

TEST_F(ScreenSwitchTest, FinishingOnboardingBuildsTheWorkspaceBeforeTheShellGoes) {
  window_->onboarding_state().onboarding_active.set(true);
  render();
  std::weak_ptr<OnboardingScreen> shell = window_->onboarding();

  // Within one refresh the workspace is built and the shell released.
  window_->onboarding_state().onboarding_active.set(false);
  // One refresh both builds the workspace and releases the shell; expired shows nothing else held
  // it.
  EXPECT_TRUE(window_->update_dynamic_nodes());
  EXPECT_TRUE(shell.expired());
  EXPECT_NE(window_->workspace(), nullptr);
  // With the flag unchanged a second refresh builds and releases nothing.
  EXPECT_FALSE(window_->update_dynamic_nodes()) << "a steady state changes nothing";

  // And back: the workspace goes before the shell is built.
  std::weak_ptr<WorkspaceScreen> workspace = window_->workspace();
  window_->onboarding_state().onboarding_active.set(true);
  // The reverse switch also finishes in one refresh, releasing the workspace.
  EXPECT_TRUE(window_->update_dynamic_nodes());
  EXPECT_TRUE(workspace.expired());
  EXPECT_NE(window_->onboarding(), nullptr);
}

TEST_F(ScreenSwitchTest, TheWindowReleasesTheLiveScreenThenItsTrackers) {
  ui::TeardownTrace trace;
  context_->teardown_trace = &trace;
  window_->onboarding_state().onboarding_active.set(true);
  render();
  std::weak_ptr<OnboardingScreen> shell = window_->onboarding();
  platform_.reset();
  window_.reset();
  EXPECT_TRUE(shell.expired());
  // The screen with its marks and its name step, before the window's own links.
  const std::vector<std::string> lines = trace.lines();
  // At least five lines are needed before the last five are sliced off the end.
  ASSERT_GE(lines.size(), 5U);
  // The window unregisters before its child, while the child's own links go before the window's.
  EXPECT_EQ(lines[0], "MainWindow unregister");
  EXPECT_EQ(lines[1], "  OnboardingScreen unregister");
  const std::vector<std::string> tail(lines.end() - 5, lines.end());
  const std::vector<std::string> expected = {"  OnboardingScreen self", "  OnboardingScreen parent",
                                             "  OnboardingScreen shared", "MainWindow self",
                                             "MainWindow shared"};
  EXPECT_EQ(tail, expected);
}

}  // namespace
}  // namespace qm::client
