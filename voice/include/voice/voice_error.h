#pragma once

#include <boost/assert/source_location.hpp>
#include <boost/system/error_code.hpp>
#include <boost/system/result.hpp>
#include <cstdint>
#include <string>

namespace qm::voice {

// Why a voice operation failed: one of eight kinds, each with what it carries. Owned by its
// receiver and moved, never shared.
class VoiceError {
 public:
  enum class Kind {
    OldVersionParticipants,
    AudioDevice,
    AccessDenied,
    Opus,
    Server,
    Network,
    WebRtc,
    Timeout,
  };

  // Only for result types that need a default; never returned.
  VoiceError() = default;

  [[nodiscard]] static VoiceError old_version_participants() {
    return VoiceError(Kind::OldVersionParticipants);
  }
  [[nodiscard]] static VoiceError audio_device(std::string text) {
    return VoiceError(Kind::AudioDevice, std::move(text));
  }
  [[nodiscard]] static VoiceError access_denied() { return VoiceError(Kind::AccessDenied); }
  // `call` names the libopus function that failed with `code`.
  [[nodiscard]] static VoiceError opus(std::string call, std::int32_t code) {
    return VoiceError(Kind::Opus, std::move(call), {}, code);
  }
  [[nodiscard]] static VoiceError server(std::string text) {
    return VoiceError(Kind::Server, std::move(text));
  }
  [[nodiscard]] static VoiceError network(boost::system::error_code error) {
    return VoiceError(Kind::Network, {}, error);
  }
  [[nodiscard]] static VoiceError web_rtc(std::string text) {
    return VoiceError(Kind::WebRtc, std::move(text));
  }
  [[nodiscard]] static VoiceError timeout() { return VoiceError(Kind::Timeout); }

  [[nodiscard]] Kind kind() const noexcept { return kind_; }
  // The carried text: the device layer's, the server's or the WebRTC stack's words, or the name
  // of the failed libopus call; empty for the other kinds.
  [[nodiscard]] const std::string& text() const noexcept { return text_; }
  [[nodiscard]] boost::system::error_code network_error() const noexcept { return network_; }
  [[nodiscard]] std::int32_t opus_code() const noexcept { return opus_code_; }

  friend bool operator==(const VoiceError&, const VoiceError&) = default;

 private:
  explicit VoiceError(Kind kind, std::string text = {}, boost::system::error_code network = {},
                      std::int32_t opus_code = 0)
      : kind_(kind), text_(std::move(text)), network_(network), opus_code_(opus_code) {}

  Kind kind_ = Kind::AudioDevice;
  std::string text_;
  boost::system::error_code network_;
  std::int32_t opus_code_ = 0;
};

// The sentence shown to the user, e.g. "Звуковое устройство: Микрофон не найден".
[[nodiscard]] std::string describe_voice_error(const VoiceError& error);

template <class T>
using VoiceResult = boost::system::result<T, VoiceError>;

// Called by VoiceResult::value() on an error: reading a value that is not there is a bug.
[[noreturn]] void throw_exception_from_error(const VoiceError& error,
                                             const boost::source_location& location);

}  // namespace qm::voice
