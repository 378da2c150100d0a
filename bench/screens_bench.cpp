#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <memory>

#include "main_window.h"
#include "ui/anim/ticker.h"
#include "ui/input/clipboard.h"
#include "ui/input/input_dispatcher.h"
#include "ui/property/event_step.h"
#include "ui/render/window.h"
#include "ui/text/qt_text_measurer.h"

namespace qm::client {
namespace {

QGuiApplication& gui() {
  static int argc = 1;
  static char name[] = "screens_bench";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QGuiApplication(argc, argv);
  }();
  return *app;
}

// The main window, shown at 1280 x 800 and drawn once: the workspace of a user past
// onboarding, or the onboarding screen of a first run.
struct ShownWorkspace {
  ui::EventStepQueue steps;
  ui::Ticker ticker;
  ui::QtTextMeasurer measurer;
  ui::MemoryClipboard clipboard;
  std::shared_ptr<ui::Window> platform =
      *ui::Window::create(ui::WindowServices{steps, ticker, measurer, &clipboard, {}});
  std::shared_ptr<MainWindow> window;

  explicit ShownWorkspace(bool first_run = false) {
    auto context = std::make_shared<ui::TreeContext>();
    context->step_queue = &steps;
    context->ticker = &ticker;
    context->measurer = &measurer;
    context->clipboard = &clipboard;
    context->window = platform;
    window = MainWindow::create(std::move(context));
    window->onboarding_active().set(first_run);
    platform->set_root(window);
    platform->resize(1280, 800);
    (void)platform->render_now();
  }
};

// What every frame pays for the screens when nothing changed: the root's refresh over the
// workspace's conditionals, its embedded parts and their live children.
void BM_UnchangedRefreshOfTheWorkspace(benchmark::State& state) {
  gui();
  ShownWorkspace shown;
  for (auto _ : state) {
    benchmark::DoNotOptimize(shown.window->update_dynamic_nodes());
  }
}
BENCHMARK(BM_UnchangedRefreshOfTheWorkspace);

// One tick of the identity sequence as the core makes it: progress and digits, then the
// frame that shows them.
void BM_OnboardingTick(benchmark::State& state) {
  gui();
  ShownWorkspace shown(true);
  shown.window->onboarding_step().set(1);
  (void)shown.platform->render_now();
  int tick = 0;
  for (auto _ : state) {
    tick = tick % 32 + 1;
    shown.window->onboarding_progress().set(static_cast<float>(tick) / 32);
    shown.window->identity_preview().set(tick % 2 == 0 ? "0000A1B2  00C3D4E5  00F60718"
                                                       : "1111A1B2  11C3D4E5  11F60718");
    benchmark::DoNotOptimize(shown.platform->render_now());
  }
}
BENCHMARK(BM_OnboardingTick)->Unit(benchmark::kMicrosecond);

// From building the onboarding screen to its first painted frame; the screen goes again
// outside the timing.
void BM_OnboardingScreenToFirstFrame(benchmark::State& state) {
  gui();
  ShownWorkspace shown;
  for (auto _ : state) {
    shown.window->onboarding_active().set(true);
    benchmark::DoNotOptimize(shown.platform->render_now());
    state.PauseTiming();
    shown.window->onboarding_active().set(false);
    (void)shown.platform->render_now();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OnboardingScreenToFirstFrame)->Unit(benchmark::kMillisecond);

// From opening the settings page to the end of its first painted frame; the page closes
// again outside the timing.
void BM_SettingsPageOpenToFirstFrame(benchmark::State& state) {
  gui();
  ShownWorkspace shown;
  for (auto _ : state) {
    shown.window->active_dialog().set(1);
    benchmark::DoNotOptimize(shown.platform->render_now());
    state.PauseTiming();
    shown.window->active_dialog().set(0);
    (void)shown.platform->render_now();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SettingsPageOpenToFirstFrame)->Unit(benchmark::kMillisecond);

// One wheel step over the open page and the frame that shows it, down and back up in turn.
void BM_SettingsPageWheelStep(benchmark::State& state) {
  gui();
  ShownWorkspace shown;
  shown.window->active_dialog().set(1);
  (void)shown.platform->render_now();
  bool down = true;
  for (auto _ : state) {
    (void)shown.platform->input().wheel(640, 400, 0, down ? -40.0F : 40.0F);
    down = !down;
    benchmark::DoNotOptimize(shown.platform->render_now());
  }
}
BENCHMARK(BM_SettingsPageWheelStep)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm::client
