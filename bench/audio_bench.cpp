/*
 * Google Benchmark timings for the audio code, on a synthetic speech-like signal so each run sees
 * the same input. rnnoise_frame times one Denoiser call and also reports how much resident memory
 * a FrameEncoder adds once it has encoded a second of speech. audio_path times one 20 ms cycle
 * with 1 or 5 remote speakers. Each cycle runs the capture callback into a queue and then the
 * encoder; it also delivers each speaker's packets to the jitter buffers, mixes them and pushes
 * the mix through the playback queue to the playback callback. The shared AudioControl and the two
 * SampleQueues join the callbacks to the rest of the path.
 */
#include <benchmark/benchmark.h>
#include <opus/opus.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <numbers>
#include <vector>

#include "audio/audio_control.h"
#include "audio/device_callbacks.h"
#include "audio/dsp/denoiser.h"
#include "audio/dsp/resampler.h"
#include "audio/frame_encoder.h"
#include "audio/playback_mixer.h"

namespace {

using namespace qm;

constexpr std::size_t kDeviceRate = 44100;
// 44100 / 50 = 882 device frames per 20 ms.
constexpr std::size_t kDeviceFrames = kDeviceRate / 50;  // 20 ms

// Speech-like: a voiced buzz of a few harmonics whose pitch and loudness move like syllables.
float speech_sample(std::size_t index) {
  const double t = static_cast<double>(index) / 48000.0;
  // A raised cosine at 3 Hz that swings between 0 and 1, like syllables.
  const double envelope = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * 3.0 * t);
  // The pitch wanders between 110 and 170 Hz at 0.7 Hz.
  const double pitch = 140.0 + 30.0 * std::sin(2.0 * std::numbers::pi * 0.7 * t);
  double sum = 0.0;
  for (int harmonic = 1; harmonic <= 5; ++harmonic) {
    sum += std::sin(2.0 * std::numbers::pi * pitch * harmonic * t) / harmonic;
  }
  // The harmonics' 1/h weights sum to at most about 2.28, so the output stays below about 0.57 and
  // fits in int16 after scaling.
  return static_cast<float>(0.25 * envelope * sum);
}

// Resident memory of the process in KiB.
long resident_kib() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  // The first field of statm is total pages; the second is resident pages.
  statm >> size >> resident;
  // Pages times 4 is KiB for 4 KiB pages.
  return resident * 4;
}

void BM_RnnoiseFrame(benchmark::State& state) {
  const long before = resident_kib();
  auto encoder = std::make_unique<audio::FrameEncoder>(audio::FrameEncoder::create().value());
  std::array<float, audio::kVoiceFrame> frame;
  std::array<std::uint8_t, audio::kMaxOpusPacket> packet;
  // A second of encoding runs before the second reading, so memory the encoder takes while working
  // is counted too.
  for (std::size_t k = 0; k < 50; ++k) {
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = speech_sample(k * frame.size() + i);
    (void)encoder->encode(frame, packet, 100);
  }
  state.counters["encoder_resident_KiB"] = static_cast<double>(resident_kib() - before);

  audio::Denoiser denoiser;
  std::array<float, audio::kDenoiseFrame> input;
  std::array<float, audio::kDenoiseFrame> output;
  // The position carries over between iterations, so each denoised frame is new signal.
  std::size_t at = 0;
  for (auto _ : state) {
    for (float& sample : input) sample = speech_sample(at++);
    benchmark::DoNotOptimize(denoiser.denoise(input, output));
  }
}
BENCHMARK(BM_RnnoiseFrame)->Name("rnnoise_frame")->Unit(benchmark::kMillisecond);

// One 20 ms frame of the whole audio path with N remote speakers: the capture callback (44.1 kHz
// stereo i16), the frame encoder, per speaker a received packet (5 % lost, so FEC and PLC run)
// through its jitter buffer and decoder, the mix, and the playback callback (44.1 kHz stereo).
void BM_AudioPath(benchmark::State& state) {
  const auto speakers = static_cast<std::size_t>(state.range(0));
  auto control = std::make_shared<audio::AudioControl>(false, false);
  auto capture_queue = std::make_shared<audio::SampleQueue>(audio::SampleQueue::kEngineCapacity);
  auto playback_queue = std::make_shared<audio::SampleQueue>(audio::SampleQueue::kEngineCapacity);
  // Stereo device input at 44.1 kHz, resampled to 48 kHz into the capture queue.
  audio::CaptureStreamState capture{control, capture_queue, 2,
                                    audio::Resampler::create(kDeviceRate, 48000)};
  audio::PlaybackStreamState playback;
  playback.resampler = audio::Resampler::create(48000, kDeviceRate);
  playback.channels = 2;
  playback.playback_queue = playback_queue;
  playback.control = control;

  auto encoder = audio::FrameEncoder::create().value();

  // A second of each speaker's packets, encoded ahead, sent round and round.
  std::vector<audio::Payload> packets;
  {
    int error = 0;
    OpusEncoder* opus = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &error);
    opus_encoder_ctl(opus, OPUS_SET_BITRATE(32000));
    opus_encoder_ctl(opus, OPUS_SET_INBAND_FEC(1));
    opus_encoder_ctl(opus, OPUS_SET_PACKET_LOSS_PERC(5));
    std::array<float, audio::kVoiceFrame> pcm;
    // 50 packets of 20 ms make one second, which receive repeats by number modulo 50.
    for (std::size_t k = 0; k < 50; ++k) {
      for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = speech_sample(k * pcm.size() + i);
      audio::Payload packet(audio::kMaxOpusPacket);
      const int length = opus_encode_float(opus, pcm.data(), audio::kVoiceFrame, packet.data(),
                                           static_cast<opus_int32>(packet.size()));
      packet.resize(static_cast<std::size_t>(length));
      packets.push_back(std::move(packet));
    }
    opus_encoder_destroy(opus);
  }
  audio::PlaybackPeers peers;
  audio::ParticipantMap participants;
  for (std::size_t s = 0; s < speakers; ++s) {
    participants.emplace("m" + std::to_string(s), "speaker" + std::to_string(s));
  }
  (void)audio::sync_playback_peers(peers, participants);
  const audio::VolumeMap volumes;

  std::vector<std::int16_t> device_in(kDeviceFrames * 2);
  std::vector<std::int16_t> device_out(kDeviceFrames * 2);
  std::array<float, audio::kVoiceFrame> frame;
  std::array<std::uint8_t, audio::kMaxOpusPacket> packet;
  std::array<float, audio::kVoiceFrame> mixed;
  std::size_t at = 0;
  std::uint16_t sequence = 0;
  // Three packets ahead, as the jitter buffer holds them once playing.
  auto receive = [&](std::uint16_t number) {
    for (std::size_t s = 0; s < speakers; ++s) {
      // Each speaker loses one packet in 20, offset by 7 per speaker so losses do not coincide:
      // speaker 0 loses 13, 33 and so on, speaker 1 loses 6, 26 and so on.
      if ((number + s * 7) % 20 == 13) continue;  // 5 % lost
      audio::push_received_packet(peers, "m" + std::to_string(s), number,
                                  packets[number % packets.size()]);
    }
  };
  // Three packets go in before timing, so each iteration adds one packet while the mix takes one.
  for (; sequence < 3; ++sequence) receive(sequence);

  for (auto _ : state) {
    for (std::size_t i = 0; i < kDeviceFrames; ++i) {
      // The same sample goes to both channels of the interleaved stereo buffer.
      const auto sample = static_cast<std::int16_t>(speech_sample(at++) * 32767.0f);
      device_in[2 * i] = sample;
      device_in[2 * i + 1] = sample;
    }
    audio::on_capture_data<std::int16_t>(capture, device_in);
    // 882 samples at 44.1 kHz resample to about 960 at 48 kHz; any sample the queue lacks becomes
    // 0.
    for (float& sample : frame) sample = capture_queue->pop().value_or(0.0f);
    benchmark::DoNotOptimize(encoder.encode(frame, packet, 100));

    receive(sequence++);
    audio::mix_playback_frame(peers, volumes, mixed);
    // force_push keeps the newest samples if the playback queue is full.
    for (float sample : mixed) playback_queue->force_push(sample);
    audio::on_playback_data<std::int16_t>(playback, device_out);
    benchmark::DoNotOptimize(device_out.data());
  }
}
// Arg sets the number of remote speakers read through state.range(0).
BENCHMARK(BM_AudioPath)->Name("audio_path")->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace
