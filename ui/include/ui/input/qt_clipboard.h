#pragma once

#include "ui/input/clipboard.h"

namespace qm::ui {

// The system clipboard through Qt. Needs a QGuiApplication; UI thread only.
class QtClipboard final : public Clipboard {
 public:
  std::optional<std::string> text() const override;
  void set_text(const std::string& text) override;
};

}  // namespace qm::ui
