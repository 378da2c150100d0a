/*
 * Stands in for the native dialogs in tests: its answers come from the public fields, and it
 * records, in order, the titles, texts and proposed file names it is asked about.
 */
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "client/src/startup/native_dialogs.h"

namespace qm::client::testing {

// Dialogs that answer as the test says and remember what they were asked.
class ScriptedDialogs final : public NativeDialogs {
 public:
  // Errors are discarded and not recorded.
  void show_error(const std::string&, const std::string&) override {}
  // Records the title and text in parallel vectors, so questions[i] and texts[i] belong to the
  // same call, and returns answer_yes.
  bool ask_yes_no(const std::string& title, const std::string& text) override {
    questions.push_back(title);
    texts.push_back(text);
    return answer_yes;
  }
  // Records the proposed name and returns chosen; the filter is ignored.
  std::optional<std::filesystem::path> choose_save_file(const std::string& proposed,
                                                        const FileFilter&) override {
    proposed_names.push_back(proposed);
    return chosen;
  }
  // Returns the same chosen path as the save dialog and records nothing.
  std::optional<std::filesystem::path> choose_open_file(const FileFilter&) override {
    return chosen;
  }

  // nullopt until a test sets it, so both file dialogs return no path by default.
  std::optional<std::filesystem::path> chosen;
  bool answer_yes = true;
  std::vector<std::string> questions;
  std::vector<std::string> texts;
  std::vector<std::string> proposed_names;
};

}  // namespace qm::client::testing
