#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/errc.h"
#include "ui/model/component.h"

class QImage;
class QWindow;

namespace qm::ui {

class Clipboard;
class EventStepQueue;
class InputDispatcher;
class TextMeasurer;
class Ticker;

// The services a window drives; they outlive it.
struct WindowServices {
  EventStepQueue& step_queue;
  Ticker& ticker;
  const TextMeasurer& measurer;
  Clipboard* clipboard = nullptr;
  // The animation clock's source; steady time since the window was made when empty.
  std::function<std::chrono::milliseconds()> clock;
};

// The accessibility side of a window (`enable_accessibility` makes it), told what it must
// follow.
class WindowAccessibility {
 public:
  virtual ~WindowAccessibility() = default;
  // `component`'s items leave the window: from its teardown, before any of it goes.
  virtual void items_unregistered(const Component& component) = 0;
  // After every frame, with the tree refreshed: the time to report what changed.
  virtual void frame_finished() = 0;
};

// A top-level Qt window showing one component tree. Paints on demand: property writes that
// change what is drawn ask for one frame, frames coalesce, and a frame repaints only the
// changed areas, only while the window is exposed. Between frames it runs the work queued
// for after each event step and refreshes the tree's dynamic nodes; while an animation
// runs it advances the ticker once per frame, and stops its timer when the last one ends.
// Home: the thread of the QGuiApplication. Needs a QGuiApplication.
class Window final : public WindowAdapter {
 public:
  [[nodiscard]] static Result<std::shared_ptr<Window>> create(WindowServices services);
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // The tree shown; held weakly (the tree's owner keeps it). Its root item gets the
  // window's size.
  void set_root(const ComponentRc& root);

  void show();
  void hide();
  void resize(int width, int height);
  [[nodiscard]] int width() const;
  [[nodiscard]] int height() const;
  [[nodiscard]] bool is_visible() const;

  // What a close request (title-bar button, Alt+F4) does.
  enum class CloseAnswer { close, hide, keep_open };
  void on_close_requested(std::function<CloseAnswer()> handler);

  // Runs `handler` once, from the event loop, after the first frame has been handed to the
  // display: where work the first frame does not need waits for it.
  void on_first_frame_shown(std::function<void()> handler);

  // Asks for a frame; several requests before it runs make one frame.
  void request_frame();
  // Runs the step work, the dynamic-node refresh and painting now, exposed or not; for
  // snapshots and tests. Answers the bounds of the repainted area in logical pixels, all
  // zero when nothing changed.
  ItemRect render_now();

  // Frames run so far (each refreshes the tree and paints what changed). An idle window
  // runs none.
  [[nodiscard]] std::uint64_t frame_count() const;

  // True while the frame timer runs: only while some animation does.
  [[nodiscard]] bool frame_timer_running() const;
  // One step of the frame timer: the ticker to the clock's time, then a frame; the timer
  // stops once nothing animates.
  void advance_animations();

  // The whole window as drawn, at the device pixel ratio.
  [[nodiscard]] QImage snapshot();
  [[nodiscard]] Result<void> save_snapshot(const std::filesystem::path& file);

  // Each open popup of the dispatcher shows in a Qt popup window of its own, the last
  // opened on top: at the window's global position plus the popup's window coordinates,
  // as big as the popup's root, shown while this window is. A click outside it closes the
  // popup.
  [[nodiscard]] std::vector<QWindow*> popup_windows();
  // Popup `index` (counted as in `popup_windows()`) as drawn; a null image when there is
  // none.
  [[nodiscard]] QImage popup_snapshot(std::size_t index);

  // The tree shown, while it lives.
  [[nodiscard]] ComponentRc root() const;
  [[nodiscard]] InputDispatcher& input();
  InputDispatcher* input_dispatcher() override { return &input(); }
  [[nodiscard]] QWindow& qt_window();

  // Paint records, input handles and the accessibility side let go of the component's
  // items at once.
  void unregister_items(const Component& component) override;
  // Whether the window still paints from a record of an item of `component`.
  [[nodiscard]] bool has_paint_records_of(const ComponentWeak& component) const;

  // Owned by the window from now on; replaces an earlier one.
  void set_accessibility(std::unique_ptr<WindowAccessibility> accessibility);
  [[nodiscard]] WindowAccessibility* accessibility() const;
  // The window that `qt` (its own Qt window or one of its popups' windows) belongs to.
  [[nodiscard]] static Window* from_qt(const QWindow* qt);
  // The root of the tree a Qt window of this window shows: the main tree or a popup's.
  [[nodiscard]] ComponentRc root_shown_in(const QWindow& qt) const;
  // The Qt window that shows the tree of `root` (the main tree or an open popup's).
  [[nodiscard]] QWindow* qt_window_showing(const Component& root) const;

  struct Impl;

 private:
  explicit Window(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace qm::ui
