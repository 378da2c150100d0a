#pragma once

#include <optional>
#include <string>

namespace qm::ui {

// The system clipboard as text editing sees it (the clipboard proper, never a selection
// buffer). UI thread only.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Nothing when the clipboard holds no text.
  [[nodiscard]] virtual std::optional<std::string> text() const = 0;
  virtual void set_text(const std::string& text) = 0;
};

// A clipboard of its own, for tests and headless use.
class MemoryClipboard final : public Clipboard {
 public:
  std::optional<std::string> text() const override { return text_; }
  void set_text(const std::string& text) override { text_ = text; }

 private:
  std::optional<std::string> text_;
};

}  // namespace qm::ui
