#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/errc.h"

namespace qm::platform {

// Starts a program with an argument array (never through a shell) and does not wait for it.
// The child does not inherit our descriptors.
[[nodiscard]] Result<int> start_process(const std::filesystem::path& program,
                                        const std::vector<std::string>& arguments);

[[nodiscard]] int current_process_id() noexcept;

// The running program's own file, for starting it again.
[[nodiscard]] Result<std::filesystem::path> current_executable();

using GetEnvironment = std::function<std::optional<std::string>(const char* name)>;

// The process environment; an unset or empty variable is absent.
[[nodiscard]] std::optional<std::string> environment_variable(const char* name);

// The per-user folder for local data: LOCALAPPDATA when set, else XDG_DATA_HOME, else
// ~/.local/share.
[[nodiscard]] Result<std::filesystem::path> local_data_folder(
    const GetEnvironment& get = environment_variable);

}  // namespace qm::platform
