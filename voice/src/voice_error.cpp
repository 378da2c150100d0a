/*
 * Turns each VoiceError kind into the text shown to the user. Kinds that carry text get a label
 * before it, Opus adds the library's description of its code, and Network uses the error's
 * message; the fixed kinds ignore any text. throw_exception_from_error raises a logic_error
 * carrying that text, saying a result was read without a value.
 */
#include "voice/voice_error.h"

#include <opus.h>

#include <boost/throw_exception.hpp>
#include <stdexcept>

namespace qm::voice {

std::string describe_voice_error(const VoiceError& error) {
  using Kind = VoiceError::Kind;
  switch (error.kind()) {
    case Kind::OldVersionParticipants:
      return "В комнате есть участники со старой версией. Всем нужно обновить Quillmoor до 0.2.6 "
             "и переподключить голос.";
    case Kind::AudioDevice:
      return "Звуковое устройство: " + error.text();
    case Kind::AccessDenied:
      return "Доступ к голосовому каналу закрыт. Проверьте подключение и приглашение.";
    case Kind::Opus:
      return "Кодек Opus: " + error.text() + ": " + opus_strerror(error.opus_code());
    case Kind::Server:
      return "Голосовой сервер: " + error.text();
    case Kind::Network:
      return "Сеть: " + error.network_error().message();
    case Kind::WebRtc:
      return "WebRTC: " + error.text();
    case Kind::Timeout:
      return "Время подключения к голосовому серверу истекло";
  }
  // Reached only for a value outside the listed kinds, giving an empty text.
  return {};
}

void throw_exception_from_error(const VoiceError& error, const boost::source_location& location) {
  boost::throw_exception(
      std::logic_error("voice result read without a value: " + describe_voice_error(error)),
      location);
}

}  // namespace qm::voice
