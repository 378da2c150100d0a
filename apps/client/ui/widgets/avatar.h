#pragma once

#include "ui/model/item_tree.h"
#include "ui/model/items.h"
#include "ui/property/property.h"

namespace qm::client {

// The face that stands for a person in message, member and voice rows and the own profile:
// a rounded square with two eyes and a mouth. Embedded in its host's tree; the host places
// the square and answers for its items, none of which is accessible or takes input.
struct Avatar {
  static constexpr float kDefaultSide = 38;

  Avatar();
  Avatar(const Avatar&) = delete;
  Avatar& operator=(const Avatar&) = delete;

  ui::Property<float> width{kDefaultSide};
  ui::Property<float> height{kDefaultSide};
  // The signed-in user's own: the violet square.
  ui::Property<bool> highlighted;

  // In tree order: the square, then the features on it.
  ui::RectangleItem square;
  ui::RectangleItem left_eye;
  ui::RectangleItem right_eye;
  ui::RectangleItem mouth;

  template <auto... At>
  static ui::NodeDecl declare_tree() {
    return ui::item<At..., &Avatar::square>(ui::item<At..., &Avatar::left_eye>(),
                                            ui::item<At..., &Avatar::right_eye>(),
                                            ui::item<At..., &Avatar::mouth>());
  }
};

}  // namespace qm::client
