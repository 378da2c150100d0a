#include "platform/data_protection.h"

#include <sodium.h>

#include <array>
#include <cstdlib>
#include <string>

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

// The new key is written under a name of its own and then takes the key file's name only while
// that is free: a key once in place is never replaced, since that would lose every secret
// sealed with it.
Result<SecretBytes> create_key(const fs::path& key_file) {
  if (auto ec = create_private_directories(key_file.parent_path())) {
    return ec;
  }
  SecretBytes key(kKeyBytes);
  randombytes_buf(key.data(), key.size());

  std::array<std::uint8_t, 8> tag{};
  randombytes_buf(tag.data(), tag.size());
  std::array<char, tag.size() * 2 + 1> tag_hex{};
  sodium_bin2hex(tag_hex.data(), tag_hex.size(), tag.data(), tag.size());
  fs::path temp = key_file;
  temp += std::string(".") + tag_hex.data() + ".new";

  auto file = NewFile::create(temp);
  if (!file) {
    return file.error();
  }
  error_code ec = file->write_all(key.span());
  if (!ec) {
    ec = file->sync();
  }
  if (!ec) {
    ec = file->close();
  }
  if (!ec) {
    ec = move_file_durably(temp, key_file, Replace::no);
  }
  if (ec) {
    (void)remove_file(temp);
    return ec;
  }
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
