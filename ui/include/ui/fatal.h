#pragma once

#include <string_view>

namespace qm::ui {

// States that correct callers cannot reach (a binding that reads itself, an impossible
// item or dynamic index, a re-entered borrow) all end the program here, so there is one
// place to break on and one hook for tests.
[[noreturn]] void fatal(std::string_view message);

// A handler must not return: it either ends the process or throws (tests throw to observe
// the message). When it returns anyway the program aborts.
using FatalHandler = void (*)(std::string_view message);

// Installs `handler` and answers the previous one; nullptr restores the default, which
// writes the message to standard error and aborts.
FatalHandler set_fatal_handler(FatalHandler handler);

}  // namespace qm::ui
