#pragma once

namespace qm::ui {

class Window;

// Exposes `window`'s tree to the platform's accessibility: the window's children are its
// accessible items with their roles, texts, states, places and actions. Installs Qt's
// interface factory for our windows once per process. UI thread only.
void enable_accessibility(Window& window);

}  // namespace qm::ui
