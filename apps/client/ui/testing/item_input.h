#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "ui/input/input_dispatcher.h"
#include "ui/model/component.h"
#include "ui/model/item_walk.h"

namespace qm::client::testing {

// The centre of item `index` of `component` in window coordinates.
[[nodiscard]] inline std::pair<float, float> item_centre(ui::Component& component,
                                                         std::uint32_t index) {
  const ui::ItemRect rect = component.item_rect(index);
  const auto origin = ui::item_window_position(component.shared_from_this(), index);
  EXPECT_TRUE(origin.has_value()) << index;
  return origin ? std::pair{origin->first + rect.width / 2, origin->second + rect.height / 2}
                : std::pair{0.0F, 0.0F};
}

// The pointer moves to the centre of item `index` and clicks there with the left button.
inline void click_item(ui::InputDispatcher& input, ui::Component& component, std::uint32_t index) {
  const auto [x, y] = item_centre(component, index);
  input.pointer_moved(x, y);
  input.pointer_pressed(x, y, ui::PointerButton::Left);
  input.pointer_released(x, y, ui::PointerButton::Left);
}

// A key pressed and released.
inline void press_key(ui::InputDispatcher& input, std::string_view text,
                      ui::KeyboardModifiers modifiers = {}) {
  (void)input.key_pressed(ui::KeyEvent{.text = std::string(text), .modifiers = modifiers});
  (void)input.key_released(ui::KeyEvent{.text = std::string(text), .modifiers = modifiers});
}

}  // namespace qm::client::testing
