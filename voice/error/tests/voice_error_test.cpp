/*
 * Checks the user-facing sentence for each voice error kind, for server texts that need cleaning
 * or cutting, and for audio errors converted through from_audio. Each case pairs an error with its
 * exact expected sentence, so any change of wording in describe_voice_error must be matched here.
 */
#include "voice/voice_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/errc.h"

namespace qm::voice {
namespace {

TEST(VoiceError, EveryKindShowsItsText) {
  // One case per kind, so a new kind needs its own case here to be covered.
  const std::vector<std::pair<VoiceError, std::string>> cases{
      {VoiceError::old_version_participants(),
       "В комнате есть участники со старой версией. Всем нужно обновить Quillmoor до 0.2.6 и "
       "переподключить голос."},
      {VoiceError::audio_device("Аудиоустройство отключено"),
       "Звуковое устройство: Аудиоустройство отключено"},
      {VoiceError::access_denied(),
       "Доступ к голосовому каналу закрыт. Проверьте подключение и приглашение."},
      // libopus's own message for OPUS_BAD_ARG.
      {VoiceError::opus("opus_encode_float", -1),
       "Кодек Opus: opus_encode_float: invalid argument"},
      {VoiceError::server("SDP недоступен"), "Голосовой сервер: SDP недоступен"},
      {VoiceError::network(http::Failure{http::errc::timed_out}), "Сеть: request timed out"},
      {VoiceError::web_rtc("no remote offer"), "WebRTC: no remote offer"},
      {VoiceError::timeout(), "Время подключения к голосовому серверу истекло"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(describe_voice_error(error), text);
}

// A server's text reaches the status line: control characters become spaces and a long one is
// cut at a character boundary.
TEST(VoiceError, ServerTextsAreCleanedAndBoundedForDisplay) {
  std::string long_reason;
  // 300 two-byte characters, 44 over the limit, so the cut must land between characters and never
  // inside one.
  for (int i = 0; i < 300; ++i) long_reason += "ж";
  std::string shown;
  // The expected 256 kept characters, 512 bytes, before the ellipsis.
  for (int i = 0; i < 256; ++i) shown += "ж";
  EXPECT_EQ(describe_voice_error(VoiceError::server(long_reason)),
            "Голосовой сервер: " + shown + "…");
  // The newline and U+0085, a two-byte control character, each become a single space.
  EXPECT_EQ(describe_voice_error(VoiceError::server("line\nbreak\u0085end")),
            "Голосовой сервер: line break end");
}

TEST(VoiceError, AudioFailuresKeepTheirTexts) {
  using audio::AudioError;
  // Codes pass through from_audio unchanged: -2 reads "buffer too small", and -8, which libopus
  // does not name, reads "unknown error".
  const std::vector<std::pair<AudioError, std::string>> cases{
      {AudioError::audio_device("Микрофон не найден"), "Звуковое устройство: Микрофон не найден"},
      {AudioError::opus("opus_encode_float", -2),
       "Кодек Opus: opus_encode_float: buffer too small"},
      {AudioError::opus("opus_encoder_ctl(ffi :: OPUS_SET_BITRATE_REQUEST)", -1),
       "Кодек Opus: opus_encoder_ctl(ffi :: OPUS_SET_BITRATE_REQUEST): invalid argument"},
      {AudioError::opus("opus_decoder_create", -8),
       "Кодек Opus: opus_decoder_create: unknown error"},
      {AudioError::timeout(), "Время подключения к голосовому серверу истекло"},
  };
  for (const auto& [error, text] : cases) {
    EXPECT_EQ(describe_voice_error(VoiceError::from_audio(error)), text);
  }
}

}  // namespace
}  // namespace qm::voice
