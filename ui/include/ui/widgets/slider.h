#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "ui/layout/size_limits.h"
#include "ui/model/item_tree.h"
#include "ui/model/items.h"
#include "ui/model/types.h"
#include "ui/style/palette.h"

namespace qm::ui {

class Component;

struct SliderStyle {
  ThemeColor track{Color::from_argb(0x14FFFFFF), Color::from_argb(0x73000000)};
  ThemeColor track_disabled{Color::from_argb(0x29FFFFFF), Color::from_argb(0x38000000)};
  ThemeColor handle{Color::from_rgb(0x454545), Color::from_rgb(0xFFFFFF)};
  ThemeColor ring_top{Color::from_argb(0x17FFFFFF), Color::from_argb(0x0F000000)};
  ThemeColor ring_bottom{Color::from_argb(0x12FFFFFF), Color::from_argb(0x29000000)};
  ThemeColor dot_disabled{Color::from_argb(0x29FFFFFF), Color::from_argb(0x38000000)};
  float track_thickness = 4;
  float handle_size = 20;
  float dot_size = 12;
  float dot_size_hovered = 14;
  float dot_size_pressed = 10;
  float pressed_accent_alpha = 0.8F;
  float hovered_accent_alpha = 0.9F;
  std::chrono::milliseconds dot_transition{150};
};

inline constexpr SliderStyle kSliderStyle{};

// The value slider, embedded in its host's tree: a track with a filled part and a round
// handle, dragged, clicked to jump, or moved with the arrow keys, Home and End. The host
// sizes `root` and usually links `value` two-way with a property of its own.
struct Slider {
  enum class VisualState : std::int32_t { Normal = 0, Disabled = 1, Pressed = 2, Hovered = 3 };
  static constexpr ItemRole kA11yRole = ItemRole::Slider;
  static constexpr ActionSet kA11yActions = kSliderActions;
  static constexpr auto a11y_node() { return &Slider::root; }

  Slider();
  Slider(const Slider&) = delete;
  Slider& operator=(const Slider&) = delete;

  Property<float> value;  // bound to `minimum` until set
  Property<float> minimum{0};
  Property<float> maximum{100};
  Property<float> step{1};
  Property<Orientation> orientation{Orientation::Horizontal};
  Property<bool> enabled{true};
  // Whenever the slider's own operations really change `value`.
  Callback<void(float)> changed;
  // When a drag ends or a value key is released.
  Callback<void(float)> released;

  EmptyItem root;
  RectangleItem track;
  RectangleItem fill;
  RectangleItem handle;
  RectangleItem ring;
  RectangleItem dot;
  EmptyItem holder;
  TouchAreaItem touch;
  FocusScopeItem focus;

  // Installs the geometry, colours, pointer and key handling; `host` holds the slider.
  void init(Component& host, const SliderStyle& style = kSliderStyle);

  // Clamps into minimum … maximum (not a number: maximum, then minimum if smaller); a move
  // of less than 1e-6 changes nothing, otherwise `changed` is raised.
  void set_value(float x);
  void increment() { set_value(value.get_untracked() + step.get_untracked()); }
  void decrement() { set_value(value.get_untracked() - step.get_untracked()); }

  [[nodiscard]] VisualState visual_state() const;
  [[nodiscard]] SizeLimits size_limits(Orientation along) const;
  // Value, minimum, maximum, step, orientation and enabled.
  [[nodiscard]] std::optional<std::string> a11y_text(A11yTextKind kind) const;
  void perform_action(const ItemAction& action);

  template <auto... At>
  static NodeDecl declare_tree() {
    return accessible_item<At..., &Slider::root>(
        item<At..., &Slider::track>(), item<At..., &Slider::fill>(),
        item<At..., &Slider::handle>(item<At..., &Slider::ring>(), item<At..., &Slider::dot>()),
        item<At..., &Slider::holder>(item<At..., &Slider::touch>(), item<At..., &Slider::focus>()));
  }

 private:
  [[nodiscard]] float handle_offset() const;
  [[nodiscard]] bool pointer_in_handle() const;
  void pointer_event(Component& host, const PointerEvent& event);
  void pointer_moved();
  [[nodiscard]] EventResult key_pressed(const KeyEvent& event);
  [[nodiscard]] EventResult key_released(const KeyEvent& event);

  Property<bool> handle_pressed_;
  float press_value_ = 0;
};

}  // namespace qm::ui
