#pragma once

#include <string_view>

#include "client/ui/widgets/button_content.h"
#include "client/ui/widgets/button_style.h"

namespace qm::client {

class EmojiButtonSmileIcon final : public ButtonIcon<EmojiButtonSmileIcon, 34> {
 public:
  using ButtonIcon::ButtonIcon;
  static constexpr std::string_view kIconName = "smile";
};

class ComposerSendIcon final : public ButtonIcon<ComposerSendIcon, 36> {
 public:
  using ButtonIcon::ButtonIcon;
  static constexpr std::string_view kIconName = "send";
};

// The emoji button: violet while the picker is open.
inline constexpr ButtonStyle kEmojiButtonStyle{};
// The send button: the filled violet of a primary action.
inline constexpr ButtonStyle kSendButtonStyle{.colours = kFilledButtonStyle.colours,
                                              .row = kIconButtonStyle.row};

}  // namespace qm::client
