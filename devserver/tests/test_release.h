#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace qm::devserver::testing {

// A client release as a publisher would make one, for the server's --updates folder.
struct TestRelease {
  std::filesystem::path installer;           // the program handed out as the installer
  std::string origin = "https://localhost";  // where the server is reached; names the installer
  std::string version = "0.2.8";
  std::uint64_t sequence = 1;
  std::uint64_t expires_unix = 0;  // 0: a day from now
  std::string target = "linux-x86_64";
  // The installer padded with zeros to this size (a program still runs with them); 0: as it is.
  std::uint64_t installer_bytes = 0;
  bool other_key = false;  // signed with a key that is not the test key
};

// Writes manifest.json, the signature manifest.sig (made with the test secret key) and
// Quillmoor-Setup.run into `folder`, which is created when missing. Throws when a file cannot
// be written.
void write_test_release(const std::filesystem::path& folder, const TestRelease& release);

}  // namespace qm::devserver::testing
