#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <memory>

#include "client/ui/testing/pixel_probe.h"
#include "client/ui/window/main_window.h"
#include "ui/anim/ticker.h"
#include "ui/input/clipboard.h"
#include "ui/input/input_dispatcher.h"
#include "ui/property/event_step.h"
#include "ui/render/window.h"
#include "ui/text/qt_text_measurer.h"

namespace qm::client::testing {

// A main window shown in an offscreen window, for the screens' tests: text measured in the
// pinned default font, animations on a clock the test moves, a clipboard in memory. Motion is
// off unless a test switches it on; onboarding is completed unless a test starts it.
// Needs a QGuiApplication for the whole run.
class MainWindowFixture : public ::testing::Test {
 protected:
  explicit MainWindowFixture(int width = 1280, int height = 800) {
    context_->step_queue = &steps_;
    context_->ticker = &ticker_;
    context_->measurer = &measurer_;
    context_->clipboard = &clipboard_;
    context_->window = platform_;
    window_ = MainWindow::create(context_);
    window_->settings().reduce_motion.set(true);
    platform_->set_root(window_);
    platform_->resize(width, height);
  }

  // Drawn at the next `render()` or `frame()`: the first builds the screens.
  void resize(int width, int height) { platform_->resize(width, height); }

  // Runs the step work, the dynamic-node refresh and painting, as the event loop would.
  void render() { (void)platform_->render_now(); }

  // The clock moves on by `elapsed`; the running animations step to it.
  void advance(std::chrono::milliseconds elapsed) {
    now_ += elapsed;
    platform_->advance_animations();
  }

  [[nodiscard]] QImage frame() {
    render();
    return platform_->snapshot();
  }

  [[nodiscard]] ui::InputDispatcher& input() { return platform_->input(); }
  [[nodiscard]] ui::Window& platform() { return *platform_; }

  // Rounded image coordinates of a logical point, at the device pixel ratio.
  [[nodiscard]] static ui::Color pixel(const QImage& image, int x, int y) {
    return probe_pixel(image, x, y);
  }

  // Each colour channel within `tolerance`.
  [[nodiscard]] static ::testing::AssertionResult near(ui::Color actual, std::uint32_t rgb,
                                                       int tolerance = 2) {
    return near_colour(actual, rgb, tolerance);
  }

  ui::EventStepQueue steps_;
  ui::Ticker ticker_;
  ui::QtTextMeasurer measurer_{std::string(ui::kDefaultFontFamily)};
  ui::MemoryClipboard clipboard_;
  std::chrono::milliseconds now_{0};
  std::shared_ptr<ui::Window> platform_ = *ui::Window::create(
      ui::WindowServices{steps_, ticker_, measurer_, &clipboard_, [this] { return now_; }});
  std::shared_ptr<ui::TreeContext> context_ = std::make_shared<ui::TreeContext>();
  std::shared_ptr<MainWindow> window_;
};

}  // namespace qm::client::testing
