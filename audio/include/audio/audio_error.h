#pragma once

#include <boost/assert/source_location.hpp>
#include <boost/system/result.hpp>
#include <cstdint>
#include <string>

namespace qm::audio {

// What the audio engine can fail with: a device, libopus, or a phase that ran out of time. The
// voice library shows these as its own AudioDevice, Opus and Timeout errors.
class AudioError {
 public:
  enum class Kind : std::uint8_t { audio_device, opus, timeout };

  // What boost::system::result::error() gives for a value; never made on purpose.
  AudioError() = default;

  // The device layer's text, or one of the engine's own.
  [[nodiscard]] static AudioError audio_device(std::string text);
  // `call` names the libopus function that failed, `code` is what it returned.
  [[nodiscard]] static AudioError opus(std::string call, std::int32_t code);
  [[nodiscard]] static AudioError timeout();

  [[nodiscard]] Kind kind() const noexcept { return kind_; }
  // The text of AudioDevice, the call name of Opus; empty for Timeout.
  [[nodiscard]] const std::string& text() const noexcept { return text_; }
  [[nodiscard]] std::int32_t opus_code() const noexcept { return opus_code_; }

  friend bool operator==(const AudioError&, const AudioError&) = default;

 private:
  AudioError(Kind kind, std::string text, std::int32_t opus_code)
      : kind_(kind), text_(std::move(text)), opus_code_(opus_code) {}

  Kind kind_ = Kind::audio_device;
  std::string text_;
  std::int32_t opus_code_ = 0;
};

[[noreturn]] void throw_exception_from_error(const AudioError& error,
                                             const boost::source_location& location);

template <class T>
using AudioResult = boost::system::result<T, AudioError>;

}  // namespace qm::audio
