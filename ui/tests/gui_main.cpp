#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSemaphore>
#include <QThreadPool>
#include <memory>

namespace {

// Qt's raster engine splits large fills over the global thread pool, which starts threads on
// demand (more of them on a busy machine, where the running ones finish late) and ends them
// after half a minute without work. Each thread holds kilobytes of heap (its QThread, its
// thread-local storage, its event dispatcher's main context), so the tests that check that
// repeated work leaves the heap flat would measure the machine's load. The pool is filled to
// its limit once and kept for the whole run.
void start_every_pool_thread() {
  QThreadPool& pool = *QThreadPool::globalInstance();
  pool.setExpiryTimeout(-1);
  const int threads = pool.maxThreadCount();
  // Shared with the tasks: the last of them may still be leaving `released` when this returns.
  struct Gate {
    QSemaphore started;
    QSemaphore released;
  };
  const auto gate = std::make_shared<Gate>();
  for (int i = 0; i < threads; ++i) {
    // Each task keeps its thread until all of them run, so every one gets a thread of its own.
    pool.start([gate] {
      gate->started.release();
      gate->released.acquire();
    });
  }
  gate->started.acquire(threads);
  gate->released.release(threads);
}

// Windows, fonts and the clipboard need a GUI application for the whole run.
class GuiEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    start_every_pool_thread();
  }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[8] = "ui_test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QGuiApplication> app_;
};

[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace
