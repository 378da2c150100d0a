/*
 * Helpers for platform tests: a fresh temporary folder removed with its content on destruction,
 * plus small functions that build byte vectors and write, read and inspect files by path.
 */
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace qm::platform::testing {

// A fresh folder for one test, removed with everything in it when the test ends.
class TestFolder {
 public:
  TestFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qm-platform-XXXXXX").string();
    // mkdtemp fills in the six X characters inside the buffer and creates the folder; on failure
    // the test is marked failed and path_ keeps the unchanged pattern.
    if (::mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "mkdtemp failed";
    }
    path_ = pattern;
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;
  // Errors are ignored so the destructor cannot throw.
  ~TestFolder() {
    std::error_code ignored;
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
  // Binary and truncating, so the file holds exactly the text; failures are not reported.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The file's content, or "<missing>" when it cannot be read.
inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as "<missing>", which tests compare against directly.
  if (!in) {
    return "<missing>";
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline unsigned permissions_of(const std::filesystem::path& path) {
  struct stat status {};
  // lstat reports a link's own mode, not its target's; a missing entry gives 0.
  if (::lstat(path.c_str(), &status) != 0) {
    return 0;
  }
  // 07777 keeps the permission bits plus setuid, setgid and sticky, dropping the file type.
  return status.st_mode & 07777;
}

}  // namespace qm::platform::testing
