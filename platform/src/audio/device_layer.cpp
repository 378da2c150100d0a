/*
 * Holds the audio layer's shared helpers: the logic_error raised when a layer result is read
 * without a value, and each sample format's width in bytes.
 */
#include "platform/audio/device_layer.h"

#include <boost/throw_exception.hpp>
#include <stdexcept>

namespace qm::platform::audio {

void throw_exception_from_error(const LayerError& error, const boost::source_location& location) {
  boost::throw_exception(
      std::logic_error("audio layer result read without a value: " + error.message), location);
}

std::size_t sample_bytes(SampleFormat format) noexcept {
  switch (format) {
    case SampleFormat::i16:
    case SampleFormat::u16:
      return 2;
    case SampleFormat::i32:
    case SampleFormat::f32:
      return 4;
    case SampleFormat::u8:
      return 1;
  }
  // Reached only for a value no case names.
  return 1;
}

}  // namespace qm::platform::audio
