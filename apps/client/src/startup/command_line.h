#pragma once

#include <boost/system/result.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::client {

// The program's arguments, searched the way start-up reads them: options are whole arguments
// compared byte for byte, the first occurrence counts, its value is the next argument taken
// verbatim, and the program path (element 0) takes part in every search.
class CommandLine {
 public:
  explicit CommandLine(std::vector<std::string> arguments);

  [[nodiscard]] bool has(std::string_view option) const;

  // Absent: nullopt. Present without a following argument: `missing_value_text` as the error.
  [[nodiscard]] std::optional<boost::system::result<std::string, std::string>> value_of(
      std::string_view option, std::string_view missing_value_text) const;

  // The first argument after the program path that starts with "quillmoor:" in any case of the
  // scheme's letters.
  [[nodiscard]] std::optional<std::string_view> invite_argument() const;

  [[nodiscard]] std::size_t size() const noexcept { return arguments_.size(); }

 private:
  [[nodiscard]] std::optional<std::size_t> index_of(std::string_view option) const;

  std::vector<std::string> arguments_;
};

// An unsigned 64-bit decimal number of seconds: an optional "+", then digits only.
[[nodiscard]] boost::system::result<std::uint64_t, std::string> parse_seconds(
    std::string_view text);

}  // namespace qm::client
