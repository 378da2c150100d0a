#pragma once

#include <cstddef>

namespace qm::ui {

class Window;

// Exposes `window`'s tree, and the trees of its open popups in their own windows, to the
// platform's accessibility; the application lists the main window. The accessible tree
// follows the item tree: a window's children are the outermost accessible items, an item's
// children the nearest accessible items below it, each list kept until the items it was read
// from change; a dialog's panel (`Component::item_dialog_name`) stands as a dialog holding
// its items. Items answer their roles, texts, states (a text input's editable and password
// states, an item outside its clips off screen), places and actions; an item with an
// accessible object id (`Component::item_accessible_id`) answers `object()` with a QObject of
// that object name, the one identifier text Qt 6.4 carries. Focus moves and the window's
// activation go out as Qt accessibility update events; so do, after the frame that saw them,
// changes of an item an assistive technology has met (its name, description, value or state;
// a text input's edits and caret as text events) and the items that came to or went from a
// children list it has read, or the window's own. An item's interface goes when its
// component is torn down. Installs Qt's interface factory for our windows once per process.
// UI thread only.
void enable_accessibility(Window& window);

// How many item interfaces the window's accessibility keeps registered with Qt.
[[nodiscard]] std::size_t accessible_interface_count(Window& window);

}  // namespace qm::ui
