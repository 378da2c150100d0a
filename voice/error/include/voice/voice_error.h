#pragma once

#include <boost/assert/source_location.hpp>
#include <boost/system/result.hpp>
#include <cstdint>
#include <string>

#include "audio/audio_error.h"
#include "http/client.h"

namespace qm::voice {

// The one error of the voice library. Each kind carries what its text needs and owns it.
class VoiceError {
 public:
  enum class Kind : std::uint8_t {
    old_version_participants,
    audio_device,
    access_denied,
    opus,
    server,
    network,
    web_rtc,
    timeout,
  };

  // What boost::system::result::error() gives for a value; never made on purpose.
  VoiceError() = default;

  [[nodiscard]] static VoiceError old_version_participants();
  [[nodiscard]] static VoiceError audio_device(std::string text);
  [[nodiscard]] static VoiceError access_denied();
  // `call` names the libopus function that failed, `code` is what it returned.
  [[nodiscard]] static VoiceError opus(std::string call, std::int32_t code);
  [[nodiscard]] static VoiceError server(std::string text);
  [[nodiscard]] static VoiceError network(http::Failure failure);
  // The WebRTC stack's own description of what failed, unchanged.
  [[nodiscard]] static VoiceError web_rtc(std::string stack_error);
  [[nodiscard]] static VoiceError timeout();
  // The audio engine's failures are the voice library's AudioDevice, Opus and Timeout.
  [[nodiscard]] static VoiceError from_audio(const audio::AudioError& error);

  [[nodiscard]] Kind kind() const noexcept { return kind_; }
  // The text of AudioDevice, Server and WebRtc, the call name of Opus; empty for the others.
  // A Server text may be the server's own, as long as it came: the display cleans and bounds it.
  [[nodiscard]] const std::string& text() const noexcept { return text_; }
  [[nodiscard]] std::int32_t opus_code() const noexcept { return opus_code_; }
  // The HTTP client's failure of Network; empty for the others.
  [[nodiscard]] const http::Failure& network_failure() const noexcept { return failure_; }

  friend bool operator==(const VoiceError& a, const VoiceError& b) noexcept {
    return a.kind_ == b.kind_ && a.text_ == b.text_ && a.opus_code_ == b.opus_code_ &&
           a.failure_.error == b.failure_.error && a.failure_.status == b.failure_.status;
  }

 private:
  explicit VoiceError(Kind kind, std::string text = {}) : kind_(kind), text_(std::move(text)) {}

  Kind kind_ = Kind::server;
  std::string text_;
  std::int32_t opus_code_ = 0;
  http::Failure failure_{};
};

// The Russian text shown for the error; a server's text in it is cut after 256 characters.
[[nodiscard]] std::string describe_voice_error(const VoiceError& error);

[[noreturn]] void throw_exception_from_error(const VoiceError& error,
                                             const boost::source_location& location);

template <class T>
using VoiceResult = boost::system::result<T, VoiceError>;

}  // namespace qm::voice
