/*
 * Named constructors for AudioError's kinds, and a hook that throws an AudioError as a
 * std::runtime_error carrying its text and the caller's source location.
 */
#include "audio/audio_error.h"

#include <boost/throw_exception.hpp>
#include <stdexcept>
#include <utility>

namespace qm::audio {

AudioError AudioError::audio_device(std::string text) {
  // Only opus errors carry a code.
  return AudioError(Kind::audio_device, std::move(text), 0);
}

AudioError AudioError::opus(std::string call, std::int32_t code) {
  return AudioError(Kind::opus, std::move(call), code);
}

AudioError AudioError::timeout() { return AudioError(Kind::timeout, {}, 0); }

void throw_exception_from_error(const AudioError& error, const boost::source_location& location) {
  boost::throw_exception(std::runtime_error(error.text()), location);
}

}  // namespace qm::audio
