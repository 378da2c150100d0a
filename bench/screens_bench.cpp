#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <memory>

#include "main_window.h"
#include "ui/anim/ticker.h"
#include "ui/input/clipboard.h"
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

// The main window of a user past onboarding, shown at 1280 x 800 and drawn once.
struct ShownWorkspace {
  ui::EventStepQueue steps;
  ui::Ticker ticker;
  ui::QtTextMeasurer measurer;
  ui::MemoryClipboard clipboard;
  std::shared_ptr<ui::Window> platform =
      *ui::Window::create(ui::WindowServices{steps, ticker, measurer, &clipboard, {}});
  std::shared_ptr<MainWindow> window;

  ShownWorkspace() {
    auto context = std::make_shared<ui::TreeContext>();
    context->step_queue = &steps;
    context->ticker = &ticker;
    context->measurer = &measurer;
    context->clipboard = &clipboard;
    context->window = platform;
    window = MainWindow::create(std::move(context));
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

}  // namespace
}  // namespace qm::client
