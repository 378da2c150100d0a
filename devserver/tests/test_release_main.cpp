// quillmoor-test-release: writes a signed client release for `quillmoor-devserver --updates`.
//
//   quillmoor-test-release --out DIR --installer PROGRAM [--origin URL] [--version V]
//                          [--sequence N] [--expires UNIX] [--target T] [--installer-bytes N]
//                          [--other-key yes]
#include <charconv>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "test_release.h"

namespace {

// The whole text must be consumed: "12x" stops at x and is refused, and "" and "-1" parse nothing.
// A value too large for 64 bits gives result_out_of_range.
bool parse_number(std::string_view text, std::uint64_t& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
  qm::devserver::testing::TestRelease release;
  std::string out;
  // Options come in pairs of name and value, so i steps by two.
  for (int i = 1; i < argc; i += 2) {
    const std::string_view option = argv[i];
    // A last option without a value ends the program with exit code 2, the usage-error code.
    if (i + 1 >= argc) {
      std::cerr << "Missing value for " << option << '\n';
      return 2;
    }
    const std::string value = argv[i + 1];
    bool valid = true;
    if (option == "--out") {
      out = value;
    } else if (option == "--installer") {
      release.installer = value;
    } else if (option == "--origin") {
      release.origin = value;
    } else if (option == "--version") {
      release.version = value;
    } else if (option == "--sequence") {
      valid = parse_number(value, release.sequence);
    } else if (option == "--expires") {
      valid = parse_number(value, release.expires_unix);
    } else if (option == "--target") {
      release.target = value;
    } else if (option == "--installer-bytes") {
      valid = parse_number(value, release.installer_bytes);
    } else if (option == "--other-key") {
      // Only the exact text "yes" selects the other key; any other value, including a misspelling,
      // leaves it off.
      release.other_key = value == "yes";
    } else {
      std::cerr << "Unknown option " << option << '\n';
      return 2;
    }
    if (!valid) {
      std::cerr << "Invalid " << option << " value\n";
      return 2;
    }
  }
  // The two required options are checked only after every option has been read, so they may appear
  // in any order.
  if (out.empty() || release.installer.empty()) {
    std::cerr << "--out and --installer are required\n";
    return 2;
  }
  try {
    // A failure to write the release exits with 1, apart from the 2 given for usage errors.
    qm::devserver::testing::write_test_release(out, release);
  } catch (const std::exception& e) {
    std::cerr << "quillmoor-test-release: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
