#pragma once

#include <memory>
#include <string>

#include "client/src/startup/ui_timer.h"
#include "client/src/voice/volume_settings.h"
#include "client/src/window/commands.h"
#include "runtime/watch.h"

namespace qm::client {

// The microphone slider and the per-user volume popup: every change is live at once (published
// to the worker as VolumeSettings, shown in the voice roster), and the profile is written 300 ms
// after the last change of either, or at exit. UI thread only.
class VolumeSaves : public std::enable_shared_from_this<VolumeSaves> {
 public:
  static constexpr std::chrono::milliseconds kSaveDelay{300};

  VolumeSaves(std::shared_ptr<SharedProfile> profile,
              runtime::WatchSender<VolumeSettings> published, std::unique_ptr<UiTimer> timer);

  // Installs `microphone_volume_changed`, then `user_volume_changed`.
  void install(MainWindow& window);

  void microphone_volume_changed(MainWindow& window, float value);
  void user_volume_changed(MainWindow& window, const std::string& user_id, float value);

  // Writes a change that is still waiting; a failure is ignored, the program is ending.
  void flush_at_exit();
  [[nodiscard]] bool save_pending() const { return pending_; }

 private:
  enum class Source { microphone, user };
  void publish();
  void schedule_save(MainWindow& window, Source source);

  std::shared_ptr<SharedProfile> profile_;
  runtime::WatchSender<VolumeSettings> published_;
  std::unique_ptr<UiTimer> timer_;
  bool pending_ = false;
};

}  // namespace qm::client
