/*
 * Builds voice errors through their factories and turns each into the Russian sentence shown to
 * the user. Each factory wraps the constructor and sets the extra field that only its kind
 * carries: the Opus code or the network failure. from_audio maps audio-layer failures onto the
 * matching voice kinds, and throw_exception_from_error raises that same sentence as a
 * runtime_error with the caller's source location.
 */
#include "voice/voice_error.h"

#include <opus/opus.h>

#include <boost/throw_exception.hpp>
#include <stdexcept>
#include <utility>

#include "server_text.h"

namespace qm::voice {

VoiceError VoiceError::old_version_participants() {
  return VoiceError(Kind::old_version_participants);
}

VoiceError VoiceError::audio_device(std::string text) {
  return VoiceError(Kind::audio_device, std::move(text));
}

VoiceError VoiceError::access_denied() { return VoiceError(Kind::access_denied); }

VoiceError VoiceError::opus(std::string call, std::int32_t code) {
  VoiceError error(Kind::opus, std::move(call));
  // Only the Opus kind carries a code; every other kind keeps 0.
  error.opus_code_ = code;
  return error;
}

VoiceError VoiceError::server(std::string text) {
  return VoiceError(Kind::server, std::move(text));
}

VoiceError VoiceError::network(http::Failure failure) {
  VoiceError error(Kind::network);
  error.failure_ = failure;
  return error;
}

VoiceError VoiceError::web_rtc(std::string stack_error) {
  return VoiceError(Kind::web_rtc, std::move(stack_error));
}

VoiceError VoiceError::timeout() { return VoiceError(Kind::timeout); }

VoiceError VoiceError::from_audio(const audio::AudioError& error) {
  switch (error.kind()) {
    case audio::AudioError::Kind::audio_device:
      return audio_device(error.text());
    case audio::AudioError::Kind::opus:
      return opus(error.text(), error.opus_code());
    case audio::AudioError::Kind::timeout:
      return timeout();
  }
  // Reached only for an audio kind outside the three cases; it falls back to a device error and
  // keeps the text.
  return audio_device(error.text());
}

std::string describe_voice_error(const VoiceError& error) {
  switch (error.kind()) {
    case VoiceError::Kind::old_version_participants:
      return "В комнате есть участники со старой версией. Всем нужно обновить Quillmoor до 0.2.6 "
             "и переподключить голос.";
    case VoiceError::Kind::audio_device:
      return "Звуковое устройство: " + error.text();
    case VoiceError::Kind::access_denied:
      return "Доступ к голосовому каналу закрыт. Проверьте подключение и приглашение.";
    case VoiceError::Kind::opus:
      // opus_strerror turns the libopus code into the library's own English message, e.g. -1 gives
      // "invalid argument".
      return "Кодек Opus: " + error.text() + ": " + opus_strerror(error.opus_code());
    case VoiceError::Kind::server:
      // Bounded here only: the join looks for markers in the whole text.
      return "Голосовой сервер: " + server_text(error.text());
    case VoiceError::Kind::network:
      // The client's error texts name what failed, never the URL (its ticket is a credential)
      // nor a header.
      return "Сеть: " + error.network_failure().error.message();
    case VoiceError::Kind::web_rtc:
      return "WebRTC: " + error.text();
    case VoiceError::Kind::timeout:
      return "Время подключения к голосовому серверу истекло";
  }
  // Reached only for a kind value outside the enumerators; the sentence is then empty.
  return {};
}

void throw_exception_from_error(const VoiceError& error, const boost::source_location& location) {
  boost::throw_exception(std::runtime_error(describe_voice_error(error)), location);
}

}  // namespace qm::voice
