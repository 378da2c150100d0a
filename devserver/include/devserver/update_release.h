#pragma once

#include <optional>
#include <string_view>

// A client release the server hands out as files, byte for byte: the manifest, its signature and
// the installer. Each is served at one fixed path from one fixed name in the release folder;
// nothing of a request's path ever reaches the file system.
namespace qm::devserver {

inline constexpr std::string_view kReleasePath = "/updates/stable/linux-x86_64/";
inline constexpr std::string_view kManifestFile = "manifest.json";
inline constexpr std::string_view kSignatureFile = "manifest.sig";
inline constexpr std::string_view kInstallerFile = "Quillmoor-Setup.run";

// The file name a request target asks for, when it is exactly one of the three paths.
[[nodiscard]] std::optional<std::string_view> release_file_for(std::string_view target);

}  // namespace qm::devserver
