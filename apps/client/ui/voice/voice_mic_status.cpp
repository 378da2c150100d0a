/*
 * Picks the microphone line's text from mute, sound and speech level, and styles the small text
 * that shows it.
 */
#include "client/ui/voice/voice_mic_status.h"

#include "client/ui/widgets/theme.h"

namespace qm::client {

std::string_view microphone_status_text(bool muted, bool sound_off, float level) {
  if (muted || sound_off) {
    return "Микрофон выключен";
  }
  return level > 0.5F ? "● Речь определяется · RNNoise" : "Микрофон включён · RNNoise";
}

void VoiceMicStatusText::init() {
  text.font_size.set(theme::text_size::kTiny);
  text.color.set(theme::voice::kMicStatusText);
}

}  // namespace qm::client
