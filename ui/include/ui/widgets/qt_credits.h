#pragma once

#include <string>

#include "ui/widgets/about_panel.h"

namespace qm::ui {

// The credits of the Qt version the program runs on. Needs a QGuiApplication.
[[nodiscard]] ToolkitCredits qt_toolkit_credits();

// Hands a web address to the system's handler for web addresses; failures are ignored.
void open_web_address(const std::string& address);

}  // namespace qm::ui
