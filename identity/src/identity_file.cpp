/*
 * Loads the sealed identity file, or on a first start creates it, and installs new sealed content
 * without a half-written state. A present file is unsealed and never written. A missing file leads
 * to create_identity. That function refuses to run when traces of an earlier account are present.
 * Otherwise it generates and seals a key and writes it through a temporary file.
 * write_identity_file first makes the temporary file durable. It then saves any replaced content
 * as identity.previous.dpapi by way of a pending file, and finally renames the temporary file over
 * the identity file.
 */
#include "identity/identity_file.h"

#include <system_error>
#include <utility>

#include "identity_path.h"
#include "platform/errc.h"

namespace qm::identity {
namespace {

namespace fs = std::filesystem;

// Syncing before close means the bytes are on disk before a later rename makes them the identity
// file. Otherwise a crash could leave an empty or partial file in place.
[[nodiscard]] error_code write_flush_close(platform::NewFile& file,
                                           std::span<const std::uint8_t> bytes) {
  if (auto ec = file.write_all(bytes)) {
    return ec;
  }
  if (auto ec = file.sync()) {
    return ec;
  }
  return file.close();
}

// symlink_status does not follow links, so a dangling link still counts as present. An error from
// the status call counts as absent.
[[nodiscard]] bool exists_without_following(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::symlink_status(path, ec);
  return !ec && status.type() != fs::file_type::not_found;
}

[[nodiscard]] IdentityResult<Identity> unseal_identity(std::span<const std::uint8_t> sealed,
                                                       const platform::DataProtection& protection) {
  auto plain = dpapi_protect(sealed, Protect::no, protection);
  if (!plain) {
    return plain.error();
  }
  // A protection failure stays a protection error. Plain content of the wrong length is
  // invalid_identity.
  if (plain->size() != kSecretKeyBytes) {
    return IdentityError(IdentityErrorKind::invalid_identity);
  }
  return Identity::from_secret_key(std::span<const std::uint8_t, kSecretKeyBytes>(plain->span()));
}

[[nodiscard]] IdentityResult<Identity> create_identity(const fs::path& identity_path,
                                                       const platform::DataProtection& protection) {
  // A missing identity file next to these is a lost account, which a fresh key would silently
  // replace.
  for (const auto extension : {kImportLockExtension, kImportPendingExtension, kPreviousExtension}) {
    if (exists_without_following(identity_sibling(identity_path, extension))) {
      return IdentityError(IdentityErrorKind::invalid_identity);
    }
  }
  if (identity_path.has_parent_path()) {
    if (auto ec = platform::create_private_directories(identity_path.parent_path())) {
      return IdentityError::io(ec);
    }
  }

  Identity identity = Identity::generate();
  auto sealed = dpapi_protect(identity.secret_key(), Protect::yes, protection);
  if (!sealed) {
    return sealed.error();
  }

  // Only the single instance of the program gets here, so a temporary file that exists can only
  // be left over from an interrupted first start.
  const fs::path temp_path = identity_sibling(identity_path, kCreatePendingExtension);
  (void)platform::remove_file(temp_path);
  auto temp_file = platform::NewFile::create(temp_path);
  if (!temp_file) {
    return IdentityError::io(temp_file.error());
  }
  // With no previous content the final move does not replace. So an identity file that appeared
  // meanwhile is kept, and this write fails instead.
  if (auto ec = write_identity_file({.previous_content = std::nullopt,
                                     .sealed_content = sealed->span(),
                                     .identity_path = identity_path,
                                     .temp_file = std::move(*temp_file)})) {
    (void)platform::remove_file(temp_path);
    return IdentityError::io(ec);
  }
  return identity;
}

}  // namespace

// Only the last extension is replaced: identity.dpapi becomes identity.previous.dpapi. A path
// without an extension gets the new one appended.
fs::path identity_sibling(const fs::path& identity_path, std::string_view extension) {
  fs::path sibling = identity_path;
  sibling.replace_extension(fs::path(extension));
  return sibling;
}

IdentityResult<Identity> load_or_create_identity(const fs::path& identity_path,
                                                 const platform::DataProtection& protection) {
  if (auto ec = check_identity_path(identity_path)) {
    return IdentityError::io(ec);
  }
  // No more than kMaxIdentityFileBytes is read, so a huge file cannot be loaded into memory.
  auto content = platform::read_file(identity_path, kMaxIdentityFileBytes);
  if (content) {
    return unseal_identity(*content, protection);
  }
  // No sealed key is that large, so the file counts as damaged and is left alone.
  if (content.error() == platform::errc::file_too_large) {
    return IdentityError(IdentityErrorKind::invalid_identity);
  }
  // Only "not found" leads to creating a key. Any other read failure is io, so an identity file
  // that cannot be read now never gets replaced.
  if (content.error() != boost::system::errc::no_such_file_or_directory) {
    return IdentityError::io(content.error());
  }
  return create_identity(identity_path, protection);
}

IdentityResult<platform::SecretBytes> dpapi_protect(std::span<const std::uint8_t> content,
                                                    Protect protect,
                                                    const platform::DataProtection& protection) {
  if (protect == Protect::yes) {
    auto sealed = protection.seal(content);
    if (!sealed) {
      return IdentityError(IdentityErrorKind::protection);
    }
    // The sealed bytes are copied into a wiping buffer so that both directions return the same
    // type.
    return platform::SecretBytes(*sealed);
  }
  auto plain = protection.unseal(content);
  if (!plain) {
    return IdentityError(IdentityErrorKind::protection);
  }
  return std::move(*plain);
}

error_code write_identity_file(IdentityFileWrite request) {
  if (auto ec = check_identity_path(request.identity_path)) {
    return ec;
  }
  if (auto ec = write_flush_close(request.temp_file, request.sealed_content)) {
    return ec;
  }
  // Without a previous file nothing is kept as previous; the temporary file is moved into place
  // without replacing.
  if (!request.previous_content) {
    return platform::move_file_durably(request.temp_file.path(), request.identity_path,
                                       platform::Replace::no);
  }

  const fs::path previous_pending =
      identity_sibling(request.identity_path, kPreviousPendingExtension);
  auto previous_file = platform::NewFile::create(previous_pending);
  if (!previous_file) {
    return previous_file.error();
  }
  // On failure the pending copy is removed and the identity file is untouched.
  if (auto ec = write_flush_close(*previous_file, *request.previous_content)) {
    (void)platform::remove_file(previous_pending);
    return ec;
  }
  // Replacing means only the most recently replaced content is kept as previous.
  if (auto ec = platform::move_file_durably(
          previous_pending, identity_sibling(request.identity_path, kPreviousExtension),
          platform::Replace::yes)) {
    (void)platform::remove_file(previous_pending);
    return ec;
  }
  // The one step that switches accounts: a rename, so the identity file is never a mixture.
  return platform::move_file_durably(request.temp_file.path(), request.identity_path,
                                     platform::Replace::yes);
}

}  // namespace qm::identity
