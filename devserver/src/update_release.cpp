/*
 * Maps a request target to a release file name only when it is kReleasePath followed by exactly
 * one of the three names.
 */
#include "devserver/update_release.h"

namespace qm::devserver {

std::optional<std::string_view> release_file_for(std::string_view target) {
  if (!target.starts_with(kReleasePath)) {
    return std::nullopt;
  }
  const std::string_view name = target.substr(kReleasePath.size());
  for (std::string_view file : {kManifestFile, kSignatureFile, kInstallerFile}) {
    if (name == file) {
      // The returned view is the matching constant, not a slice of `target`.
      return file;
    }
  }
  return std::nullopt;
}

}  // namespace qm::devserver
