/*
 * Builds a signed release folder for tests. copy_installer copies the given program into the
 * folder, pads it with zeros to a requested size and computes a SHA-256 of the result as it
 * writes. write_test_release then writes a JSON manifest naming the installer's URL, size and
 * hash, and signs the exact manifest text with the test update key, or with a key made from a
 * fixed seed. The order matters: the manifest needs the installer's size and hash, and the
 * signature covers the manifest bytes exactly as they were dumped.
 */
#include "test_release.h"

#include <sodium.h>

#include <array>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "devserver/update_release.h"
#include "identity/testing/update_test_key.h"

namespace qm::devserver::testing {
namespace {

namespace fs = std::filesystem;

std::string hex_of(const std::uint8_t* bytes, std::size_t size) {
  // sodium_bin2hex writes a closing NUL, so the buffer has room for one more character, which is
  // dropped afterwards: 32 bytes give 65 characters and then 64.
  std::string hex(size * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes, size);
  hex.pop_back();
  return hex;
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Only the flush is checked, and any failed write leaves the stream in a failed state that makes
  // it fail.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

// Copies the program in, pads it, makes it executable and gives its size and SHA-256.
std::pair<std::uint64_t, std::string> copy_installer(const TestRelease& release,
                                                     const fs::path& target) {
  std::ifstream in(release.installer, std::ios::binary);
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!in || !out) throw std::runtime_error("cannot copy " + release.installer.string());
  crypto_hash_sha256_state hash;
  crypto_hash_sha256_init(&hash);
  std::vector<char> chunk(1 << 20);
  std::uint64_t size = 0;
  auto put = [&](std::size_t count) {
    crypto_hash_sha256_update(&hash, reinterpret_cast<const unsigned char*>(chunk.data()), count);
    out.write(chunk.data(), static_cast<std::streamsize>(count));
    size += count;
  };
  // The final read falls short and reports failure, but gcount() still counts what it got, so the
  // tail is copied too: a 2.5 MiB file gives two full 1 MiB chunks and then 0.5 MiB.
  while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
    put(static_cast<std::size_t>(in.gcount()));
  }
  // The chunk is zeroed so that the padding written below consists of zeros, and those zeros are
  // hashed as well.
  std::fill(chunk.begin(), chunk.end(), '\0');
  // A target size at or below the copied size adds nothing and never truncates; 0 leaves the
  // program as it is.
  while (size < release.installer_bytes) {
    // For a 1.2 MiB program padded to 3 MiB, this writes 1 MiB and then 0.8 MiB.
    put(static_cast<std::size_t>(
        std::min<std::uint64_t>(chunk.size(), release.installer_bytes - size)));
  }
  if (!out.flush()) throw std::runtime_error("cannot write " + target.string());
  // owner_all replaces the file's permissions with read, write and execute for the owner only.
  fs::permissions(target, fs::perms::owner_all);
  std::array<std::uint8_t, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256_final(&hash, digest.data());
  return {size, hex_of(digest.data(), digest.size())};
}

}  // namespace

void write_test_release(const fs::path& folder, const TestRelease& release) {
  fs::create_directories(folder);
  const auto [size, sha256] = copy_installer(release, folder / kInstallerFile);
  // An expiry of 0 means 24 hours from now, in Unix seconds.
  const std::uint64_t expires =
      release.expires_unix != 0
          ? release.expires_unix
          : static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch() + std::chrono::hours(24))
                    .count());
  // ordered_json keeps the fields in the order they are set, and the signature below covers
  // exactly this dumped text.
  nlohmann::ordered_json manifest;
  manifest["schema"] = 1;
  manifest["app_id"] = "Quillmoor";
  manifest["channel"] = "stable";
  manifest["target"] = release.target;
  manifest["version"] = release.version;
  manifest["sequence"] = release.sequence;
  manifest["expires_unix"] = expires;
  manifest["installer_url"] =
      release.origin + std::string(kReleasePath) + std::string(kInstallerFile);
  manifest["size_bytes"] = size;
  manifest["sha256"] = sha256;
  const std::string text = manifest.dump();
  write_text(folder / kManifestFile, text);

  auto key = identity::testing::update_test_key();
  if (release.other_key) {
    std::array<std::uint8_t, crypto_sign_SEEDBYTES> seed{};
    // The fixed seed gives the same other key pair on every run.
    seed.fill(7);
    crypto_sign_seed_keypair(key.public_key.data(), key.secret_key.data(), seed.data());
  }
  const auto signature = identity::testing::sign_release(
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), key.secret_key);
  // The signature is stored as hexadecimal text followed by a newline.
  write_text(folder / kSignatureFile, hex_of(signature.data(), signature.size()) + "\n");
}

}  // namespace qm::devserver::testing
