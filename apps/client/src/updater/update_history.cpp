/*
 * Keeps the update history: one JSON record of the last accepted manifest's sequence, version,
 * digest and origin, in the updates folder. prepare_update_history loads the record, treating a
 * missing file as a default History, and checks the offered manifest against the running version
 * and the record. It then saves the new record and, when the release is newer, looks for an
 * installer already in the folder. A rollback in version or sequence, or a changed manifest under
 * a recorded sequence, is refused; a corrupt record stays an error and is not reset.
 */
#include "client/src/updater/update_history.h"

#include <array>
#include <nlohmann/json.hpp>

#include "identity/semantic_version.h"
#include "readers/json_record.h"

namespace qm::client::updater {
namespace {

using identity::parse_semantic_version;
using identity::ReleaseManifest;

constexpr char kNoAccess[] = "Нет доступа к истории обновлений";
constexpr char kCorrupt[] = "История обновлений повреждена; автоматический сброс запрещён";
constexpr char kBadAppVersion[] = "Некорректная версия приложения";
constexpr char kBadUpdateVersion[] = "Некорректная версия обновления";
constexpr char kRollback[] = "Устаревшее обновление отклонено: откат версии запрещён";
constexpr char kHistoryVersionBroken[] = "История обновлений повреждена";
constexpr char kOlderOrChanged[] = "Устаревшее или изменённое обновление отклонено";
constexpr char kCannotPrepare[] = "Не удалось подготовить историю обновлений";
constexpr char kInstallerInaccessible[] = "Нет доступа к подготовленному установщику";

// Reading and writing share this table, so the keys and their order always agree.
constexpr std::array<readers::JsonField<History>, 4> kHistoryFields = {{
    {"sequence", &History::sequence},
    {"version", &History::version},
    {"manifest_sha256", &History::manifest_sha256},
    {"origin", &History::origin},
}};

}  // namespace

std::optional<History> read_history(std::string_view bytes) {
  return readers::read_json_record(bytes, kHistoryFields);
}

// ordered_json keeps the table's order, and dump(-1) writes it on one line without indentation.
UpdateResult<std::string> write_history(const History& history) {
  nlohmann::ordered_json record;
  for (const auto& field : kHistoryFields) {
    // Each field holds a member pointer in a variant; the visit copies that member's value under
    // its key.
    std::visit([&](auto member) { record[std::string(field.key)] = history.*member; },
               field.member);
  }
  try {
    return UpdateResult<std::string>(boost::system::in_place_value, record.dump(-1));
  } catch (const nlohmann::json::type_error&) {
    // dump refuses text that is not valid UTF-8.
    return update_error<std::string>(kCannotPrepare);
  }
}

UpdateResult<History> load_update_history(const UpdatesFolder& updates) {
  // The query does not follow a link, so a link under the name (even a dangling one) is refused
  // by the read below instead of passing for a missing history.
  const auto kind = updates.folder().entry_kind(kHistoryFile);
  // The kind query itself failed, which differs from a missing file.
  if (!kind) {
    return kNoAccess;
  }
  // Only a missing entry counts as no history. A default History then passes the checks as a first
  // update.
  if (*kind == platform::EntryKind::missing) {
    return History{};
  }
  auto bytes = read_update_file(updates, kHistoryFile, kHistoryCapBytes);
  if (!bytes) {
    return bytes.error();
  }
  auto history =
      read_history(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!history) {
    // Bytes that do not parse as the record are an error, so a damaged history can never lower the
    // rollback floor.
    return kCorrupt;
  }
  return std::move(*history);
}

// For example, with version 1.2.0 running and a record of sequence 5, version 1.2.5 and digest X:
// a manifest of sequence 6 and version 1.3.0 gives true. Sequence 5 with a different digest is
// refused. Version 1.2.0 gives false without an error.
UpdateResult<bool> check_update_version(const ReleaseManifest& manifest,
                                        std::string_view manifest_sha256, const History& history,
                                        std::string_view running_version) {
  const auto running = parse_semantic_version(running_version);
  if (!running) {
    return update_error<bool>(kBadAppVersion);
  }
  const auto offered = parse_semantic_version(manifest.version);
  if (!offered) {
    return update_error<bool>(kBadUpdateVersion);
  }
  // These checks run before the record is consulted, so even an empty history refuses an older
  // version.
  if (*offered < *running || manifest.sequence < history.sequence) {
    return update_error<bool>(kRollback);
  }
  // A zero sequence counts as no record, so the recorded version is not parsed.
  if (history.sequence != 0) {
    const auto recorded = parse_semantic_version(history.version);
    if (!recorded) {
      return update_error<bool>(kHistoryVersionBroken);
    }
    if (*offered < *recorded ||
        (manifest.sequence == history.sequence && manifest_sha256 != history.manifest_sha256)) {
      return update_error<bool>(kOlderOrChanged);
    }
  }
  // An equal version is not an error; it means no update is needed.
  return *offered > *running;
}

UpdateResult<PreparedUpdate> prepare_update_history(const UpdatesFolder& updates,
                                                    const ReleaseManifest& manifest,
                                                    const std::string& manifest_sha256,
                                                    const std::string& origin) {
  auto history = load_update_history(updates);
  if (!history) {
    return history.error();
  }
  // The three-argument call relies on the running version given by the declaration's default.
  auto newer = check_update_version(manifest, manifest_sha256, *history);
  if (!newer) {
    return newer.error();
  }
  // The record is rewritten even when the release is not newer, so the newest verified sequence
  // and digest are kept.
  auto written = write_history({manifest.sequence, manifest.version, manifest_sha256, origin});
  if (!written) {
    return written.error();
  }
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(written->data()), written->size());
  if (auto saved = save_update_file(updates, kHistoryFile, bytes); !saved) {
    return saved.error();
  }
  // Not newer ends here, after the record was saved; the caller reports NoUpdate.
  if (!*newer) {
    return PreparedUpdate{};
  }

  if (auto checked = check_update_folder(updates, kInstallerFile); !checked) {
    return checked.error();
  }
  auto installer = updates.folder().open_for_reading(kInstallerFile);
  if (!installer) {
    // A missing installer is not an error; the caller downloads it.
    if (installer.error() == boost::system::errc::no_such_file_or_directory) {
      return PreparedUpdate{.newer = true, .installer = std::nullopt};
    }
    // A link error gets the shared links text rather than the plain inaccessible message.
    if (installer.error() == boost::system::errc::too_many_symbolic_link_levels) {
      return update_error<PreparedUpdate>(kLinksRefusedText);
    }
    return update_error<PreparedUpdate>(kInstallerInaccessible);
  }
  // An installer that does not match is downloaded again; its failure is not the check's.
  if (!verify_installer(*installer, manifest)) {
    return PreparedUpdate{.newer = true, .installer = std::nullopt};
  }
  // The path is returned only after the existing file passed verify_installer against this
  // manifest.
  return PreparedUpdate{.newer = true, .installer = updates.path() / kInstallerFile};
}

}  // namespace qm::client::updater
