#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "main_window.h"
#include "ui/anim/ticker.h"
#include "ui/input/clipboard.h"
#include "ui/input/input_dispatcher.h"
#include "ui/model/item_walk.h"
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

double thread_cpu_micros() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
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

// One step of a drag across the per-user volume slider at 1280 x 800, motion off: the
// pointer move, the read-out's new text, tracker 5's report to the core's callback and the
// frame that shows it. Each change is timed alone; the core's save debounce is not counted
// (the callback only counts).
void BM_UserVolumeDragStep(benchmark::State& state) {
  gui();
  ShownWorkspace shown;
  shown.window->reduce_motion().set(true);
  std::uint64_t reports = 0;
  shown.window->user_volume_changed().set_handler([&reports](std::string, float) { ++reports; });
  shown.window->open_user_volume_dialog("qm_" + std::string(64, 'a'), "Ann", 0);
  (void)shown.platform->render_now();
  const auto popup = shown.window->workspace()->user_volume_popup.instance();
  const auto slider = ui::item_window_position(popup, 4);
  const float travel = popup->slider.root.width.get() - ui::kSliderStyle.handle_size;
  const float y = slider->second + popup->slider.root.height.get() / 2;
  // Pressed on the handle at 0; each move is one percent further, to 200 and back.
  const float start = slider->first + ui::kSliderStyle.handle_size / 2;
  ui::InputDispatcher& input = shown.platform->input();
  input.pointer_pressed(start, y, ui::PointerButton::Left);
  std::vector<double> micros;
  std::vector<double> cpu_micros;
  int step = 0;
  int direction = 1;
  for (auto _ : state) {
    if (step + direction < 0 || step + direction > 200) direction = -direction;
    step += direction;
    const auto begin = std::chrono::steady_clock::now();
    const double cpu_begin = thread_cpu_micros();
    input.pointer_moved(start + travel * static_cast<float>(step) / 200, y);
    benchmark::DoNotOptimize(shown.platform->render_now());
    cpu_micros.push_back(thread_cpu_micros() - cpu_begin);
    const auto end = std::chrono::steady_clock::now();
    micros.push_back(std::chrono::duration<double, std::micro>(end - begin).count());
  }
  input.pointer_released(start, y, ui::PointerButton::Left);
  // Wall time, and the thread's own CPU time, which a busy machine's scheduling leaves out.
  for (auto [samples, prefix] : {std::pair{&micros, ""}, std::pair{&cpu_micros, "cpu_"}}) {
    std::sort(samples->begin(), samples->end());
    state.counters[std::string(prefix) + "median_us"] = (*samples)[samples->size() / 2];
    state.counters[std::string(prefix) + "p95_us"] = (*samples)[samples->size() * 95 / 100];
  }
  state.counters["reports_per_change"] =
      static_cast<double>(reports) / static_cast<double>(micros.size());
}
BENCHMARK(BM_UserVolumeDragStep)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
}  // namespace qm::client
