#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/anim/ticker.h"
#include "ui/input/clipboard.h"
#include "ui/input/input_dispatcher.h"
#include "ui/model/component.h"
#include "ui/model/repeater.h"
#include "ui/property/event_step.h"
#include "ui/render/window.h"
#include "ui/text/qt_text_measurer.h"
#include "ui/widgets/icon.h"
#include "ui/widgets/text_field.h"

namespace qm::ui {
namespace {

QGuiApplication& gui() {
  static int argc = 1;
  static char name[] = "ui_render_bench";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QGuiApplication(argc, argv);
  }();
  return *app;
}

struct Line {
  std::string label;
  friend bool operator==(const Line&, const Line&) = default;
};

class BenchRow final : public RowComponent<BenchRow, Line> {
 public:
  using RowComponent::RowComponent;
  RectangleItem card;
  TextItem text;
  TouchAreaItem touch;

  static NodeDecl declare_tree() {
    return item<&BenchRow::card>(item<&BenchRow::text>(), item<&BenchRow::touch>());
  }
  void init() override {
    card.y.set(static_cast<float>(index.get_untracked()) * 24);
    card.width.set(300);
    card.height.set(22);
    card.background.set(Color::from_rgb(0x252131));
    text.width.set(280);
    text.height.set(22);
    text.color.set(Color::from_rgb(0xFFFFFF));
    text.text.set_binding([this] { return data.get().label; });
    touch.width.set(300);
    touch.height.set(22);
  }
};

class Lines final : public ListModel<Line> {
 public:
  explicit Lines(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      rows_.push_back(Line{"Сообщение номер " + std::to_string(i)});
    }
  }
  void set_label(std::size_t row, std::string label) {
    rows_[row].label = std::move(label);
    notify_row_changed(row);
  }

 private:
  std::size_t count_rows() const override { return rows_.size(); }
  std::optional<Line> data_at(std::size_t row) const override {
    return row < rows_.size() ? std::optional(rows_[row]) : std::nullopt;
  }
  std::vector<Line> rows_;
};

class BenchScreen final : public ComponentOf<BenchScreen> {
 public:
  using ComponentOf::ComponentOf;
  WindowItem root;
  Repeater<BenchRow> rows;
  static NodeDecl declare_tree() { return item<&BenchScreen::root>(dynamic<&BenchScreen::rows>()); }
  static constexpr auto dynamic_parts() { return DynamicParts<&BenchScreen::rows>{}; }
};

// A 320 x 960 window of 40 rows, each a rectangle with a text and a touch area.
struct Scene {
  EventStepQueue queue;
  Ticker ticker;
  QtTextMeasurer measurer;
  MemoryClipboard clipboard;
  std::shared_ptr<Window> window;
  std::shared_ptr<TreeContext> context = std::make_shared<TreeContext>();
  std::shared_ptr<Lines> model = std::make_shared<Lines>(40);
  std::shared_ptr<BenchScreen> screen;

  Scene() {
    (void)gui();
    window = *Window::create(WindowServices{queue, ticker, measurer, &clipboard, {}});
    context->measurer = &measurer;
    context->window = window;
    screen = make_root<BenchScreen>(context);
    screen->root.background.set(Color::from_rgb(0x111019));
    screen->rows.model.set(model);
    window->resize(320, 960);
    window->set_root(screen);
    (void)window->render_now();
  }
};

// Everything painted again, as after an expose.
void BM_PaintWholeWindow(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    scene.window->resize(320, 960);
    benchmark::DoNotOptimize(scene.window->render_now());
  }
}
BENCHMARK(BM_PaintWholeWindow)->Unit(benchmark::kMicrosecond);

// One row's text changes: only that row is painted again.
void BM_RepaintOneChangedRow(benchmark::State& state) {
  Scene scene;
  int n = 0;
  for (auto _ : state) {
    scene.model->set_label(20, "Изменено " + std::to_string(++n));
    benchmark::DoNotOptimize(scene.window->render_now());
  }
}
BENCHMARK(BM_RepaintOneChangedRow)->Unit(benchmark::kMicrosecond);

struct Message {
  std::string text;
  Color color;
  friend bool operator==(const Message&, const Message&) = default;
};

// One row of the main window's size: a rounded card, an icon and a line of text.
class MessageRow final : public RowComponent<MessageRow, Message> {
 public:
  using RowComponent::RowComponent;
  static constexpr int kRowsPerColumn = 50;
  static constexpr float kRowHeight = 16;
  static constexpr float kColumnWidth = 640;

  RectangleItem card;
  ImageItem icon;
  TextItem text;

  static NodeDecl declare_tree() {
    return item<&MessageRow::card>(item<&MessageRow::icon>(), item<&MessageRow::text>());
  }
  void init() override {
    const int i = index.get_untracked();
    card.x.set(static_cast<float>(i / kRowsPerColumn) * kColumnWidth + 4);
    card.y.set(static_cast<float>(i % kRowsPerColumn) * kRowHeight);
    card.width.set(kColumnWidth - 8);
    card.height.set(kRowHeight - 1);
    card.border_radius.set(4);
    card.background.set(Color::from_rgb(0x252131));
    icon.x.set(4);
    icon.y.set(1);
    icon.width.set(13);
    icon.height.set(13);
    icon.source.set(std::string(icon_svg_for_name(i % 2 == 0 ? "mic" : "users")));
    icon.colorize.set(Color::from_rgb(0xAC92FF));
    text.x.set(22);
    text.width.set(kColumnWidth - 34);
    text.height.set(kRowHeight - 1);
    text.font_size.set(13);
    text.vertical_alignment.set(TextVerticalAlignment::Centre);
    text.overflow.set(TextOverflow::Elide);
    text.text.set_binding([this] { return data.get().text; });
    text.color.set_binding([this] { return Brush(data.get().color); });
  }
};

class MessageScreen final : public ComponentOf<MessageScreen> {
 public:
  using ComponentOf::ComponentOf;
  WindowItem root;
  Repeater<MessageRow> rows;
  static NodeDecl declare_tree() {
    return item<&MessageScreen::root>(dynamic<&MessageScreen::rows>());
  }
  static constexpr auto dynamic_parts() { return DynamicParts<&MessageScreen::rows>{}; }
};

// The main window's size, 1280 x 800, holding 100 rows in two columns; with `emoji`, every
// row's text ends with a colour emoji.
struct MainWindowScene {
  static constexpr std::size_t kRows = 100;
  EventStepQueue queue;
  Ticker ticker;
  QtTextMeasurer measurer;
  std::shared_ptr<Window> window;
  std::shared_ptr<TreeContext> context = std::make_shared<TreeContext>();
  std::shared_ptr<VectorModel<Message>> model = std::make_shared<VectorModel<Message>>();
  std::shared_ptr<MessageScreen> screen;

  explicit MainWindowScene(bool emoji) {
    (void)gui();
    window = *Window::create(WindowServices{queue, ticker, measurer, nullptr, {}});
    context->measurer = &measurer;
    context->window = window;
    for (std::size_t i = 0; i < kRows; ++i) {
      model->push_back(
          Message{"Сообщение " + std::to_string(i) + ": привет, как дела?" + (emoji ? " 🙂" : ""),
                  Color::from_rgb(0xFFFFFF)});
    }
    screen = make_root<MessageScreen>(context);
    screen->root.background.set(Color::from_rgb(0x111019));
    screen->rows.model.set(model);
    window->resize(1280, 800);
    window->set_root(screen);
    (void)window->render_now();
  }
};

// The whole 1280 x 800 window painted again, as after an expose. Argument: 1 for an emoji
// in every row.
void BM_MainWindowFullFrame(benchmark::State& state) {
  MainWindowScene scene(state.range(0) != 0);
  for (auto _ : state) {
    scene.window->resize(1280, 800);
    benchmark::DoNotOptimize(scene.window->render_now());
  }
}
BENCHMARK(BM_MainWindowFullFrame)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// One row's text colour changes: the repaint of that row alone.
void BM_MainWindowOneRowColour(benchmark::State& state) {
  MainWindowScene scene(state.range(0) != 0);
  std::uint32_t n = 0;
  for (auto _ : state) {
    // A colour not seen before, so no drawing of an earlier frame can be reused.
    Message message = *scene.model->row_data(42);
    message.color = Color::from_rgb(0x800000 + (++n & 0x7FFFFF));
    scene.model->set_row_data(42, std::move(message));
    benchmark::DoNotOptimize(scene.window->render_now());
  }
}
BENCHMARK(BM_MainWindowOneRowColour)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A field holding 4,096 bytes of Latin and Cyrillic text, with or without emoji.
class LongField final : public ComponentOf<LongField> {
 public:
  LongField(ComponentLinks links, bool emoji) : ComponentOf(std::move(links)), emoji_(emoji) {}
  WindowItem root;
  TextField field;
  static NodeDecl declare_tree() {
    return item<&LongField::root>(TextField::declare_tree<&LongField::field>());
  }
  void init() override {
    field.init(*this);
    field.input.x.set(10);
    field.input.y.set(10);
    field.input.width.set(400);
    field.input.height.set(24);
    field.input.font_size.set(13);
    std::string text;
    while (text.size() < 4000) {
      text +=
          emoji_ ? "Свой круг 👨‍👩‍👧 fine print " : "Свой круг, fine print ";
    }
    text.resize(4000);
    text += std::string(96, 'x');
    field.input.text.set(std::move(text));
  }

 private:
  bool emoji_;
};

// A click in the long field: focus, the caret's place, and the line following it. First
// arg 0: clicks on an unchanged text; 1: the text changed before each click, as after
// typing. Second arg: emoji in the text (a colour emoji glyph is decoded to measure it).
void BM_ClickInLongField(benchmark::State& state) {
  gui();
  EventStepQueue queue;
  Ticker ticker;
  QtTextMeasurer measurer;
  MemoryClipboard clipboard;
  auto window = *Window::create(WindowServices{queue, ticker, measurer, &clipboard, {}});
  auto context = std::make_shared<TreeContext>();
  context->step_queue = &queue;
  context->measurer = &measurer;
  context->clipboard = &clipboard;
  context->window = window;
  auto form = make_root<LongField>(context, state.range(1) == 1);
  form->init();
  window->resize(420, 44);
  window->set_root(form);
  (void)window->render_now();
  const bool edited = state.range(0) == 1;
  float x = 10;
  for (auto _ : state) {
    if (edited) {
      state.PauseTiming();
      std::string text = form->field.input.text.get_untracked();
      text.back() = text.back() == 'x' ? 'y' : 'x';
      form->field.input.text.set(std::move(text));
      state.ResumeTiming();
    }
    x = x > 400 ? 11 : x + 37;
    window->input().pointer_pressed(x, 20, PointerButton::Left);
    window->input().pointer_released(x, 20, PointerButton::Left);
  }
}
BENCHMARK(BM_ClickInLongField)
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

// A frame in which nothing changed: the walk that finds that out.
void BM_IdleFrame(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scene.window->render_now());
  }
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);

// The pointer moving over the rows: hit testing and hover.
void BM_PointerMove(benchmark::State& state) {
  Scene scene;
  float y = 0;
  for (auto _ : state) {
    y = y > 950 ? 0 : y + 7;
    scene.window->input().pointer_moved(150, y);
  }
}
BENCHMARK(BM_PointerMove)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qm::ui
