#pragma once

#include <cstddef>
#include <memory>
#include <span>

namespace qm::audio {

// RNNoise works on 10 ms at 48 kHz.
inline constexpr std::size_t kDenoiseFrame = 480;

// One RNNoise suppressor with its history across frames. Each one is a module instance with a
// linear memory of its own (16 MiB reserved, touched only as the module uses it), so
// suppressors on different threads share nothing. Used by one thread at a time.
class Denoiser {
 public:
  Denoiser();
  Denoiser(Denoiser&&) noexcept;
  Denoiser& operator=(Denoiser&&) noexcept;
  ~Denoiser();

  // Suppresses the noise of one frame of samples in -1..1 (NaN and infinities enter as silence)
  // and returns the probability, 0 to 1, that the frame holds voice. Cannot fail.
  float denoise(std::span<const float, kDenoiseFrame> input,
                std::span<float, kDenoiseFrame> output);

 private:
  struct Instance;
  std::unique_ptr<Instance> instance_;
};

}  // namespace qm::audio
