#pragma once

#include <string>
#include <string_view>

#include "ui/model/accessible_parts.h"
#include "ui/model/item_tree.h"
#include "ui/model/items.h"

namespace qm::ui {

// The SVG text of the glyph named `name`, compared byte for byte (no case folding, no
// trimming); any other name, "hash" among them, gives the hash sign.
[[nodiscard]] std::string_view icon_svg_for_name(std::string_view name);

// A pictogram chosen by name, embedded in its host's tree: one image, 20 x 20 unless the
// host sizes it otherwise, drawn again whenever the name changes.
struct Icon {
  static constexpr float kIconSize = 20;

  Icon();
  Icon(const Icon&) = delete;
  Icon& operator=(const Icon&) = delete;

  Property<std::string> icon_name{std::string("hash")};
  ImageItem image;

  // The icon's one node, reached through the host's members `At...`.
  template <auto... At>
  static NodeDecl declare_tree() {
    return accessible_item<At..., &Icon::image>();
  }
  template <auto... At>
  static constexpr auto accessible_parts() {
    return accessible(a11y<At..., &Icon::image>());
  }
};

}  // namespace qm::ui
