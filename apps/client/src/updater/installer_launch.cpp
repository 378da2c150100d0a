#include "client/src/updater/installer_launch.h"

#include "client/src/updater/update_base_url.h"
#include "client/src/updater/update_history.h"
#include "identity/sha256.h"
#include "platform/process.h"
#include "readers/hex.h"

namespace qm::client::updater {

UpdateResult<void> launch_verified_installer(const UpdaterEnvironment& environment,
                                             const std::filesystem::path& installer_path) {
  if (installer_path.filename() != kInstallerFile || !installer_path.has_parent_path()) {
    return update_error("Недопустимый путь установщика");
  }
  auto updates = lock_updates(installer_path.parent_path());
  if (!updates) {
    return update_error(updates.error());
  }
  auto manifest_bytes = read_update_file(*updates, kPendingManifestFile, kPendingManifestCapBytes);
  if (!manifest_bytes) {
    return update_error(manifest_bytes.error());
  }
  auto signature_bytes =
      read_update_file(*updates, kPendingSignatureFile, kPendingSignatureCapBytes);
  if (!signature_bytes) {
    return update_error(signature_bytes.error());
  }
  auto history = load_update_history(*updates);
  if (!history) {
    return update_error(history.error());
  }
  // A missing history has an empty origin, which the rule refuses.
  auto base = update_base_url(history->origin);
  if (!base) {
    return update_error(base.error());
  }
  if (base->host.empty()) {
    return update_error("История обновлений повреждена");
  }
  auto manifest = environment.verify(*manifest_bytes, *signature_bytes, base->host);
  if (!manifest) {
    return update_error(manifest.error());
  }
  const std::string digest = readers::to_hex(identity::Sha256::of(*manifest_bytes));
  auto newer = check_update_version(*manifest, digest, *history);
  if (!newer) {
    return update_error(newer.error());
  }
  if (!*newer) {
    return update_error("Эта версия уже установлена");
  }

  if (auto checked = check_update_folder(*updates, kInstallerFile); !checked) {
    return checked;
  }
  // The file that runs must be the file that was hashed. Another process of this user may still
  // open the installer for writing, so the hash is taken over a sealed copy and the process is
  // started from that copy, never from the file or its name again.
  auto installer = updates->folder().open_for_reading(kInstallerFile);
  if (!installer) {
    return update_error("Не удалось открыть установщик");
  }
  auto sealed = seal_verified_installer(*installer, *manifest);
  if (!sealed) {
    return update_error(sealed.error());
  }
#if !QUILLMOOR_DISTRIBUTION_BUILD
  if (environment.after_installer_verified) {
    environment.after_installer_verified();
  }
#endif
  auto started = platform::start_process(*sealed, installer_path,
                                         {kCloseApplicationsSwitch, kRestartApplicationsSwitch});
  if (!started) {
    return update_error("Windows не удалось запустить установщик");
  }
  return {};
}

}  // namespace qm::client::updater
