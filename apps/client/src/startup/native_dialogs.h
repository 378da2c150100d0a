#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/ui_poster.h"

namespace qm::client {

// One file type offered by the open and save dialogs.
struct FileFilter {
  std::string name;       // "Quillmoor backup"
  std::string extension;  // "qmbackup", without the dot
};

// The native message boxes, question boxes and file dialogs. Each call is modal: it runs on the
// UI thread and returns when the person has answered. Tests give their own answers.
class NativeDialogs {
 public:
  virtual ~NativeDialogs() = default;

  // An error icon and a single OK button.
  virtual void show_error(const std::string& title, const std::string& text) = 0;
  // An information icon with Yes and No; true only for Yes.
  [[nodiscard]] virtual bool ask_yes_no(const std::string& title, const std::string& text) = 0;
  [[nodiscard]] virtual std::optional<std::filesystem::path> choose_save_file(
      const std::string& proposed_name, const FileFilter& filter) = 0;
  [[nodiscard]] virtual std::optional<std::filesystem::path> choose_open_file(
      const FileFilter& filter) = 0;
};

// The Qt Widgets dialogs. While one is open, closures posted to the UI thread wait for it to
// close instead of running inside its nested event loop.
[[nodiscard]] std::unique_ptr<NativeDialogs> make_qt_dialogs(runtime::UiDispatcher& dispatcher);

}  // namespace qm::client
