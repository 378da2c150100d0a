#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/ui/conversation/message_list.h"
#include "client/ui/voice/voice_roster.h"
#include "client/ui/window/main_window.h"
#include "client/ui/workspace/workspace_screen.h"
#include "ui/anim/ticker.h"
#include "ui/input/clipboard.h"
#include "ui/input/input_dispatcher.h"
#include "ui/model/item_walk.h"
#include "ui/property/event_step.h"
#include "ui/property/node.h"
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
    window->onboarding_state().onboarding_active.set(first_run);
    platform->set_root(window);
    platform->resize(1280, 800);
    (void)platform->render_now();
  }
};

// Median and 95th percentile of the timed steps.
void report(benchmark::State& state, std::vector<double>& micros) {
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p95_us"] = micros[micros.size() * 95 / 100];
}

// Times `step` and the frame that paints it into `micros`, then lets the frames a hidden window
// asks for run from the event queue, outside the timing.
template <class Step>
void time_frame(ui::Window& platform, std::vector<double>& micros, Step step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  benchmark::DoNotOptimize(platform.render_now());
  micros.push_back(
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  QCoreApplication::sendPostedEvents();
}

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
  shown.window->onboarding_state().onboarding_step.set(1);
  (void)shown.platform->render_now();
  int tick = 0;
  const std::uint64_t evaluations = ui::evaluation_count();
  for (auto _ : state) {
    tick = tick % 32 + 1;
    shown.window->onboarding_state().onboarding_progress.set(static_cast<float>(tick) / 32);
    shown.window->onboarding_state().identity_preview.set(
        tick % 2 == 0 ? "0000A1B2  00C3D4E5  00F60718" : "1111A1B2  11C3D4E5  11F60718");
    benchmark::DoNotOptimize(shown.platform->render_now());
  }
  // Bindings and trackers re-evaluated per tick: only those behind the progress and digits.
  state.counters["evaluations"] =
      benchmark::Counter(static_cast<double>(ui::evaluation_count() - evaluations),
                         benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OnboardingTick)->Unit(benchmark::kMicrosecond);

// From building the onboarding screen to its first painted frame; the screen goes again
// outside the timing.
void BM_OnboardingScreenToFirstFrame(benchmark::State& state) {
  gui();
  ShownWorkspace shown;
  for (auto _ : state) {
    shown.window->onboarding_state().onboarding_active.set(true);
    benchmark::DoNotOptimize(shown.platform->render_now());
    state.PauseTiming();
    shown.window->onboarding_state().onboarding_active.set(false);
    (void)shown.platform->render_now();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OnboardingScreenToFirstFrame)->Unit(benchmark::kMillisecond);

// One keystroke into the composer holding 2,000 characters scrolled to their end: the key,
// the edit, the caret scroll, the relayout and the repainted frame. Keystrokes alternate
// between typing a letter and erasing it, so the text stays as long. Reports the repainted
// area of the last frame.
void BM_ComposerKeystrokeInALongText(benchmark::State& state) {
  gui();
  ShownWorkspace shown;
  MainWindow& window = *shown.window;
  window.connection().online.set(true);
  window.channel().channel_id.set("c1");
  window.channel().channel_name.set("general");
  (void)shown.platform->render_now();
  WorkspaceScreen& workspace = *window.workspace();
  // The text cell's room, as the frame's layout gives it.
  workspace.input_cell.width.set(600);
  workspace.input_clip.width.set(600);
  workspace.input_clip.height.set(36);
  window.channel().composer_text.set(std::string(2000, 'w'));
  workspace.composer.focus(workspace);
  ui::InputDispatcher& input = shown.platform->input();
  (void)input.key_pressed(ui::KeyEvent{std::string(ui::key::kEnd), {}});
  (void)shown.platform->render_now();
  bool typed = false;
  ui::ItemRect repainted{};
  // With argument 1 every letter typed makes a text not seen lately (a letter of a-z, erased
  // outside the timing), so no layout kept from an earlier key answers it.
  const bool fresh = state.range(0) == 1;
  char letter = 'a';
  for (auto _ : state) {
    if (fresh) {
      letter = letter == 'z' ? 'a' : static_cast<char>(letter + 1);
      (void)input.key_pressed(ui::KeyEvent{std::string(1, letter), {}});
      repainted = shown.platform->render_now();
      state.PauseTiming();
      (void)input.key_pressed(ui::KeyEvent{std::string(ui::key::kBackspace), {}});
      (void)shown.platform->render_now();
      state.ResumeTiming();
      continue;
    }
    typed = !typed;
    (void)input.key_pressed(
        ui::KeyEvent{typed ? std::string("a") : std::string(ui::key::kBackspace), {}});
    repainted = shown.platform->render_now();
  }
  state.counters["repaint_width"] = repainted.width;
  state.counters["repaint_height"] = repainted.height;
  state.counters["scrolled_x"] = workspace.composer.input.x.get_untracked();
}
BENCHMARK(BM_ComposerKeystrokeInALongText)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The sidebar's and the members column's rosters over one model, in a 1280 x 800 window.
class TwoRosters final : public ui::ComponentOf<TwoRosters> {
 public:
  TwoRosters(ui::ComponentLinks links, MainWindow& main)
      : ComponentOf(std::move(links)), main_(main) {}

  ui::WindowItem root;
  VoiceRoster sidebar;
  VoiceRoster members;

  static ui::NodeDecl declare_tree() {
    return ui::item<&TwoRosters::root>(VoiceRoster::declare_tree<&TwoRosters::sidebar>(),
                                       VoiceRoster::declare_tree<&TwoRosters::members>());
  }
  static constexpr auto dynamic_parts() {
    return VoiceRoster::dynamic_parts<&TwoRosters::sidebar>() +
           VoiceRoster::dynamic_parts<&TwoRosters::members>();
  }

  void init() override {
    root.background.set(ui::Color::from_rgb(0x191722));
    place(sidebar, 88, 420, 196);
    place(members, 1080, 300, 196);
  }

 private:
  void place(VoiceRoster& roster, float x, float y, float width) {
    roster.init(*this, main_.ui_state());
    roster.root.x.set(x);
    roster.root.y.set(y);
    roster.width.set(width);
    roster.entries.set_binding([this] { return main_.voice().voice_roster.get(); });
  }
  MainWindow& main_;
};

// A snapshot brings a 15-participant roster while both rosters show it, the way the core puts it
// in: the update pass and the repaint. Arg 0: the same roster (most snapshots); 1: one
// participant's mute changes each time; 2: a new model each time (every row in view rebuilt);
// 3: fifteen other people each time (another room's roster), put in place as the core does.
void BM_RosterSnapshotWithTwoRostersShown(benchmark::State& state) {
  gui();
  ui::EventStepQueue steps;
  ui::Ticker ticker;
  ui::QtTextMeasurer measurer;
  std::shared_ptr<ui::Window> platform =
      *ui::Window::create(ui::WindowServices{steps, ticker, measurer, {}, {}});
  auto context = std::make_shared<ui::TreeContext>();
  context->step_queue = &steps;
  context->ticker = &ticker;
  context->measurer = &measurer;
  context->window = platform;
  // The window's properties only: the rosters are the one tree drawn.
  auto properties = std::make_shared<ui::TreeContext>();
  properties->step_queue = &steps;
  std::shared_ptr<MainWindow> main = MainWindow::create(std::move(properties));
  main->ui_state().motion_off.set(true);
  std::shared_ptr<TwoRosters> rosters = ui::make_root<TwoRosters>(context, *main);
  rosters->init();
  platform->resize(1280, 800);
  platform->set_root(rosters);
  std::vector<VoiceRosterEntry> rows;
  std::vector<VoiceRosterEntry> others;
  for (int i = 0; i < 15; ++i) {
    rows.push_back(VoiceRosterEntry{.id = "qm_" + std::to_string(i),
                                    .nickname = "Участник " + std::to_string(i),
                                    .volume = 50 + i,
                                    .is_self = i == 0,
                                    .muted = i % 3 == 0});
    others.push_back(VoiceRosterEntry{.id = "qm_other_" + std::to_string(i),
                                      .nickname = "Гость " + std::to_string(i),
                                      .volume = 100 - i,
                                      .is_self = i == 0,
                                      .muted = i % 4 == 0});
  }
  main->voice().voice_roster.set(make_row_model(rows));
  (void)platform->render_now();
  const std::int64_t mode = state.range(0);
  std::vector<double> micros;
  for (auto _ : state) {
    if (mode == 1) {
      rows[1].muted = !rows[1].muted;  // a row in view
    } else if (mode == 3) {
      rows.swap(others);
    }
    time_frame(*platform, micros, [&] {
      if (mode == 2) {
        main->voice().voice_roster.set(make_row_model(rows));
      } else {
        put_rows(main->voice().voice_roster, rows);
      }
    });
  }
  report(state, micros);
  state.counters["rows_built"] =
      static_cast<double>(rosters->members.list.instance()->rows.instance_range().end -
                          rosters->members.list.instance()->rows.instance_range().first);
}
BENCHMARK(BM_RosterSnapshotWithTwoRostersShown)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

std::vector<MemberEntry> members(int count) {
  std::vector<MemberEntry> rows;
  for (int i = 0; i < count; ++i) {
    char id[68];
    std::snprintf(id, sizeof id, "qm_%064x", i);
    rows.push_back(
        MemberEntry{id, "Участник " + std::to_string(i), i == 0 ? "Владелец" : "Участник"});
  }
  return rows;
}

// A snapshot of a 1,000-member channel reaching the members column: the update pass and the
// repaint; only the rows in view are built.
void BM_ThousandMemberSnapshot(benchmark::State& state) {
  gui();
  ShownWorkspace shown;
  shown.window->channel().channel_name.set("общий");
  const std::vector<MemberEntry> rows = members(1000);
  std::vector<double> micros;
  for (auto _ : state) {
    time_frame(*shown.platform, micros,
               [&] { shown.window->channel().members.set(make_row_model(rows)); });
  }
  report(state, micros);
}
BENCHMARK(BM_ThousandMemberSnapshot)->Unit(benchmark::kMicrosecond);

// The microphone level as the core writes it in the room, 50 times a second for 10 s, on a
// level that crosses 0.5 once a second, with the event loop run after every write. Bindings are
// lazy, so every write marks the status line stale and asks for a frame (`frames`); that frame
// finds the same text and repaints nothing except at a crossing (`repaints`). `binding_us` is
// the write and the line's new text alone; the window is not shown, so the asked-for frame is
// painted here.
void BM_MicrophoneLevelInTheRoom(benchmark::State& state) {
  gui();
  ShownWorkspace shown;
  shown.window->connection().online.set(true);
  shown.window->channel().channel_id.set("c1");
  shown.window->settings().reduce_motion.set(true);
  shown.window->voice().voice_connected.set(true);
  (void)shown.platform->render_now();
  const auto line = shown.window->workspace()->channel_column.microphone_status.instance();
  constexpr int kPerSecond = 50;
  std::vector<double> micros;
  std::vector<double> binding_micros;
  int update = 0;
  int frames = 0;
  int repaints = 0;
  int crossings = 0;
  bool speaking = false;
  for (auto _ : state) {
    const int second = update / kPerSecond;
    // A little movement on every write, on either side of the threshold.
    const float wobble = static_cast<float>(update % 7) * 0.02F;
    const float level = second % 2 == 0 ? 0.2F + wobble : 0.6F + wobble;
    const auto start = std::chrono::steady_clock::now();
    shown.window->voice().voice_level.set(level);
    benchmark::DoNotOptimize(line->text.text.get());
    const auto evaluated = std::chrono::steady_clock::now();
    const std::uint64_t frames_before = shown.platform->frame_count();
    QCoreApplication::processEvents();
    if (shown.platform->frame_count() != frames_before) {
      ++frames;
      const ui::ItemRect painted = shown.platform->render_now();
      repaints += painted.width > 0 && painted.height > 0 ? 1 : 0;
    }
    const auto end = std::chrono::steady_clock::now();
    micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    binding_micros.push_back(std::chrono::duration<double, std::micro>(evaluated - start).count());
    crossings += (level > 0.5F) != speaking ? 1 : 0;
    speaking = level > 0.5F;
    ++update;
  }
  report(state, micros);
  std::sort(binding_micros.begin(), binding_micros.end());
  state.counters["binding_us"] = binding_micros[binding_micros.size() / 2];
  state.counters["frames"] = frames;
  state.counters["repaints"] = repaints;
  state.counters["crossings"] = crossings;
}
BENCHMARK(BM_MicrophoneLevelInTheRoom)->Unit(benchmark::kMicrosecond)->Iterations(500);

// Wheel steps of 60 px down the 1,000 members: the event, the update and the repaint.
void BM_WheelThroughTheMembers(benchmark::State& state) {
  gui();
  ShownWorkspace shown;
  shown.window->channel().members.set(make_row_model(members(1000)));
  (void)shown.platform->render_now();
  std::vector<double> micros;
  float direction = -60;
  int steps = 0;
  for (auto _ : state) {
    if (++steps % 500 == 0) {
      direction = -direction;
    }
    time_frame(*shown.platform, micros,
               [&] { (void)shown.platform->input().wheel(1150, 400, 0, direction); });
  }
  report(state, micros);
}
BENCHMARK(BM_WheelThroughTheMembers)->Unit(benchmark::kMicrosecond);

std::vector<MessageEntry> messages(int count) {
  std::vector<MessageEntry> rows;
  for (int i = 0; i < count; ++i) {
    rows.push_back(MessageEntry{"Участник " + std::to_string(i % 7),
                                "Сообщение номер " + std::to_string(i) +
                                    (i % 5 == 0 ? ": чуть длиннее, чтобы иногда переноситься "
                                                  "на вторую строку в колонке разговора."
                                                : ""),
                                "12:34", i % 7 == 0});
  }
  return rows;
}

// A 100-message snapshot of the open channel (a new model) up to the end of the next frame:
// the rebuilt rows in view and the repaint.
void BM_HundredMessageSnapshot(benchmark::State& state) {
  gui();
  ShownWorkspace shown;
  shown.window->channel().channel_id.set("c1");
  const std::vector<MessageEntry> rows = messages(100);
  std::vector<double> micros;
  for (auto _ : state) {
    time_frame(*shown.platform, micros,
               [&] { shown.window->channel().messages.set(make_row_model(rows)); });
  }
  report(state, micros);
}
BENCHMARK(BM_HundredMessageSnapshot)->Unit(benchmark::kMicrosecond);

// Wheel steps of 60 px through the 100 messages and back: the update pass and the repaint,
// and how many rows each step builds.
void BM_WheelThroughTheMessages(benchmark::State& state) {
  gui();
  ShownWorkspace shown;
  shown.window->channel().channel_id.set("c1");
  shown.window->channel().messages.set(make_row_model(messages(100)));
  (void)shown.platform->render_now();
  ConversationArea& chat = shown.window->workspace()->chat;
  std::vector<double> micros;
  double built = 0;
  float direction = -60;
  float last_y = 0;
  // Weak handles keep a dropped row's block, so a new row never takes its address.
  const auto rows_in_view = [&chat] {
    std::vector<std::weak_ptr<MessageRow>> rows;
    const auto list = chat.message_list.instance();
    const ui::InstanceRange range = list->rows.instance_range();
    for (std::size_t i = range.first; i < range.end; ++i) {
      rows.push_back(list->rows.row_instance(i));
    }
    return rows;
  };
  std::vector<std::weak_ptr<MessageRow>> shown_rows = rows_in_view();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    (void)shown.platform->input().wheel(600, 400, 0, direction);
    benchmark::DoNotOptimize(shown.platform->render_now());
    micros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
    std::vector<std::weak_ptr<MessageRow>> now_shown = rows_in_view();
    built += static_cast<double>(std::count_if(
        now_shown.begin(), now_shown.end(), [&shown_rows](const std::weak_ptr<MessageRow>& r) {
          return std::none_of(shown_rows.begin(), shown_rows.end(),
                              [&r](const std::weak_ptr<MessageRow>& before) {
                                return !before.owner_before(r) && !r.owner_before(before);
                              });
        }));
    shown_rows = std::move(now_shown);
    // Turn at either end.
    const float y = chat.message_list.instance()->scroll.content.viewport_y.get_untracked();
    if (y == last_y) {
      direction = -direction;
    }
    last_y = y;
    QCoreApplication::sendPostedEvents();
  }
  report(state, micros);
  state.counters["rows_built_per_step"] = built / static_cast<double>(micros.size());
}
BENCHMARK(BM_WheelThroughTheMessages)->Unit(benchmark::kMicrosecond);

// From `active_dialog` 0 to the end of the first repaint with the dialog: building it (its
// children, the invite dialog's four chips) and drawing it. It closes again outside the
// timing.
void BM_DialogToFirstFrame(benchmark::State& state, Dialog dialog) {
  gui();
  ShownWorkspace shown;
  shown.window->connection().online.set(true);
  shown.window->channel().channel_name.set("general");
  // No fade: the first frame draws the whole dialog.
  shown.window->settings().reduce_motion.set(true);
  (void)shown.platform->render_now();
  for (auto _ : state) {
    shown.window->dialogs().active_dialog.set(dialog);
    benchmark::DoNotOptimize(shown.platform->render_now());
    state.PauseTiming();
    shown.window->dialogs().active_dialog.set(Dialog::none);
    (void)shown.platform->render_now();
    state.ResumeTiming();
  }
}
BENCHMARK_CAPTURE(BM_DialogToFirstFrame, invite, Dialog::invite)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_DialogToFirstFrame, join_link, Dialog::join_link)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// One step of a drag across the per-user volume slider at 1280 x 800, motion off: the
// pointer move, the read-out's new text, tracker 5's report to the core's callback and the
// frame that shows it. Each change is timed alone; the core's save debounce is not counted
// (the callback only counts).
void BM_UserVolumeDragStep(benchmark::State& state) {
  gui();
  ShownWorkspace shown;
  shown.window->settings().reduce_motion.set(true);
  std::uint64_t reports = 0;
  shown.window->voice().user_volume_changed.set_handler(
      [&reports](std::string, float) { ++reports; });
  shown.window->states().open_user_volume_dialog("qm_" + std::string(64, 'a'), "Ann", 0);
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

BENCHMARK_CAPTURE(BM_DialogToFirstFrame, new_channel, Dialog::new_channel)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_DialogToFirstFrame, channel_management, Dialog::channel_management)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_DialogToFirstFrame, confirm_delete_channel, Dialog::confirm_delete_channel)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_DialogToFirstFrame, settings, Dialog::settings)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// One wheel step over the open page and the frame that shows it, down and back up in turn.
void BM_SettingsPageWheelStep(benchmark::State& state) {
  gui();
  ShownWorkspace shown;
  shown.window->dialogs().active_dialog.set(Dialog::settings);
  (void)shown.platform->render_now();
  bool down = true;
  for (auto _ : state) {
    (void)shown.platform->input().wheel(640, 400, 0, down ? -40.0F : 40.0F);
    down = !down;
    benchmark::DoNotOptimize(shown.platform->render_now());
  }
}
BENCHMARK(BM_SettingsPageWheelStep)->Unit(benchmark::kMillisecond);

std::vector<ChannelEntry> channels(int count) {
  std::vector<ChannelEntry> rows;
  for (int i = 0; i < count; ++i) {
    char id[33];
    std::snprintf(id, sizeof id, "%032x", i);
    rows.push_back(ChannelEntry{id, "канал " + std::to_string(i), i % 7 == 0});
  }
  return rows;
}

// Wheel steps of one row (48 px) down a column of 10,000 channels and back: the event, the
// sync of the rows that enter and leave, and the repaint. Reports the rows alive at the end
// and how many the list shows.
void BM_WheelThroughTenThousandChannels(benchmark::State& state) {
  gui();
  ShownWorkspace shown;
  shown.window->connection().online.set(true);
  shown.window->channel().channels.set(make_row_model(channels(10'000)));
  (void)shown.platform->render_now();
  SidebarContent& column = shown.window->workspace()->channel_column;
  const float list_x = 72 + column.list.root.x.get_untracked() + 60;
  const float list_y = column.list.root.y.get_untracked() + 60;
  std::vector<double> micros;
  float direction = -48;
  int steps = 0;
  for (auto _ : state) {
    if (++steps % 2000 == 0) {
      direction = -direction;
    }
    time_frame(*shown.platform, micros,
               [&] { (void)shown.platform->input().wheel(list_x, list_y, 0, direction); });
  }
  report(state, micros);
  const ui::InstanceRange live = column.rows.instance_range();
  state.counters["live_rows"] = static_cast<double>(live.end - live.first);
  state.counters["visible_rows"] =
      std::ceil(column.list.root.height.get_untracked() / ChannelRow::kHeight);
  state.counters["offset"] = -column.list.content.viewport_y.get_untracked();
}
BENCHMARK(BM_WheelThroughTenThousandChannels)->Unit(benchmark::kMicrosecond);

// A snapshot's new model of 1,000 channels reaching the column: every live row goes, the rows
// in view are built for the new model, and the frame is repainted.
void BM_ThousandChannelModel(benchmark::State& state) {
  gui();
  ShownWorkspace shown;
  shown.window->connection().online.set(true);
  const std::vector<ChannelEntry> rows = channels(1000);
  std::vector<double> micros;
  for (auto _ : state) {
    time_frame(*shown.platform, micros,
               [&] { shown.window->channel().channels.set(make_row_model(rows)); });
  }
  report(state, micros);
}
BENCHMARK(BM_ThousandChannelModel)->Unit(benchmark::kMicrosecond);

// The empty state's switch from offline to online with no channel (the setup button dropped,
// the create-channel and have-link buttons built) and the frame that shows it, at
// 1280 x 800, motion off. Each switch is timed alone; going back offline is not.
void BM_EmptyStateGoesOnline(benchmark::State& state) {
  gui();
  ShownWorkspace shown;
  shown.window->settings().reduce_motion.set(true);
  (void)shown.platform->render_now();
  std::vector<double> micros;
  std::vector<double> cpu_micros;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    const double cpu_begin = thread_cpu_micros();
    shown.window->connection().online.set(true);
    benchmark::DoNotOptimize(shown.platform->render_now());
    cpu_micros.push_back(thread_cpu_micros() - cpu_begin);
    micros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin)
            .count());
    state.PauseTiming();
    shown.window->connection().online.set(false);
    (void)shown.platform->render_now();
    state.ResumeTiming();
  }
  report(state, micros);
  std::sort(cpu_micros.begin(), cpu_micros.end());
  state.counters["cpu_median_us"] = cpu_micros[cpu_micros.size() / 2];
  state.counters["cpu_p95_us"] = cpu_micros[cpu_micros.size() * 95 / 100];
}
BENCHMARK(BM_EmptyStateGoesOnline)->Unit(benchmark::kMicrosecond)->Iterations(500);

}  // namespace
}  // namespace qm::client
