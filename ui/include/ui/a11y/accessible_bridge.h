#pragma once

#include <cstddef>

namespace qm::ui {

class Window;

// Exposes `window`'s tree, and the trees of its open popups in their own windows, to the
// platform's accessibility. The accessible tree follows the item tree: a window's children
// are the outermost accessible items, an item's children the nearest accessible items below
// it, each list kept until the items it was read from change. Items answer their roles,
// texts, states, places and actions; an item with an accessible object id
// (`Component::item_accessible_id`) answers `object()` with a QObject of that object name,
// the one identifier text Qt 6.4 carries. Focus moves, and changes of an item's name, value
// or state once an assistive technology has met the item, go out as Qt accessibility
// update events (the latter after the frame that saw them). An item's interface goes when
// its component is torn down. Installs Qt's interface factory for our windows once per
// process. UI thread only.
void enable_accessibility(Window& window);

// How many item interfaces the window's accessibility keeps registered with Qt.
[[nodiscard]] std::size_t accessible_interface_count(Window& window);

}  // namespace qm::ui
