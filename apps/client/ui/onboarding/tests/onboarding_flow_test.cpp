// The onboarding screen driven through the window's input with the real core behind it: the
// profile on disk, the sequence's timer and the core's texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/src/profile/onboarding.h"
#include "client/src/profile/profile.h"
#include "client/ui/testing/main_window_fixture.h"
#include "manual_timers.h"
#include "platform/testing/temp_folder.h"
#include "ui/input/input_dispatcher.h"
#include "ui/model/teardown_trace.h"
#include "ui/property/node.h"

namespace qm::client {
namespace {

using namespace std::chrono_literals;

constexpr char kInvalidName[] = "Введи имя: от 1 до 32 символов, без переносов строк.";

// A base of its own, so the timers outlive the window, whose handlers keep the core's timer.
struct WithManualTimers {
  testing::ManualTimers timers_;
};

class OnboardingFlowTest : protected WithManualTimers, public testing::MainWindowFixture {
 protected:
  OnboardingFlowTest() {
    window_->settings().reduce_motion.set(false);
    profile_->profile = default_profile();
    profile_->path = folder_ / "profile.json";
    window_->onboarding_state().onboarding_active.set(true);
    onboarding_->install(*window_);
    render();
  }

  std::shared_ptr<OnboardingScreen> screen() {
    render();
    return window_->onboarding();
  }

  std::shared_ptr<ProfileNameStep> name_step() {
    const std::shared_ptr<OnboardingScreen> s = screen();
    return s ? s->name_step.instance() : nullptr;
  }

  void press(std::string text) {
    input().key_pressed(ui::KeyEvent{std::move(text), {}});
    render();
  }

  // One key per character.
  void type(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) press(key);
  }

  void click(float x, float y) {
    input().pointer_pressed(x, y, ui::PointerButton::Left);
    input().pointer_released(x, y, ui::PointerButton::Left);
    render();
  }

  // The create button's middle at 1280 x 800: panel at (396, 138), body at 218, button at
  // 169 in the body and 48 high.
  void click_create() { click(640, 138 + 218 + 169 + 24); }

  [[nodiscard]] bool field_has_focus() {
    const std::shared_ptr<ProfileNameStep> step = name_step();
    return step && input().focused_text_input() == &step->form.entry.field.input;
  }

  [[nodiscard]] std::string hint() { return name_step()->hint.text.get(); }

  void make_saves_fail() { std::filesystem::create_directory(folder_ / "profile.json.pending"); }

  platform::testing::TempFolder folder_;
  std::shared_ptr<SharedProfile> profile_ = std::make_shared<SharedProfile>();
  runtime::Oneshot<std::string> signal_ = runtime::make_oneshot<std::string>();
  StartSignalSlot slot_ = std::make_shared<std::optional<runtime::OneshotSender<std::string>>>(
      std::move(signal_.sender));
  std::shared_ptr<Onboarding> onboarding_ =
      std::make_shared<Onboarding>(profile_, slot_, timers_.factory()(TimerKind::repeating));
};

TEST_F(OnboardingFlowTest, ATrimmedNameThenThirtyTwoTicksCompleteOnboarding) {
  ASSERT_NE(screen(), nullptr);
  EXPECT_EQ(window_->workspace(), nullptr);
  ASSERT_TRUE(field_has_focus());

  type({" ", " ", "L", "u", "n", "a", "r", "F", "o", "x", " ", " "});
  press(std::string(ui::key::kReturn));
  EXPECT_EQ(load_profile(profile_->path)->nickname, "LunarFox");
  EXPECT_EQ(load_profile(profile_->path)->onboarding_completed, false);
  const std::weak_ptr<OnboardingScreen> shown = screen();
  ASSERT_NE(shown.lock()->sequence.instance(), nullptr);
  EXPECT_EQ(shown.lock()->name_step.instance(), nullptr);
  EXPECT_EQ(shown.lock()->subtitle.text.get(), "Немного цифровой магии — и ты дома, LunarFox.");

  timers_.advance(90ms * 31);
  render();
  EXPECT_TRUE(window_->onboarding_state().onboarding_active.get());
  EXPECT_EQ(shown.lock()->sequence.instance()->stage.text.get().substr(0, 2), "03");
  timers_.advance(90ms);
  EXPECT_FALSE(window_->onboarding_state().onboarding_active.get());
  render();
  EXPECT_TRUE(shown.expired());
  EXPECT_NE(window_->workspace(), nullptr);
  EXPECT_EQ(load_profile(profile_->path)->onboarding_completed, true);
}

TEST_F(OnboardingFlowTest, RefusedNamesShowTheCoreTextInTheHint) {
  // Empty, by Return in the field and by a click on the button, which focuses it first.
  press(std::string(ui::key::kReturn));
  EXPECT_EQ(hint(), kInvalidName);
  window_->onboarding_state().onboarding_status.set({});
  click_create();
  EXPECT_TRUE(name_step()->button.focus.has_focus.get());
  EXPECT_EQ(hint(), kInvalidName);

  // 33 characters (Cyrillic: 66 bytes); 32 pass.
  name_step()->form.entry.field.focus(*name_step());
  window_->onboarding_state().onboarding_status.set({});
  const std::vector<std::string> keys(33, "ж");
  type(keys);
  press(std::string(ui::key::kReturn));
  EXPECT_EQ(hint(), kInvalidName);
  EXPECT_EQ(*name_step()->hint.color.get().color(), ui::Color::from_rgb(0xFF8A99));
  EXPECT_EQ(window_->onboarding_state().onboarding_step.get(), 0);
  EXPECT_FALSE(std::filesystem::exists(profile_->path));

  press(std::string(ui::key::kBackspace));
  EXPECT_EQ(hint(), kInvalidName) << "an edit keeps the error";
  press(std::string(ui::key::kReturn));
  EXPECT_EQ(window_->onboarding_state().onboarding_step.get(), 1);
  EXPECT_EQ(load_profile(profile_->path)->nickname.size(), 64U);
}

TEST_F(OnboardingFlowTest, AFailedSaveStaysOnTheNameStep) {
  make_saves_fail();
  type({"M", "i", "r", "a"});
  press(std::string(ui::key::kReturn));
  EXPECT_TRUE(hint().starts_with("Не удалось сохранить имя: ")) << hint();
  EXPECT_GT(hint().size(), std::string("Не удалось сохранить имя: ").size());
  EXPECT_EQ(window_->onboarding_state().onboarding_step.get(), 0);
  EXPECT_TRUE(field_has_focus());
}

TEST_F(OnboardingFlowTest, AFailedFinishReturnsToANameStepWithTheNameAndTheFocus) {
  type({"M", "i", "r", "a"});
  press(std::string(ui::key::kReturn));
  ASSERT_EQ(window_->onboarding_state().onboarding_step.get(), 1);
  make_saves_fail();
  timers_.advance(90ms * 32);
  render();
  EXPECT_TRUE(window_->onboarding_state().onboarding_active.get());
  EXPECT_EQ(window_->onboarding_state().onboarding_step.get(), 0);
  EXPECT_TRUE(hint().starts_with("Не удалось сохранить профиль: ")) << hint();
  EXPECT_TRUE(field_has_focus());
  EXPECT_EQ(name_step()->form.entry.field.input.text.get(), "Mira");

  // Once saves work again, the same name goes on without retyping.
  std::filesystem::remove(folder_ / "profile.json.pending");
  press(std::string(ui::key::kReturn));
  EXPECT_EQ(window_->onboarding_state().onboarding_step.get(), 1);
}

TEST_F(OnboardingFlowTest, ATickReevaluatesOnlyWhatShowsTheProgressAndTheDigits) {
  type({"M", "i", "r", "a"});
  press(std::string(ui::key::kReturn));
  timers_.advance(90ms);
  render();
  auto spent_on = [this](auto change) {
    const std::uint64_t before = ui::evaluation_count();
    change();
    render();
    return ui::evaluation_count() - before;
  };
  const std::uint64_t idle_frame = spent_on([] {});

  // Ticks 2 to 6 stay in the first stage. Each one re-evaluates nine bindings: the window's
  // two values as the screen and the sequence take them in, the fill's width, its place and
  // its width as drawn, the digits' text and the stage line (which keeps its value and stops
  // there); then the frame's layout pass and what draws the fill and the digits. The card,
  // the panel and the background under them are painted again without re-evaluating.
  for (int tick = 2; tick <= 6; ++tick) {
    EXPECT_EQ(spent_on([this] { timers_.advance(90ms); }), 12U) << tick;
  }

  // The same values again cost no more than a frame with no change at all.
  EXPECT_EQ(spent_on([this] {
              window_->onboarding_state().onboarding_progress.set(
                  window_->onboarding_state().onboarding_progress.get());
              window_->onboarding_state().identity_preview.set(
                  window_->onboarding_state().identity_preview.get());
            }),
            idle_frame);
  EXPECT_LE(idle_frame, 1U);
}

TEST_F(OnboardingFlowTest, WithReducedMotionTheSaveEndsOnboardingAndNoSequenceIsBuilt) {
  window_->settings().reduce_motion.set(true);
  type({"M", "i", "r", "a"});
  ui::TeardownTrace trace;
  context_->teardown_trace = &trace;
  const std::weak_ptr<OnboardingScreen> shown = screen();
  input().key_pressed(ui::KeyEvent{std::string(ui::key::kReturn), {}});
  EXPECT_FALSE(window_->onboarding_state().onboarding_active.get()) << "within the save's call";
  EXPECT_EQ(load_profile(profile_->path)->onboarding_completed, true);
  render();
  context_->teardown_trace = nullptr;
  EXPECT_TRUE(shown.expired());
  const std::vector<std::string> lines = trace.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  ProfileNameStep unregister"), lines.end());
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("IntroSequence"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace qm::client
