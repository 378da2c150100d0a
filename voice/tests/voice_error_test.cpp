/*
 * Checks the user-facing text for every VoiceError kind, one case each. Kinds with their own text
 * get a label before it, Opus adds the library's message for the code, Network uses the system
 * error message, and the fixed kinds take no text.
 */
#include "voice/voice_error.h"

#include <gtest/gtest.h>

#include <boost/asio/error.hpp>

namespace qm::voice {
namespace {

TEST(VoiceError, DescribesEachKindInTheUsersWords) {
  struct Case {
    VoiceError error;
    std::string text;
  };
  // The expected network text is built from the same error_code message, so it holds whatever
  // wording the platform gives.
  const Case cases[] = {
      {VoiceError::audio_device("Микрофон не найден"), "Звуковое устройство: Микрофон не найден"},
      {VoiceError::server("HTTP 500: boom"), "Голосовой сервер: HTTP 500: boom"},
      {VoiceError::web_rtc("ice failed"), "WebRTC: ice failed"},
      {VoiceError::opus("opus_encode_float", -1),
       "Кодек Opus: opus_encode_float: invalid argument"},
      {VoiceError::network(boost::asio::error::connection_refused),
       "Сеть: " + boost::system::error_code(boost::asio::error::connection_refused).message()},
      {VoiceError::timeout(), "Время подключения к голосовому серверу истекло"},
      {VoiceError::access_denied(),
       "Доступ к голосовому каналу закрыт. Проверьте подключение и приглашение."},
      {VoiceError::old_version_participants(),
       "В комнате есть участники со старой версией. Всем нужно обновить Quillmoor до 0.2.6 и "
       "переподключить голос."},
  };
  for (const Case& c : cases) EXPECT_EQ(describe_voice_error(c.error), c.text);
}

}  // namespace
}  // namespace qm::voice
