/*
 * Ends the process on an unrecoverable error: the process-wide handler, if set, sees the message
 * first, then the message goes to stderr and the process aborts even if the handler returns.
 */
#include "ui/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace qm::ui {
namespace {

FatalHandler g_handler = nullptr;

}  // namespace

void fatal(std::string_view message) {
  if (g_handler != nullptr) {
    g_handler(message);
  }
  std::fprintf(stderr, "fatal: %.*s\n", static_cast<int>(message.size()), message.data());
  std::abort();
}

// Returns the previous handler so a caller can restore it; passing nullptr removes the handler.
FatalHandler set_fatal_handler(FatalHandler handler) {
  FatalHandler previous = g_handler;
  g_handler = handler;
  return previous;
}

}  // namespace qm::ui
