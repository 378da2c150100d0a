#pragma once

#include <string_view>

#include "ui/model/families.h"

namespace qm::client {

// The microphone line under the voice control bar. Sound off silences the microphone too,
// so it reads as off; speech shows above half level, exactly half still counts as quiet.
[[nodiscard]] std::string_view microphone_status_text(bool muted, bool sound_off, float level);

// One line of small text; its host binds the text and gives it its place.
class VoiceMicStatusText final : public ui::TextComponent<VoiceMicStatusText> {
 public:
  using TextComponent::TextComponent;
  void init() override;
};

}  // namespace qm::client
