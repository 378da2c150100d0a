#pragma once

#include <limits>
#include <string>

#include "ui/layout/size_limits.h"
#include "ui/model/accessible_parts.h"
#include "ui/model/item_tree.h"
#include "ui/model/items.h"

namespace qm::ui {

class Component;

// What the panel says of the toolkit the program is built with.
struct ToolkitCredits {
  std::string version_line;
  std::string web_address;
  // SVG logos, 212 x 97 units, for the dark scheme and for any other.
  std::string logo_dark;
  std::string logo_light;
};

struct AboutPanelStyle {
  float padding = 12;
  float spacing = 8;
  float logo_min_height = 48;
  float logo_preferred_width = 256;
  float logo_aspect = 97.0F / 212.0F;
  float font_size = 10;
  // The panel's whole height is kept within this: the logo shrinks, keeping its
  // proportions, but not below its minimum height.
  float max_height = std::numeric_limits<float>::max();
};

inline constexpr AboutPanelStyle kAboutPanelStyle{};
// For a row of fixed height, as in a settings page: the logo leaves room for the text.
inline constexpr AboutPanelStyle kAboutPanelRowStyle{.max_height = 110};

// The credit panel of the settings' about section, embedded in its host's tree: the
// toolkit's logo above its version line and web address; a click anywhere opens the
// address through `open_address`.
struct AboutToolkitPanel {
  EmptyItem root;
  ImageItem logo;
  TextItem text;
  TouchAreaItem touch;
  // Asks the platform to open the address; its outcome is not looked at.
  Callback<void(const std::string&)> open_address;

  void init(Component& host, ToolkitCredits credits,
            const AboutPanelStyle& style = kAboutPanelStyle);
  [[nodiscard]] SizeLimits size_limits(Orientation orientation) const;

  template <auto... At>
  static NodeDecl declare_tree() {
    return item<At..., &AboutToolkitPanel::root>(accessible_item<At..., &AboutToolkitPanel::logo>(),
                                                 accessible_item<At..., &AboutToolkitPanel::text>(),
                                                 item<At..., &AboutToolkitPanel::touch>());
  }
  template <auto... At>
  static constexpr auto accessible_parts() {
    return accessible(a11y<At..., &AboutToolkitPanel::logo>(),
                      a11y<At..., &AboutToolkitPanel::text>());
  }

 private:
  ToolkitCredits credits_;
  const AboutPanelStyle* style_ = &kAboutPanelStyle;
  Component* host_ = nullptr;
};

}  // namespace qm::ui
