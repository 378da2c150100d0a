#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/errc.h"
#include "platform/files.h"

namespace qm::platform {

// Starts a program with an argument array (never through a shell, no PATH search) and does not
// wait for it; the result is its process id. The child does not inherit our descriptors, and it
// is not our child process: it never needs reaping. A program that cannot be executed fails
// with the system error of execve.
[[nodiscard]] Result<int> start_process(const std::filesystem::path& program,
                                        const std::vector<std::string>& arguments);

// The same for the program in an open file (fexecve): what runs is the file that was opened,
// whatever has been put under its name since. The program starts in a session of its own with
// every signal at its default disposition; `name` is its argv[0]. The file must be an ELF
// executable: a script's interpreter would have to open it again by a path.
[[nodiscard]] Result<int> start_process(const File& program, const std::filesystem::path& name,
                                        const std::vector<std::string>& arguments);

[[nodiscard]] int current_process_id() noexcept;

// Whether a process with this id runs now (a process of another user counts too). An id that is
// not positive names no process. A reused id answers for its new owner.
[[nodiscard]] bool process_exists(int pid) noexcept;

// The running program's own file, for starting it again.
[[nodiscard]] Result<std::filesystem::path> current_executable();

using GetEnvironment = std::function<std::optional<std::string>(const char* name)>;

// The process environment; an unset or empty variable is absent.
[[nodiscard]] std::optional<std::string> environment_variable(const char* name);

// The per-user folder for local data: LOCALAPPDATA when set, else XDG_DATA_HOME when it is an
// absolute path, else ~/.local/share; errc::no_home_folder when HOME is needed but unset.
[[nodiscard]] Result<std::filesystem::path> local_data_folder(
    const GetEnvironment& get = environment_variable);

// The per-user folder for settings: XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
// Keys kept here stay with the user even when the data folder is copied elsewhere.
[[nodiscard]] Result<std::filesystem::path> user_config_folder(
    const GetEnvironment& get = environment_variable);

}  // namespace qm::platform
