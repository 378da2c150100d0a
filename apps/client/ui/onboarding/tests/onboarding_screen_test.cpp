/*
 * Tests the onboarding screen inside the main window fixture, with the core replaced by handlers
 * that record saved names and count finishes. The tests drive the window's onboarding state
 * (active flag, step, progress, status, dialog flag) and render, then read the screen and its
 * current step. They check the item trees, roles and accessibility texts, geometry at several
 * window sizes, sequence stages, which properties stay unobserved, pixels of rendered frames,
 * focus and the kept name across step changes, blocking by an open dialog, colour fades, heap
 * growth over repeated step cycles, and the order in which everything is released when onboarding
 * ends.
 */
#include "client/ui/onboarding/onboarding_screen.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "client/ui/testing/heap_growth.h"
#include "client/ui/testing/main_window_fixture.h"
#include "expect_fatal.h"
#include "ui/input/input_dispatcher.h"
#include "ui/model/item_walk.h"
#include "ui/model/teardown_trace.h"

namespace qm::client {
namespace {

using ui::ItemRole;

// The items accessibility acts on in the two steps.
std::uint32_t name_field() {
  // The index of the field's text input in ProfileNameStep's tree, used with item_a11y_text and
  // item_actions.
  return ui::accessible_node_of<&ProfileNameStep::form, &OneFieldDialog::entry,
                                &OneLineField::field>();
}
std::uint32_t create_button() { return ui::accessible_node_of<&ProfileNameStep::button>(); }
std::uint32_t skip_button() { return ui::accessible_node_of<&IntroSequence::skip>(); }

// The handlers stand in for the core: each save appends its name to saved_ and each finish bumps
// finished_; nothing changes the step on its own.
class OnboardingScreenTest : public testing::MainWindowFixture {
 protected:
  OnboardingScreenTest() {
    window_->onboarding_state().save_profile_name.set_handler(
        [this](std::string name) { saved_.push_back(name); });
    window_->onboarding_state().finish_onboarding.set_handler([this] { ++finished_; });
    window_->onboarding_state().onboarding_active.set(true);
  }

  // Renders first, so the window builds or drops the screen according to the state set so far.
  std::shared_ptr<OnboardingScreen> screen() {
    render();
    return window_->onboarding();
  }

  std::shared_ptr<ProfileNameStep> name_step() { return screen()->name_step.instance(); }

  // Setting step 1 swaps the name step for the sequence; screen() renders before the instance is
  // read.
  std::shared_ptr<IntroSequence> sequence() {
    window_->onboarding_state().onboarding_step.set(1);
    return screen()->sequence.instance();
  }

  // Unlike screen(), press does not render; later reads of screen() or name_step() do.
  void press(std::string text) { input().key_pressed(ui::KeyEvent{std::move(text), {}}); }

  [[nodiscard]] bool field_has_focus() {
    const std::shared_ptr<ProfileNameStep> step = name_step();
    return step && input().focused_text_input() == &step->form.entry.field.input;
  }

  std::vector<std::string> saved_;
  int finished_ = 0;
};

// Lists each item's role by its index, in tree order.
std::vector<ItemRole> roles(const ui::Component& component) {
  std::vector<ItemRole> all;
  for (std::uint32_t i = 0; i < component.item_array().size(); ++i) {
    all.push_back(component.item_role(i));
  }
  return all;
}

TEST_F(OnboardingScreenTest, TreesHaveTheirNodesRolesAndDynamicNodes) {
  const std::shared_ptr<OnboardingScreen> s = screen();
  ASSERT_NE(s, nullptr);
  // 20 items, in the header's tree order from root to note.
  EXPECT_EQ(s->item_array().size(), 20U);
  const std::shared_ptr<ProfileNameStep> step = s->name_step.instance();
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->item_array().size(), 16U);
  EXPECT_EQ(step->button.icon.instance()->item_array().size(), 2U);
  EXPECT_EQ(step->button.label.instance()->item_array().size(), 1U);
  ASSERT_EQ(s->marks.instance_range().end, 9U);
  EXPECT_EQ(s->marks.row_instance(0)->item_array().size(), 1U);
  // Indexes 2, 10 and 11 are marks, name_step and sequence in tree order: slots for child
  // components, so item_at on them is fatal.
  for (const std::uint32_t dynamic : {2U, 10U, 11U}) {
    EXPECT_FATAL((void)s->item_at(dynamic), "get_item_ref called on dynamic tree");
  }
  EXPECT_FATAL((void)step->item_at(12), "get_item_ref called on dynamic tree");

  constexpr auto N = ItemRole::None;
  constexpr auto T = ItemRole::Text;
  constexpr auto I = ItemRole::Image;
  // For example, index 15 is the logo and 18 the key icon, both Image; the dynamic slots carry
  // None.
  EXPECT_EQ(roles(*s),
            (std::vector<ItemRole>{N, N, N, T, T, N, T, N, T, T, N, N, N, N, N, I, T, T, I, T}));
  EXPECT_EQ(roles(*step), (std::vector<ItemRole>{N, T, N, T, N, N, N, N, T, N, ItemRole::TextInput,
                                                 ItemRole::Button, N, N, N, N}));
  EXPECT_EQ(step->button.icon.instance()->item_role(
                ui::node_of<&ProfileNameStepIcon::icon, &ui::Icon::image>()),
            I);
  EXPECT_EQ(step->button.label.instance()->item_role(ui::node_of<&ProfileNameStepLabel::text>()),
            T);
  EXPECT_EQ(s->item_a11y_text(ui::node_of<&OnboardingScreen::title>(), ui::A11yTextKind::Label),
            "Как тебя называть?");
  EXPECT_EQ(s->item_a11y_text(ui::node_of<&OnboardingScreen::logo>(), ui::A11yTextKind::Label),
            std::nullopt);
  EXPECT_EQ(step->item_a11y_text(name_field(), ui::A11yTextKind::Label), "Например, LunarFox");
  EXPECT_EQ(step->item_a11y_text(create_button(), ui::A11yTextKind::Label), "Создать мой профиль");
  EXPECT_EQ(step->item_a11y_text(create_button(), ui::A11yTextKind::Enabled), "true");
  // Of the step's 16 items, only the field and the create button offer any action.
  for (std::uint32_t i = 0; i < 16; ++i) {
    const bool acts = i == name_field() || i == create_button();
    EXPECT_EQ(step->item_actions(i) != ui::ActionSet{}, acts) << i;
  }

  const std::shared_ptr<IntroSequence> intro = sequence();
  ASSERT_NE(intro, nullptr);
  EXPECT_EQ(s->name_step.instance(), nullptr);
  EXPECT_EQ(intro->item_array().size(), 12U);
  EXPECT_EQ(intro->skip.content.instance()->item_array().size(), 1U);
  EXPECT_EQ(roles(*intro),
            (std::vector<ItemRole>{N, N, T, N, T, T, N, N, ItemRole::Button, N, N, N}));
  EXPECT_EQ(intro->item_a11y_text(skip_button(), ui::A11yTextKind::Label), "Пропустить анимацию");
  EXPECT_EQ(intro->item_actions(skip_button()), ui::kButtonActions);
  EXPECT_EQ(s->kicker.text.get(), "СОЗДАЁМ ТВОЙ QUILLMOOR");
}

TEST_F(OnboardingScreenTest, GeometryFollowsTheWindow) {
  struct Case {
    int width;
    float panel;
    float inner;
  };
  // In these cases the panel is 48 narrower than the window up to 488, and its rows 64 narrower
  // than the panel: 400 gives 352 and 288.
  for (const Case c : {Case{400, 352, 288}, Case{536, 488, 424}, Case{1280, 488, 424}}) {
    resize(c.width, 800);
    const std::shared_ptr<OnboardingScreen> s = screen();
    EXPECT_EQ(s->panel.width.get(), c.panel) << c.width;
    // The panel is centred: (400 - 352) / 2 = 24.
    EXPECT_EQ(s->panel.x.get(), (c.width - c.panel) / 2) << c.width;
    EXPECT_EQ(s->title.width.get(), c.inner) << c.width;
    EXPECT_EQ(name_step()->form.entry.frame.width.get(), c.inner) << c.width;
  }
  // The title is 23 px high below a width of 680 and 26 px from 680 up.
  resize(679, 700);
  EXPECT_EQ(screen()->title.font_size.get(), 23);
  resize(680, 400);
  const std::shared_ptr<OnboardingScreen> s = screen();
  EXPECT_EQ(s->title.font_size.get(), 26);
  // The panel stays centred vertically even when taller than the window: (400 - 524) / 2 = -62.
  EXPECT_EQ(s->panel.y.get(), -62);
  EXPECT_EQ(s->tagline.x.get(), 680 - 195);
  const auto mark = s->marks.row_instance(4);
  EXPECT_EQ(mark->mark.x.get(), 340 - 14);
  EXPECT_EQ(mark->mark.y.get(), 200 - 85);

  // Header 32, title 106, subtitle 162, body 218; the name step keeps 217 and its button
  // at the bottom.
  EXPECT_EQ(s->header_row.y.get(), 32);
  EXPECT_EQ(s->title.y.get(), 106);
  EXPECT_EQ(s->subtitle.y.get(), 162);
  const std::shared_ptr<ProfileNameStep> step = name_step();
  EXPECT_EQ(step->form.root.y.get(), 218);
  EXPECT_EQ(step->form.root.height.get(), 217);
  // 169 = 217 - 48, so the button sits at the bottom of the step.
  EXPECT_EQ(step->button.root.y.get(), 169);
  EXPECT_EQ(step->button.root.height.get(), 48);
  // The note row ends 32 above the panel's bottom: 524 - 32 - 43 = 449.
  EXPECT_EQ(s->note_row.y.get(), 524 - 32 - 43);

  const std::shared_ptr<IntroSequence> intro = sequence();
  EXPECT_EQ(intro->root.y.get(), 218);
  EXPECT_EQ(intro->root.height.get(), IntroSequence::kHeight);
}

TEST_F(OnboardingScreenTest, SequenceShowsStagesAndGrowsFromTheMiddle) {
  const std::shared_ptr<IntroSequence> intro = sequence();
  struct Case {
    int tick;
    const char* stage;
  };
  // Progress is tick / 32; the stage's first two characters change between ticks 12 and 13 and
  // between 25 and 26.
  for (const Case c : {Case{12, "01"}, Case{13, "02"}, Case{25, "02"}, Case{26, "03"}}) {
    window_->onboarding_state().onboarding_progress.set(static_cast<float>(c.tick) / 32);
    EXPECT_EQ(intro->stage.text.get().substr(0, 2), c.stage) << c.tick;
  }
  window_->onboarding_state().onboarding_progress.set(0.5F);
  // At 0.5 the fill is half the 392 track and starts at (392 - 196) / 2 = 98, so it grows from the
  // middle.
  EXPECT_EQ(intro->track.width.get(), 392);
  EXPECT_EQ(intro->fill.width.get(), 196);
  EXPECT_EQ(intro->fill.x.get(), 98);
  window_->onboarding_state().identity_preview.set("0000ABCD");
  EXPECT_EQ(
      intro->item_a11y_text(ui::node_of<&IntroSequence::digits_text>(), ui::A11yTextKind::Label),
      "0000ABCD");

  // A window 100 wide; the test pins the card and skip widths that come out there.
  resize(100, 640);
  render();
  EXPECT_EQ(intro->card.width.get(), -12);
  EXPECT_EQ(intro->skip.root.width.get(), 64);
}

TEST_F(OnboardingScreenTest, TheFramePaintsConstantsWithoutDependingOnThem) {
  const std::shared_ptr<OnboardingScreen> s = screen();
  const std::shared_ptr<ProfileNameStep> step = name_step();
  render();
  // What never changes is painted but observed by nothing; what can change stays observed.
  struct Case {
    const char* name;
    bool observed;
  };
  // Each flag is read after a render, so it shows whether anything drawn or laid out depends on
  // the property.
  const Case constants[] = {
      {"brand", s->brand.text.is_observed()},
      {"panel fill", s->panel.background.is_observed()},
      {"logo", s->logo.source.is_observed()},
      {"step mark size", s->marks.row_instance(4)->mark.width.is_observed()},
      {"caption", step->form.lead.text.is_observed()},
      {"field frame radius", step->form.entry.frame.border_radius.is_observed()},
  };
  for (const Case& c : constants) {
    EXPECT_FALSE(c.observed) << c.name;
  }
  EXPECT_TRUE(s->title.text.is_observed());
  EXPECT_TRUE(s->panel.x.is_observed());

  const std::shared_ptr<IntroSequence> intro = sequence();
  render();
  EXPECT_FALSE(intro->card.border_color.is_observed());
  EXPECT_FALSE(intro->header.text.is_observed());
  EXPECT_FALSE(intro->fill.background.is_observed());
  EXPECT_TRUE(intro->fill.width.is_observed());
  EXPECT_TRUE(intro->digits_text.text.is_observed());
}

TEST_F(OnboardingScreenTest, SnapshotsShowThePanelLogoButtonAndMarks) {
  struct Probe {
    int x;
    int y;
    std::uint32_t rgb;
  };
  struct Size {
    int width;
    int height;
    std::vector<Probe> probes;
  };
  // Each probe gives a pixel and the colour expected near it. The layout is centred, so points
  // shift by half the size change: x 102 at 620 becomes 432 at 1280, since (1280 - 620) / 2 = 330,
  // and y 120 becomes 200, since (800 - 640) / 2 = 80.
  const std::vector<Size> sizes{{620,
                                 640,
                                 {{5, 5, 0x100D1B},
                                  {76, 358, 0x211A2D},
                                  {102, 120, 0x8057EF},
                                  {108, 469, 0x7855F6},
                                  {1, 66, 0xB991FF},
                                  {593, 406, 0xB991FF}}},
                                {1280,
                                 800,
                                 {{5, 5, 0x100D1B},
                                  {406, 438, 0x211A2D},
                                  {432, 200, 0x8057EF},
                                  {438, 549, 0x7855F6},
                                  {331, 146, 0xB991FF},
                                  {923, 486, 0xB991FF}}}};
  for (const Size& size : sizes) {
    resize(size.width, size.height);
    const QImage image = frame();
    for (const Probe& p : size.probes) {
      EXPECT_TRUE(near(pixel(image, p.x, p.y), p.rgb)) << size.width << ": " << p.x << "," << p.y;
    }
  }
  // The odd marks lie under the panel.
  EXPECT_EQ(*screen()->marks.row_instance(1)->mark.background.get().color(),
            ui::Color::from_rgb(0x66428B));

  // The second pass probes the sequence at half progress at both sizes.
  window_->onboarding_state().onboarding_step.set(1);
  window_->onboarding_state().onboarding_progress.set(0.5F);
  for (const Size& size : std::vector<Size>{
           {1280, 800, {{640, 452, 0xB188FF}, {500, 452, 0x2D1C42}, {436, 420, 0x110C1B}}},
           {620, 640, {{310, 372, 0xB188FF}, {150, 372, 0x2D1C42}, {106, 340, 0x110C1B}}}}) {
    resize(size.width, size.height);
    const QImage image = frame();
    for (const Probe& p : size.probes) {
      EXPECT_TRUE(near(pixel(image, p.x, p.y), p.rgb)) << size.width << ": " << p.x << "," << p.y;
    }
  }
}

TEST_F(OnboardingScreenTest, SnapshotsShowTheSmallerTitleBelowAWidthOf680) {
  // The height of the title's ink: rows of the title's cell that are not all panel.
  auto title_ink_height = [](const QImage& image, const OnboardingScreen& s) {
    const int left = static_cast<int>(s.panel.x.get() + s.title.x.get());
    const int top = static_cast<int>(s.panel.y.get() + s.title.y.get());
    const ui::Color panel = *s.panel.background.get().color();
    int first = -1;
    int last = -1;
    // A row counts as ink once any pixel in the title's width differs from the panel by more than
    // 120 in red plus green; the row's scan stops at that pixel.
    for (int y = top; y < top + 48; ++y) {
      for (int x = left; x < left + static_cast<int>(s.title.width.get()); ++x) {
        const ui::Color c = pixel(image, x, y);
        if (std::abs(c.red - panel.red) + std::abs(c.green - panel.green) > 120) {
          if (first < 0) first = y;
          last = y;
          break;
        }
      }
    }
    // The distance from the first inked row to the last; -1 - -1 = 0 if none is found.
    return last - first;
  };
  resize(679, 700);
  const int narrow = title_ink_height(frame(), *screen());
  resize(680, 700);
  const int wide = title_ink_height(frame(), *screen());
  EXPECT_GT(narrow, 10);
  // 26 px against 23 px: the same glyphs stand about 13 % taller.
  EXPECT_GE(wide, narrow + 2) << narrow << " then " << wide;
}

TEST_F(OnboardingScreenTest, NameStepSubmitsFocusesAndKeepsTheTypedName) {
  // The field is focused by the step's init, without any click.
  ASSERT_TRUE(field_has_focus());
  press("L");
  press("u");
  press(std::string(ui::key::kReturn));
  EXPECT_EQ(saved_, (std::vector<std::string>{"Lu"}));
  // The typed text lives in the screen's entered_name, not only in the step.
  EXPECT_EQ(screen()->entered_name.get(), "Lu");

  // Tab reaches the button; Space and Return on it submit, a letter passes on.
  press(std::string(ui::key::kTab));
  // Tab moves focus from the field to the create button.
  ASSERT_TRUE(name_step()->button.focus.has_focus.get());
  press(" ");
  press("x");
  // Space submits "Lu" a second time; "x" triggers nothing, so two saves in all.
  EXPECT_EQ(saved_.size(), 2U);

  // The status is the core's error text; the hint takes it and turns to the alert colour.
  window_->onboarding_state().onboarding_status.set(
      "Введи имя: от 1 до 32 символов, без переносов строк.");
  EXPECT_EQ(*name_step()->hint.color.get().color(), ui::Color::from_rgb(0xFF8A99));

  // A failed finish brings back a fresh step with the name and the focus.
  std::weak_ptr<ProfileNameStep> first = name_step();
  // Going to step 1 and back destroys the step and builds a new one, whose init refocuses the
  // field and reads the kept name.
  window_->onboarding_state().onboarding_step.set(1);
  render();
  EXPECT_TRUE(first.expired());
  window_->onboarding_state().onboarding_step.set(0);
  render();
  EXPECT_TRUE(field_has_focus());
  EXPECT_EQ(name_step()->form.entry.field.input.text.get(), "Lu");
  EXPECT_EQ(screen()->kicker.text.get(), "НАЧАЛО ТВОЕЙ ИСТОРИИ");
}

TEST_F(OnboardingScreenTest, AnOpenDialogStopsSkipAndTheCreateButton) {
  const std::shared_ptr<IntroSequence> intro = sequence();
  // While a dialog is open, the skip action, a click on it and Return all leave finished_ at 0.
  window_->ui_state().modal_open.set(true);
  intro->perform_item_action(skip_button(), ui::ActionDefault{});
  input().pointer_pressed(640, 530, ui::PointerButton::Left);
  input().pointer_released(640, 530, ui::PointerButton::Left);
  press(std::string(ui::key::kReturn));
  EXPECT_EQ(intro->item_a11y_text(skip_button(), ui::A11yTextKind::Enabled), "false");
  EXPECT_EQ(finished_, 0);
  window_->ui_state().modal_open.set(false);
  render();
  input().pointer_pressed(640, 530, ui::PointerButton::Left);
  input().pointer_released(640, 530, ui::PointerButton::Left);
  EXPECT_TRUE(intro->skip.focus.has_focus.get()) << "a click focuses first";
  press(" ");
  intro->perform_item_action(skip_button(), ui::ActionDefault{});
  // Once the dialog closes, the click, Space on the focused button and the action each finish
  // once, giving 3.
  EXPECT_EQ(finished_, 3);

  window_->onboarding_state().onboarding_step.set(0);
  window_->ui_state().modal_open.set(true);
  const std::shared_ptr<ProfileNameStep> step = name_step();
  // With a dialog open, the create action saves nothing and the button is drawn at 0.48 opacity.
  step->perform_item_action(create_button(), ui::ActionDefault{});
  EXPECT_TRUE(saved_.empty());
  EXPECT_EQ(step->button.root.opacity.get(), 0.48F);
}

TEST_F(OnboardingScreenTest, ColoursFadeOverTheAnimationDurationUnlessMotionIsOff) {
  window_->settings().reduce_motion.set(false);
  render();
  const std::shared_ptr<ProfileNameStep> step = name_step();
  ASSERT_TRUE(field_has_focus());
  input().clear_focus();
  (void)step->form.entry.frame.border_color.get();
  // The border fades over 160 ms: at 80 ms its red is near (0xAC + 0x3B) / 2 = 115, within 2.
  advance(std::chrono::milliseconds(80));
  const ui::Color halfway = *step->form.entry.frame.border_color.get().color();
  EXPECT_NEAR(halfway.red, (0xAC + 0x3B) / 2, 2);
  advance(std::chrono::milliseconds(80));
  EXPECT_EQ(*step->form.entry.frame.border_color.get().color(), ui::Color::from_rgb(0x3B344B));

  // With reduced motion, focusing jumps to the focused colour at once.
  window_->settings().reduce_motion.set(true);
  render();
  step->form.entry.field.focus(*step);
  EXPECT_EQ(*step->form.entry.frame.border_color.get().color(), ui::Color::from_rgb(0xAC92FF));
}

TEST_F(OnboardingScreenTest, AHundredStepCyclesLeaveTheHeapFlat) {
  // One cycle builds the sequence, then a fresh name step, each checked to exist.
  auto cycle = [this] {
    window_->onboarding_state().onboarding_step.set(1);
    render();
    ASSERT_NE(screen()->sequence.instance(), nullptr);
    window_->onboarding_state().onboarding_step.set(0);
    render();
    ASSERT_NE(screen()->name_step.instance(), nullptr);
    // The window asks for its frames through posted events: they run, as in the event loop,
    // rather than pile up.
    QCoreApplication::sendPostedEvents();
  };
  // Warms our maps' buckets and Qt's text caches.
  const std::ptrdiff_t grown = testing::heap_growth(20, 100, cycle);
  // A step left behind per cycle would be tens of kilobytes.
  EXPECT_LT(grown, 16 * 1024);
}

class OnboardingTeardownTest : public OnboardingScreenTest {
 protected:
  // Records the teardown trace while onboarding ends; the screen must be gone after that render.
  std::vector<std::string> leave_onboarding() {
    ui::TeardownTrace trace;
    context_->teardown_trace = &trace;
    std::weak_ptr<OnboardingScreen> s = window_->onboarding();
    window_->onboarding_state().onboarding_active.set(false);
    render();
    EXPECT_TRUE(s.expired());
    context_->teardown_trace = nullptr;
    return trace.lines();
  }

  // Expected order: the screen's unregister, four lines for each of the nine marks, the step's
  // lines, then the screen's self, parent and shared links.
  static std::vector<std::string> expected(const std::vector<std::string>& step) {
    std::vector<std::string> lines{"OnboardingScreen unregister"};
    for (int i = 0; i < 9; ++i) {
      for (const char* link : {"unregister", "self", "parent", "shared"}) {
        lines.push_back(std::string("  OnboardingStepMark ") + link);
      }
    }
    lines.insert(lines.end(), step.begin(), step.end());
    for (const char* link : {"self", "parent", "shared"}) {
      lines.push_back(std::string("OnboardingScreen ") + link);
    }
    return lines;
  }

  // The four lines of a component with no children, indented two levels under the screen.
  static std::vector<std::string> leaf(const std::string& name) {
    return {"    " + name + " unregister", "    " + name + " self", "    " + name + " parent",
            "    " + name + " shared"};
  }
};

// The sequence is released after the marks: its unregister, its skip label's four lines, then its
// own three links.
TEST_F(OnboardingTeardownTest, LeavingDuringTheSequenceReleasesMarksThenTheSequence) {
  std::weak_ptr<IntroSequence> intro = sequence();
  std::vector<std::string> step{"  IntroSequence unregister"};
  for (const std::string& line : leaf("IntroSkipLabel")) step.push_back(line);
  for (const char* link : {"self", "parent", "shared"}) {
    step.push_back(std::string("  IntroSequence ") + link);
  }
  EXPECT_EQ(leave_onboarding(), expected(step));
  EXPECT_TRUE(intro.expired());
}

// The name step releases its icon before its label, between its unregister and its own links.
TEST_F(OnboardingTeardownTest, LeavingDuringTheNameStepReleasesItsIconAndLabel) {
  std::weak_ptr<ProfileNameStep> name = name_step();
  std::vector<std::string> step{"  ProfileNameStep unregister"};
  for (const std::string& line : leaf("ProfileNameStepIcon")) step.push_back(line);
  for (const std::string& line : leaf("ProfileNameStepLabel")) step.push_back(line);
  for (const char* link : {"self", "parent", "shared"}) {
    step.push_back(std::string("  ProfileNameStep ") + link);
  }
  EXPECT_EQ(leave_onboarding(), expected(step));
  EXPECT_TRUE(name.expired());
}

}  // namespace
}  // namespace qm::client
