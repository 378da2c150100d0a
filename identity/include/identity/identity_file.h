#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "identity/identity.h"
#include "identity/identity_error.h"
#include "platform/data_protection.h"
#include "platform/files.h"
#include "platform/secret_bytes.h"

namespace qm::identity {

// The identity file in the data folder and the files kept beside it, named by replacing the
// identity file's extension.
inline constexpr std::string_view kIdentityFileName = "identity.dpapi";
inline constexpr std::string_view kPreviousExtension = ".previous.dpapi";
inline constexpr std::string_view kPreviousPendingExtension = ".previous.pending";
inline constexpr std::string_view kImportPendingExtension = ".import.pending";
inline constexpr std::string_view kImportLockExtension = ".import.lock";
// A first identity file is written here and then moved into place, so a crash never leaves a
// half-written identity file behind; a leftover is stale and is not a trace of an account.
inline constexpr std::string_view kCreatePendingExtension = ".create.pending";

// A sealed key is a few dozen bytes; anything near this size cannot be one.
inline constexpr std::size_t kMaxIdentityFileBytes = 64 * 1024;

// `identity_path` with its extension replaced, e.g. identity.dpapi -> identity.import.lock.
[[nodiscard]] std::filesystem::path identity_sibling(const std::filesystem::path& identity_path,
                                                     std::string_view extension);

// Loads the identity sealed in `identity_path`, or on a first start creates a new one there.
// An existing file is never written. A missing file next to identity.import.lock,
// identity.import.pending or identity.previous.dpapi is damage, not a first start:
// invalid_identity, and nothing is created.
[[nodiscard]] IdentityResult<Identity> load_or_create_identity(
    const std::filesystem::path& identity_path, const platform::DataProtection& protection);

enum class Protect { no, yes };

// Protect::yes seals `content` with the user's key; Protect::no unseals it. Both directions
// return a wiping buffer, since one of them yields the plain key.
[[nodiscard]] IdentityResult<platform::SecretBytes> dpapi_protect(
    std::span<const std::uint8_t> content, Protect protect,
    const platform::DataProtection& protection);

struct IdentityFileWrite {
  // The identity file's content before this write; nullopt when there was no file.
  std::optional<std::span<const std::uint8_t>> previous_content;
  std::span<const std::uint8_t> sealed_content;
  std::filesystem::path identity_path;
  // A sibling of the identity file, freshly created; it receives the new content.
  platform::NewFile temp_file;
};

// Installs the new sealed content as the identity file. The replaced content is first kept in
// identity.previous.dpapi; the final step is a single rename, so the identity file is always
// either the old or the new one. On a failure the temporary file stays for the caller to remove.
[[nodiscard]] error_code write_identity_file(IdentityFileWrite request);

}  // namespace qm::identity
