#include "audio/dsp/denoiser.h"

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "audio/dsp/sample_math.h"
#include "rnnoise.h"
#include "trap_handler.h"

// What the module imports, per instance: the module itself, whose memory the imports work on.
struct Z_a_instance_t {
  Z_rnnoise_instance_t* module = nullptr;
};

namespace {

constexpr std::uint64_t kPageBytes = 65536;

// Aborts: the module's memory or its state is broken, and nothing can be trusted after it.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "RNNoise: %s\n", what);
  std::abort();
}

// The bytes [address, address + length) of the instance's memory, or an abort.
std::uint8_t* in_memory(wasm_rt_memory_t& memory, std::uint64_t address, std::uint64_t length) {
  if (address + length > memory.size) wasm_rt_trap(WASM_RT_TRAP_OOB);
  return memory.data + address;
}

}  // namespace

extern "C" {

void quillmoor_rnnoise_trap(wasm_rt_trap_t trap) { fail(wasm_rt_strerror(trap)); }

// emscripten_resize_heap: grows the instance's memory to hold `requested` bytes; 1 when it does.
u32 Z_aZ_a(Z_a_instance_t* imports, u32 requested) {
  wasm_rt_memory_t& memory = imports->module->w2c_c;
  const std::uint64_t pages = (std::uint64_t{requested} + kPageBytes - 1) / kPageBytes;
  if (pages <= memory.pages) return 1;
  if (pages > memory.max_pages) return 0;
  const auto delta = static_cast<std::uint32_t>(pages - memory.pages);
  return wasm_rt_grow_memory(&memory, delta) == UINT32_MAX ? 0 : 1;
}

// emscripten_memcpy_big: a copy within the instance's memory; the ranges may overlap.
void Z_aZ_b(Z_a_instance_t* imports, u32 destination, u32 source, u32 length) {
  wasm_rt_memory_t& memory = imports->module->w2c_c;
  std::uint8_t* to = in_memory(memory, destination, length);
  const std::uint8_t* from = in_memory(memory, source, length);
  std::memmove(to, from, length);
}

}  // extern "C"

namespace qm::audio {

namespace {

constexpr u32 kFrameBytes = kDenoiseFrame * sizeof(float);

// wabt's runtime and the module's function types are process-wide, made once.
void init_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Each instance callocs its 16 MiB memory, which stays untouched and so not resident while
    // glibc serves it with mmap. Once such a block is freed, glibc would raise its mmap threshold
    // above it and serve the next instance from the heap, zero-filled and wholly resident.
    // Setting the threshold fixes it at glibc's default.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    wasm_rt_init();
    Z_rnnoise_init_module();
  });
}

}  // namespace

struct Denoiser::Instance {
  Instance() {
    init_once();
    imports.module = &module;
    Z_rnnoise_instantiate(&module, &imports);
    Z_rnnoiseZ_d(&module);             // the module's constructors
    state = Z_rnnoiseZ_f(&module, 0);  // rnnoise_create with the built-in model
    input = Z_rnnoiseZ_g(&module, kFrameBytes);
    output = Z_rnnoiseZ_g(&module, kFrameBytes);
    if (state == 0 || input == 0 || output == 0) fail("the module is out of memory");
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;
  ~Instance() {
    Z_rnnoiseZ_i(&module, output);
    Z_rnnoiseZ_i(&module, input);
    Z_rnnoiseZ_h(&module, state);
    Z_rnnoise_free(&module);
  }

  Z_rnnoise_instance_t module{};
  Z_a_instance_t imports;
  u32 state = 0;
  u32 input = 0;
  u32 output = 0;
};

Denoiser::Denoiser() : instance_(std::make_unique<Instance>()) {}
Denoiser::Denoiser(Denoiser&&) noexcept = default;
Denoiser& Denoiser::operator=(Denoiser&&) noexcept = default;
Denoiser::~Denoiser() = default;

float Denoiser::denoise(std::span<const float, kDenoiseFrame> input,
                        std::span<float, kDenoiseFrame> output) {
  Instance& instance = *instance_;
  // RNNoise works in 16-bit scale.
  float scaled[kDenoiseFrame];
  std::transform(input.begin(), input.end(), scaled,
                 [](float sample) { return sanitize_sample(sample) * 32768.0f; });
  std::memcpy(in_memory(instance.module.w2c_c, instance.input, kFrameBytes), scaled, kFrameBytes);

  const float probability =
      Z_rnnoiseZ_j(&instance.module, instance.state, instance.output, instance.input);

  // The memory may have moved while the module ran.
  std::memcpy(scaled, in_memory(instance.module.w2c_c, instance.output, kFrameBytes), kFrameBytes);
  std::transform(scaled, scaled + kDenoiseFrame, output.begin(),
                 [](float sample) { return sanitize_sample(sample / 32768.0f); });
  return probability;
}

}  // namespace qm::audio
