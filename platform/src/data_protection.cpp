#include "platform/data_protection.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/process.h"

namespace qm::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;

// Sealed data: the format version, then the nonce; this header is authenticated as associated
// data, so neither can be changed unnoticed. The ciphertext and its tag follow.
constexpr std::uint8_t kFormatVersion = 1;
constexpr std::size_t kHeaderBytes = 1 + kNonceBytes;

constexpr char kKeyFolderName[] = "quillmoor";
constexpr char kKeyFileName[] = "master.key";

void init_sodium() {
  // Fails only without a usable random source, and then no key could be made.
  if (sodium_init() < 0) {
    std::abort();
  }
}

Result<SecretBytes> read_key(const fs::path& key_file) {
  auto bytes = read_file(key_file, kKeyBytes);
  if (!bytes) {
    if (bytes.error() == errc::file_too_large) {
      return errc::invalid_key_file;
    }
    return bytes.error();
  }
  SecretBytes key(*bytes);
  sodium_memzero(bytes->data(), bytes->size());
  if (key.size() != kKeyBytes) {
    return errc::invalid_key_file;
  }
  return key;
}

constexpr std::string_view kTemporarySuffix = ".new";
constexpr std::size_t kNameTagBytes = 8;
// A new temporary name is drawn only when a start elsewhere removed the last one at the moment
// it was made.
constexpr int kCreateAttempts = 3;

// "master.key.<16 lower-case hexadecimal digits>.new", next to the key.
fs::path temporary_name(const fs::path& key_file) {
  std::array<std::uint8_t, kNameTagBytes> tag{};
  randombytes_buf(tag.data(), tag.size());
  std::array<char, tag.size() * 2 + 1> tag_hex{};
  sodium_bin2hex(tag_hex.data(), tag_hex.size(), tag.data(), tag.size());
  fs::path temp = key_file;
  temp += std::string(".") + tag_hex.data() + std::string(kTemporarySuffix);
  return temp;
}

bool is_temporary_name(std::string_view name, std::string_view key_name) {
  if (!name.starts_with(key_name) || !name.ends_with(kTemporarySuffix)) {
    return false;
  }
  name.remove_prefix(key_name.size());
  name.remove_suffix(kTemporarySuffix.size());
  return name.size() == kNameTagBytes * 2 + 1 && name.front() == '.' &&
         std::ranges::all_of(name.substr(1), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// A process killed while it wrote a new key leaves its temporary behind. Its lock went with it,
// while a writer that still runs holds its own, so only the abandoned ones go.
void remove_abandoned_temporaries(const fs::path& key_file) {
  const std::string key_name = key_file.filename().string();
  remove_abandoned_files(key_file.parent_path(), [&key_name](std::string_view name) {
    return is_temporary_name(name, key_name);
  });
}

Result<NewFile> create_temporary(const fs::path& key_file) {
  Result<NewFile> file = NewFile::create_locked(temporary_name(key_file));
  for (int attempt = 1; attempt < kCreateAttempts && !file &&
                        file.error() == boost::system::errc::no_such_file_or_directory;
       ++attempt) {
    file = NewFile::create_locked(temporary_name(key_file));
  }
  return file;
}

// The new key is written under a name of its own and then takes the key file's name only while
// that is free: a key once in place is never replaced, since that would lose every secret
// sealed with it. The temporary stays open, and so locked, until it has its final name.
Result<SecretBytes> create_key(const fs::path& key_file) {
  if (auto ec = create_private_directories(key_file.parent_path())) {
    return ec;
  }
  SecretBytes key(kKeyBytes);
  randombytes_buf(key.data(), key.size());

  auto file = create_temporary(key_file);
  if (!file) {
    return file.error();
  }
  const fs::path temp = file->path();
  error_code ec = file->write_all(key.span());
  if (!ec) {
    ec = file->sync();
  }
  if (!ec) {
    ec = move_file_durably(temp, key_file, Replace::no);
  }
  if (ec) {
    (void)remove_file(temp);
    return ec;
  }
  // The key was on the disk before it took its name; closing only lets the lock go.
  (void)file->close();
  return key;
}

}  // namespace

Result<DataProtection> DataProtection::for_current_user() {
  auto folder = user_config_folder();
  if (!folder) {
    return folder.error();
  }
  return with_key_file(*folder / kKeyFolderName / kKeyFileName);
}

Result<DataProtection> DataProtection::with_key_file(const fs::path& key_file) {
  init_sodium();
  remove_abandoned_temporaries(key_file);
  auto key = read_key(key_file);
  if (!key && key.error() == boost::system::errc::no_such_file_or_directory) {
    key = create_key(key_file);
    // Another process created the key in the meantime: theirs is the one to use.
    if (!key && key.error() == boost::system::errc::file_exists) {
      key = read_key(key_file);
    }
  }
  if (!key) {
    return key.error();
  }
  return DataProtection(std::move(*key));
}

DataProtection::DataProtection(SecretBytes key) noexcept : key_(std::move(key)) {}

Result<std::vector<std::uint8_t>> DataProtection::seal(std::span<const std::uint8_t> plain) const {
  if (plain.size() > crypto_aead_xchacha20poly1305_ietf_MESSAGEBYTES_MAX) {
    return boost::system::errc::make_error_code(boost::system::errc::value_too_large);
  }
  std::vector<std::uint8_t> sealed(kHeaderBytes + plain.size() + kTagBytes);
  sealed[0] = kFormatVersion;
  std::uint8_t* nonce = sealed.data() + 1;
  randombytes_buf(nonce, kNonceBytes);
  crypto_aead_xchacha20poly1305_ietf_encrypt(sealed.data() + kHeaderBytes, nullptr, plain.data(),
                                             plain.size(), sealed.data(), kHeaderBytes, nullptr,
                                             nonce, key_.data());
  return sealed;
}

Result<SecretBytes> DataProtection::unseal(std::span<const std::uint8_t> sealed) const {
  if (sealed.empty()) {
    return errc::unseal_failed;
  }
  if (sealed[0] != kFormatVersion) {
    return errc::unknown_format;
  }
  if (sealed.size() < kHeaderBytes + kTagBytes) {
    return errc::unseal_failed;
  }
  SecretBytes plain(sealed.size() - kHeaderBytes - kTagBytes);
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(
          plain.data(), nullptr, nullptr, sealed.data() + kHeaderBytes,
          sealed.size() - kHeaderBytes, sealed.data(), kHeaderBytes, sealed.data() + 1,
          key_.data()) != 0) {
    return errc::unseal_failed;
  }
  return plain;
}

}  // namespace qm::platform
