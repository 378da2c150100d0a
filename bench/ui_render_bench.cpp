#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QBackingStore>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QWindow>
#include <cstddef>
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
#include "ui/widgets/scroll_view.h"
#include "ui/widgets/text_field.h"

namespace qm::ui {
namespace {

QGuiApplication& gui() {
  static int argc = 1;
  static char name[] = "ui_render_bench";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    // Offscreen unless a platform is named: the Shown benchmarks are meant for a real one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
      qputenv("QT_QPA_PLATFORM", "offscreen");
    }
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

constexpr float kChatPadding = 6;

// One chat message: a card as long as its wrapped text, the list's rows stacked by their
// measured heights.
class ChatRow final : public RowComponent<ChatRow, std::string> {
 public:
  using RowComponent::RowComponent;
  RectangleItem card;
  TextItem text;

  static NodeDecl declare_tree() { return item<&ChatRow::card>(item<&ChatRow::text>()); }
  void init() override;

  SizeLimits size_limits(Orientation orientation) const override {
    if (orientation == Orientation::Horizontal) {
      return kUnconstrainedLimits;
    }
    const SizeLimits lines = text_limits(*context().measurer, text.style(), text.text.get(),
                                         Orientation::Vertical, text.width.get(), 0);
    return fixed_limits(lines.preferred + 2 * kChatPadding);
  }
};

class ChatList final : public ComponentOf<ChatList> {
 public:
  using ComponentOf::ComponentOf;
  WindowItem window;
  ScrollView scroll;
  Repeater<ChatRow> rows{scroll.content};

  static NodeDecl declare_tree() {
    return item<&ChatList::window>(
        ScrollView::declare_tree<&ChatList::scroll>(dynamic<&ChatList::rows>()));
  }
  static constexpr auto dynamic_parts() { return DynamicParts<&ChatList::rows>{}; }

  void init() override {
    window.background.set(Color::from_rgb(0x111019));
    scroll.init(*this);
    scroll.root.width.set_binding([this] { return window.width.get(); });
    scroll.root.height.set_binding([this] { return window.height.get(); });
  }
};

void ChatRow::init() {
  card.y.set_binding([this] { return list_position.get(); });
  card.width.set_binding([this] {
    return from_parent<ChatList>([](ChatList& l) { return l.scroll.root.width.get(); });
  });
  card.height.set_binding([this] { return list_length.get(); });
  card.border_radius.set(6);
  card.background.set_binding([this] {
    return Brush(index.get() % 2 == 0 ? Color::from_rgb(0x252131) : Color::from_rgb(0x1C1927));
  });
  text.x.set(2 * kChatPadding);
  text.y.set(kChatPadding);
  text.width.set_binding([this] { return card.width.get() - 4 * kChatPadding; });
  text.height.set_binding([this] { return card.height.get() - 2 * kChatPadding; });
  text.font_size.set(13);
  text.wrap.set(TextWrap::WordWrap);
  text.color.set(Color::from_rgb(0xFFFFFF));
  text.text.set_binding([this] { return data.get(); });
}

// Messages of 1 to 12 lines: short lines, every fourth one long enough to wrap.
std::vector<std::string> chat_messages(std::size_t count) {
  std::vector<std::string> rows;
  rows.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string text;
    const int lines = 1 + static_cast<int>((i * 7) % 12);
    for (int line = 0; line < lines; ++line) {
      text += (line > 0 ? "\n" : "") + std::string("Сообщение ") + std::to_string(i);
      if (line % 4 == 3) {
        text += " — длинная строка, которая не помещается в одну строку и переносится дальше";
      }
    }
    rows.push_back(std::move(text));
  }
  return rows;
}

// Messages of one paragraph from a few words to a few hundred, wrapped at the list's width.
std::vector<std::string> wrapped_messages(std::size_t count) {
  const std::string words[] = {"привет", "как",         "дела",    "сегодня", "голосовой",
                               "канал",  "встречаемся", "вечером", "ссылка",  "готово"};
  std::vector<std::string> rows;
  rows.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string text = std::to_string(i) + ":";
    const std::size_t length = 3 + (i * 37) % 150;
    for (std::size_t w = 0; w < length; ++w) {
      text += " " + words[(i + w * 3) % 10];
    }
    rows.push_back(std::move(text));
  }
  return rows;
}

std::size_t heap_bytes() { return mallinfo2().uordblks; }

// A virtualised chat list in a window of the given size.
struct ChatScene {
  EventStepQueue queue;
  Ticker ticker;
  QtTextMeasurer measurer;
  std::shared_ptr<Window> window;
  std::shared_ptr<TreeContext> context = std::make_shared<TreeContext>();
  std::shared_ptr<VectorModel<std::string>> model;
  std::shared_ptr<ChatList> list;
  int width;
  int height;

  ChatScene(std::vector<std::string> rows, int w, int h) : width(w), height(h) {
    (void)gui();
    window = *Window::create(WindowServices{queue, ticker, measurer, nullptr, {}});
    context->step_queue = &queue;
    context->measurer = &measurer;
    context->window = window;
    model = std::make_shared<VectorModel<std::string>>(std::move(rows));
    window->resize(width, height);
    show();
  }
  // A new list over the same model, first frame included.
  void show() {
    list = make_root<ChatList>(context);
    list->init();
    list->rows.model.set(model);
    window->set_root(list);
    (void)window->render_now();
  }
  FlickableItem& content() { return list->scroll.content; }
  std::size_t instances() {
    const InstanceRange range = list->instance_range(0);
    return range.end - range.first;
  }
};

// The first frame of a new list, the text measurements already made once.
void BM_ListFirstFrame(benchmark::State& state) {
  ChatScene scene(chat_messages(10'000), 900, 700);
  for (auto _ : state) {
    scene.show();
  }
}
BENCHMARK(BM_ListFirstFrame)->Unit(benchmark::kMillisecond);

// A jump to an arbitrary row, through the bar or the keyboard; then the frame. Arguments:
// window width and height, and the kind of messages (0: 1 to 12 lines, 1: wrapped
// paragraphs).
void BM_ListJump(benchmark::State& state) {
  const std::size_t rows = 10'000;
  ChatScene scene(state.range(2) == 0 ? chat_messages(rows) : wrapped_messages(rows),
                  static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::size_t target = 0;
  for (auto _ : state) {
    target = (target + 3'779) % rows;
    scene.content().viewport_y.set(-static_cast<float>(target) *
                                   scene.list->rows.row_length_estimate());
    benchmark::DoNotOptimize(scene.window->render_now());
  }
  state.counters["instances"] = static_cast<double>(scene.instances());
}
BENCHMARK(BM_ListJump)
    ->Args({900, 700, 0})
    ->Args({1280, 800, 1})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// One 40 px wheel step down the list, and the frame; back to the top at the end.
void BM_ListWheelStep(benchmark::State& state) {
  ChatScene scene(chat_messages(10'000), 900, 700);
  for (auto _ : state) {
    if (scene.instances() > 0 && scene.list->rows.row_instance(9'999) != nullptr) {
      scene.content().viewport_y.set(0);
    }
    (void)scene.window->input().wheel(400, 300, 0, -40);
    benchmark::DoNotOptimize(scene.window->render_now());
  }
}
BENCHMARK(BM_ListWheelStep)->Unit(benchmark::kMillisecond);

// The whole 1280 x 800 window painted again over wrapped messages, as after an expose.
void BM_ListRepaint(benchmark::State& state) {
  ChatScene scene(wrapped_messages(10'000), 1280, 800);
  scene.content().viewport_y.set(-300'000);
  (void)scene.window->render_now();
  for (auto _ : state) {
    scene.window->resize(1280, 800);
    benchmark::DoNotOptimize(scene.window->render_now());
  }
}
BENCHMARK(BM_ListRepaint)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// One visible row's text changes (a line more or less): measured, placed and painted.
void BM_ListOneRowTextChange(benchmark::State& state) {
  ChatScene scene(chat_messages(10'000), 900, 700);
  const std::string base = *scene.model->row_data(3);
  int n = 0;
  for (auto _ : state) {
    ++n;
    scene.model->set_row_data(3, base + (n % 2 == 0 ? "" : "\nещё строка ") + std::to_string(n));
    benchmark::DoNotOptimize(scene.window->render_now());
  }
}
BENCHMARK(BM_ListOneRowTextChange)->Unit(benchmark::kMillisecond);

// Memory after wheeling through every row: the rows alive and the heap the list holds beyond
// its model, at a model of the given size. Both must not grow with the model.
void BM_ListMemoryAfterScrollingThrough(benchmark::State& state) {
  const auto rows = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    ChatScene scene(chat_messages(rows), 900, 700);
    scene.list.reset();
    (void)scene.window->render_now();
    const std::size_t before = heap_bytes();
    scene.show();
    while (scene.list->rows.row_instance(rows - 1) == nullptr) {
      (void)scene.window->input().wheel(400, 300, 0, -600);
      (void)scene.window->render_now();
    }
    state.counters["instances"] = static_cast<double>(scene.instances());
    state.counters["heap_kib"] =
        static_cast<double>(static_cast<std::ptrdiff_t>(heap_bytes() - before)) / 1024;
  }
}
BENCHMARK(BM_ListMemoryAfterScrollingThrough)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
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
// typing (the edit's own frame untimed). Second arg: emoji in the text (a colour emoji glyph
// is decoded to measure it). Third arg 1: the frame that shows the caret is timed too.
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
  const bool framed = state.range(2) == 1;
  float x = 10;
  for (auto _ : state) {
    if (edited) {
      state.PauseTiming();
      std::string text = form->field.input.text.get_untracked();
      text.back() = text.back() == 'x' ? 'y' : 'x';
      form->field.input.text.set(std::move(text));
      if (framed) {
        (void)window->render_now();
      }
      state.ResumeTiming();
    }
    x = x > 400 ? 11 : x + 37;
    window->input().pointer_pressed(x, 20, PointerButton::Left);
    window->input().pointer_released(x, 20, PointerButton::Left);
    if (framed) {
      benchmark::DoNotOptimize(window->render_now());
    }
  }
}
BENCHMARK(BM_ClickInLongField)
    ->Args({0, 1, 0})
    ->Args({1, 0, 0})
    ->Args({1, 1, 0})
    ->Args({1, 0, 1})
    ->Args({1, 1, 1})
    ->Unit(benchmark::kMicrosecond);

// Shows `window` and waits until the platform has exposed it: its frames then reach the display.
void show_and_wait(QWindow& window) {
  window.show();
  while (!window.isExposed()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  QCoreApplication::processEvents();
}

// On a shown window (run under Xvfb with QT_QPA_PLATFORM=xcb for a real display): one row's
// text changes, and the frame is painted and flushed to the display.
void BM_ShownRepaintOneRow(benchmark::State& state) {
  Scene scene;
  show_and_wait(scene.window->qt_window());
  (void)scene.window->render_now();
  int n = 0;
  for (auto _ : state) {
    scene.model->set_label(20, "Изменено " + std::to_string(++n));
    benchmark::DoNotOptimize(scene.window->render_now());
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_ShownRepaintOneRow)->Unit(benchmark::kMicrosecond);

// On a shown 1280 x 800 window of 100 message rows: everything painted and flushed again.
void BM_ShownFullFrame(benchmark::State& state) {
  MainWindowScene scene(false);
  show_and_wait(scene.window->qt_window());
  for (auto _ : state) {
    scene.window->resize(1280, 800);
    benchmark::DoNotOptimize(scene.window->render_now());
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_ShownFullFrame)->Unit(benchmark::kMillisecond);

// The floor of the two above: a bare Qt window that fills the same area with one colour and
// flushes it. Arguments: the window's size, and the filled area's.
void BM_ShownFloor(benchmark::State& state) {
  (void)gui();
  QWindow window;
  window.setSurfaceType(QSurface::RasterSurface);
  window.resize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  QBackingStore store(&window);
  show_and_wait(window);
  store.resize(window.size());
  const QRect area(0, 0, static_cast<int>(state.range(2)), static_cast<int>(state.range(3)));
  int n = 0;
  for (auto _ : state) {
    store.beginPaint(area);
    QPainter(store.paintDevice()).fillRect(area, QColor(0x25, 0x21, ++n & 0xFF));
    store.endPaint();
    store.flush(area);
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_ShownFloor)
    ->Args({320, 960, 300, 22})
    ->Args({1280, 800, 1280, 800})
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
