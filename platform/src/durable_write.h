#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "platform/errc.h"

namespace qm::platform::detail {

// The steps of a durable write, in the order they happen.
enum class WriteStep {
  temp_created,
  content_written,
  content_synced,
  temp_closed,
  renamed,
  folder_synced,
};

// Runs after each step; an error stops the write there as if that step had failed.
// Lets tests show that every interruption leaves the old or the new file.
using AfterStep = std::function<error_code(WriteStep)>;

[[nodiscard]] error_code write_file_durably(const std::filesystem::path& target,
                                            std::span<const std::uint8_t> bytes,
                                            const std::filesystem::path& temp,
                                            const AfterStep& after_step);

// The no-replace rename for file systems without RENAME_NOREPLACE: link() refuses an existing
// name, then the old name goes.
[[nodiscard]] error_code move_by_link(const std::filesystem::path& from,
                                      const std::filesystem::path& to);

}  // namespace qm::platform::detail
