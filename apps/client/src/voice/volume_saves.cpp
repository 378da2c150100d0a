/*
 * Turns the two volume signals into profile changes. Each handler edits the shared profile under
 * its mutex, publishes the whole VolumeSettings while still holding the lock, and then arms the
 * save timer. The timer callback writes the profile and clears pending_ only when the write
 * succeeds, so a failed write stays pending for flush_at_exit. Handlers keep VolumeSaves alive
 * through a shared pointer but hold the window only weakly, so install needs the object to be
 * owned by a shared_ptr already.
 */
#include "client/src/voice/volume_saves.h"

#include "client/src/voice/user_volume.h"
#include "client/src/window/snapshot_rows.h"

namespace qm::client {

VolumeSaves::VolumeSaves(std::shared_ptr<SharedProfile> profile,
                         runtime::WatchSender<VolumeSettings> published,
                         std::unique_ptr<UiTimer> timer)
    : profile_(std::move(profile)), published_(std::move(published)), timer_(std::move(timer)) {}

void VolumeSaves::install(MainWindow& window) {
  auto self = shared_from_this();
  window.settings().microphone_volume_changed.set_handler(
      [self, handle = window.as_weak()](float value) {
        if (auto window = handle.upgrade()) self->microphone_volume_changed(*window, value);
      });
  window.voice().user_volume_changed.set_handler(
      [self, handle = window.as_weak()](std::string user_id, float value) {
        if (auto window = handle.upgrade()) self->user_volume_changed(*window, user_id, value);
      });
}

// Called with the profile locked, so the published value always matches the profile.
void VolumeSaves::publish() {
  published_.send(
      VolumeSettings{profile_->profile.user_volumes, profile_->profile.microphone_volume});
}

void VolumeSaves::microphone_volume_changed(MainWindow& window, float value) {
  // A value that volume_percent rejects (nullopt) changes nothing: there is no publish and no
  // save.
  auto percent = volume_percent(value, kMaxMicrophoneVolume);
  if (!percent) return;
  {
    std::lock_guard lock(profile_->mutex);
    profile_->profile.microphone_volume = *percent;
    publish();
  }
  // The save is armed after the lock is released, because the timer callback takes the same mutex
  // itself.
  schedule_save(window, Source::microphone);
}

void VolumeSaves::user_volume_changed(MainWindow& window, const std::string& user_id, float value) {
  std::uint16_t stored = 0;
  {
    std::lock_guard lock(profile_->mutex);
    switch (apply_user_volume(profile_->profile, user_id, value)) {
      case UserVolumeChange::ignored:
        return;
      case UserVolumeChange::map_full:
        // Dropping the change silently would leave the slider showing a volume nobody keeps.
        window.dialogs().dialog_status.set(
            "Громкость не сохранена: личная громкость уже задана для 200 участников.");
        return;
      case UserVolumeChange::stored:
      case UserVolumeChange::reset:
        break;
    }
    // The percent to show is read back from the map after apply_user_volume. A user without an
    // entry shows 100, the same default roster_rows uses.
    auto entry = profile_->profile.user_volumes.find(user_id);
    stored = entry == profile_->profile.user_volumes.end() ? 100 : entry->second;
    publish();
  }
  // Only the row with this user's id gets the new volume; every other row keeps its value.
  rebuild_voice_roster(window, [&](VoiceRosterEntry& row) {
    if (row.id == user_id) row.volume = stored;
  });
  schedule_save(window, Source::user);
}

void VolumeSaves::schedule_save(MainWindow& window, Source source) {
  pending_ = true;
  // The callback holds VolumeSaves weakly, so a destroyed object skips the write. It holds the
  // window weakly too, so the failure text is set only while the window exists.
  timer_->start(kSaveDelay, [weak = weak_from_this(), handle = window.as_weak(), source] {
    auto self = weak.lock();
    if (!self) return;
    std::lock_guard lock(self->profile_->mutex);
    if (save_profile(self->profile_->path, self->profile_->profile)) {
      self->pending_ = false;
      return;
    }
    // On failure pending_ stays true, so flush_at_exit tries the write once more.
    if (auto window = handle.upgrade()) {
      window->dialogs().dialog_status.set(
          source == Source::microphone
              ? "Не удалось сохранить громкость микрофона."
              : "Не удалось сохранить громкость на диск. Настройка действует до закрытия "
                "приложения.");
    }
  });
}

void VolumeSaves::flush_at_exit() {
  // Stopping the timer first keeps the timed save from running after the write made here.
  timer_->stop();
  if (!pending_) return;
  std::lock_guard lock(profile_->mutex);
  if (save_profile(profile_->path, profile_->profile)) pending_ = false;
}

}  // namespace qm::client
