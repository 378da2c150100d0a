/*
 * Test helpers for files. TempFolder makes a fresh folder under the system temporary directory
 * with mkdtemp and removes it and everything in it in its destructor, so the folder exists exactly
 * for the object's life. operator/ only joins a name onto the path; it creates nothing. The free
 * functions write and read whole files as text or bytes and report permission bits.
 */
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::platform::testing {

// A fresh folder for one test, removed with everything in it when the test ends.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quillmoor-test-XXXXXX").string();
    // mkdtemp rewrites the six X's in place, which is why the pattern is a writable std::string
    // and not a path. On failure the test is marked failed but construction still finishes.
    if (::mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "mkdtemp failed";
    }
    path_ = pattern;
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    // The error_code overload keeps removal from throwing inside a destructor; a folder that
    // cannot be removed is left behind without a report.
    std::filesystem::remove_all(path_, ignored);
  }

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] std::filesystem::path operator/(std::string_view name) const {
    return path_ / name;
  }

 private:
  std::filesystem::path path_;
};

inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

inline void write_text(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The file's content, or "<missing>" when it cannot be read.
inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return "<missing>";
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // ASSERT_TRUE in a void function fails the current test and returns from this helper only, not
  // from the test body.
  ASSERT_TRUE(out.good()) << path;
}

[[nodiscard]] inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline unsigned permissions_of(const std::filesystem::path& path) {
  struct stat status {};
  // lstat describes a symbolic link itself, not its target; 0 stands for a path that cannot be
  // examined.
  if (::lstat(path.c_str(), &status) != 0) {
    return 0;
  }
  // 07777 keeps the setuid, setgid and sticky bits along with rwx and drops the file-type bits.
  return status.st_mode & 07777;
}

}  // namespace qm::platform::testing
