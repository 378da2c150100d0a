/*
 * Measures what one hover costs in an offscreen Qt window of 200 icon buttons. A Scene builds a
 * root BenchScreen whose Repeater turns a 200-row model into BenchButtons laid out in a 20-column
 * grid, each drawing through colour functions that count their calls. Each benchmark iteration
 * sends a mouse move alternately into and beside button 105 and renders the frame. With motion on,
 * it also steps the ticker until the fade ends. The results give median and 95th-percentile
 * latency, plus the colour evaluations and repainted area per change, read from global counters
 * that each benchmark zeroes first.
 */
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/ui/widgets/button_content.h"
#include "client/ui/widgets/icon_button.h"
#include "ui/anim/ticker.h"
#include "ui/input/clipboard.h"
#include "ui/model/list_model.h"
#include "ui/model/repeater.h"
#include "ui/property/event_step.h"
#include "ui/render/window.h"
#include "ui/text/qt_text_measurer.h"

namespace qm::client {
namespace {

// One application for the whole process, built on the offscreen platform so no display is needed.
// The variable must be set before the constructor runs, and argc/argv are static because Qt keeps
// referring to them for the application's lifetime.
QGuiApplication& gui() {
  static int argc = 1;
  static char name[] = "icon_button_bench";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QGuiApplication(argc, argv);
  }();
  return *app;
}

// Every evaluation of a face or border colour, of all buttons.
std::uint64_t face_evaluations = 0;
std::uint64_t border_evaluations = 0;

// Returns the stock icon-button colour, so the counted style paints exactly like kIconButtonStyle;
// only the call count is added.
ui::Color counted_face(const ButtonCore& button) {
  ++face_evaluations;
  return icon_button_background(button);
}
ui::Color counted_border(const ButtonCore& button) {
  ++border_evaluations;
  return icon_button_focus_border(button);
}

// kIconButtonStyle with its face and border functions swapped for the counting wrappers; colours
// and row are taken unchanged.
constexpr ButtonStyle kCountedStyle{.colours = kIconButtonStyle.colours,
                                    .face = &counted_face,
                                    .border = &counted_border,
                                    .row = kIconButtonStyle.row};

class BenchIcon final : public ButtonIcon<BenchIcon, 42> {
 public:
  using ButtonIcon::ButtonIcon;
  static constexpr std::string_view kIconName = "settings";
};

constexpr int kColumns = 20;
constexpr float kCellWidth = 64;
constexpr float kCellHeight = 80;

class BenchScreen;

// One of the window's buttons, in a grid of 20 columns.
class BenchButton final : public ui::RowComponent<BenchButton, int> {
 public:
  using RowComponent::RowComponent;
  IconButton<BenchIcon> button;

  static ui::NodeDecl declare_tree() {
    return IconButton<BenchIcon>::declare_tree<&BenchButton::button>();
  }
  static constexpr auto dynamic_parts() {
    return IconButton<BenchIcon>::dynamic_parts<&BenchButton::button>();
  }
  void init() override;
};

class BenchScreen final : public ui::ComponentOf<BenchScreen> {
 public:
  BenchScreen(ui::ComponentLinks links, UiState& ui) : ComponentOf(std::move(links)), ui(ui) {
    root.background.set(ui::Color::from_rgb(0x191722));
  }
  UiState& ui;
  ui::WindowItem root;
  ui::Repeater<BenchButton> buttons;
  static ui::NodeDecl declare_tree() {
    return ui::item<&BenchScreen::root>(ui::dynamic<&BenchScreen::buttons>());
  }
  static constexpr auto dynamic_parts() { return ui::DynamicParts<&BenchScreen::buttons>{}; }
};

// Button i goes to column i % 20 and row i / 20, inset 13 and 19 within a 64 x 80 cell. For i =
// 105 that is column 5, row 5, so x = 5*64+13 = 333 and y = 5*80+19 = 419.
void BenchButton::init() {
  button.init(*this, parent<BenchScreen>()->ui, {38, 42}, kCountedStyle);
  const int i = index.get_untracked();
  button.root.x.set(static_cast<float>(i % kColumns) * kCellWidth + 13);
  button.root.y.set(static_cast<float>(i / kColumns) * kCellHeight + 19);
}

// 200 buttons in a 1280 x 800 window; the pointer goes in and out of one of them.
struct Scene {
  static constexpr int kButtons = 200;
  static constexpr int kTarget = 105;  // row 5, column 5
  ui::EventStepQueue queue;
  ui::Ticker ticker;
  ui::QtTextMeasurer measurer;
  ui::MemoryClipboard clipboard;
  UiState state;
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<BenchScreen> screen;

  // The rows are set before the resize and set_root, and one frame is rendered at the end, so the
  // timed loop starts from a fully painted window and measures only the hover change.
  explicit Scene(bool motion) {
    (void)gui();
    state.motion_off.set(!motion);
    window = *ui::Window::create(ui::WindowServices{queue, ticker, measurer, &clipboard, {}});
    auto context = std::make_shared<ui::TreeContext>();
    context->step_queue = &queue;
    context->ticker = &ticker;
    context->measurer = &measurer;
    context->window = window;
    screen = ui::make_root<BenchScreen>(context, state);
    auto rows = std::make_shared<ui::VectorModel<int>>();
    for (int i = 0; i < kButtons; ++i) {
      rows->push_back(i);
    }
    screen->buttons.model.set(rows);
    window->resize(1280, 800);
    window->set_root(screen);
    (void)window->render_now();
  }

  // A pointer move as the platform delivers it: inside the target's face, or beside it.
  void move_pointer(bool inside) {
    // Inside gives x = 5*64+30 = 350, which lies within button 105's 38-wide face at 333..371.
    // Beside gives x = 322, which falls in the cell's left margin before the face. y = 424 lies
    // within the face's 419..461 height either way.
    const float x = (Scene::kTarget % kColumns) * kCellWidth + (inside ? 30 : 2);
    const float y = (Scene::kTarget / kColumns) * kCellHeight + 24;
    QMouseEvent event(QEvent::MouseMove, QPointF(x, y), QPointF(x, y), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    // sendEvent delivers synchronously, so hit testing and the hover update are finished when it
    // returns, which is what the "moved" timestamp relies on.
    QCoreApplication::sendEvent(&window->qt_window(), &event);
  }
};

// Sorts in place and reads the elements at size/2 and size*95/100. With 2000 samples these are
// indices 1000 and 1900. At least one sample is expected.
void report(benchmark::State& state, std::vector<double>& micros, const std::string& prefix = "") {
  std::sort(micros.begin(), micros.end());
  state.counters[prefix + "median_us"] = micros[micros.size() / 2];
  state.counters[prefix + "p95_us"] = micros[micros.size() * 95 / 100];
}

// Motion off: the pointer event, then the frame that shows the new face.
void BM_HoverOneOfTwoHundred(benchmark::State& state) {
  Scene scene(false);
  std::vector<double> micros;
  // The pointer event's share: hit testing and hover, without the frame.
  std::vector<double> event_micros;
  std::uint64_t changes = 0;
  float widest = 0;
  float tallest = 0;
  face_evaluations = 0;
  border_evaluations = 0;
  bool inside = true;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // The span up to "moved" is the event's share and the span up to "painted" is the whole
    // change. The repaint rectangle's largest width and height show how much of the window one
    // hover dirties.
    scene.move_pointer(inside);
    const auto moved = std::chrono::steady_clock::now();
    const ui::ItemRect repainted = scene.window->render_now();
    const auto painted = std::chrono::steady_clock::now();
    micros.push_back(std::chrono::duration<double, std::micro>(painted - start).count());
    event_micros.push_back(std::chrono::duration<double, std::micro>(moved - start).count());
    widest = std::max(widest, repainted.width);
    tallest = std::max(tallest, repainted.height);
    inside = !inside;
    ++changes;
  }
  report(state, micros);
  report(state, event_micros, "event_");
  state.counters["face_evaluations_per_change"] =
      static_cast<double>(face_evaluations) / static_cast<double>(changes);
  state.counters["border_evaluations_per_change"] =
      static_cast<double>(border_evaluations) / static_cast<double>(changes);
  state.counters["repaint_width"] = widest;
  state.counters["repaint_height"] = tallest;
}
BENCHMARK(BM_HoverOneOfTwoHundred)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// Motion on: the pointer event and its frame, then the fade's frames at 60 Hz until the
// clock stops.
void BM_HoverOneOfTwoHundredFading(benchmark::State& state) {
  Scene scene(true);
  std::vector<double> micros;
  std::uint64_t changes = 0;
  std::uint64_t ticks = 0;
  face_evaluations = 0;
  border_evaluations = 0;
  bool inside = true;
  auto now = std::chrono::milliseconds(0);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    scene.move_pointer(inside);
    (void)scene.window->render_now();
    micros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
    // The fade's frames are driven by a synthetic clock advanced 16 ms per step (about 60 Hz)
    // until the ticker reports no animation. These frames are counted in ticks but not timed.
    // `now` carries on across iterations, so every advance_to moves forward.
    while (scene.ticker.animating()) {
      now += std::chrono::milliseconds(16);
      scene.ticker.advance_to(now);
      (void)scene.window->render_now();
      ++ticks;
    }
    inside = !inside;
    ++changes;
  }
  report(state, micros);
  state.counters["face_evaluations_per_change"] =
      static_cast<double>(face_evaluations) / static_cast<double>(changes);
  state.counters["border_evaluations_per_change"] =
      static_cast<double>(border_evaluations) / static_cast<double>(changes);
  state.counters["ticks_per_change"] = static_cast<double>(ticks) / static_cast<double>(changes);
}
BENCHMARK(BM_HoverOneOfTwoHundredFading)->Unit(benchmark::kMicrosecond)->Iterations(500);

}  // namespace
}  // namespace qm::client
