// Voice through the reference server and Janus on loopback, measured on whole workers with fake
// sound cards: mouth-to-ear latency, the CPU of a live listener, and how long joining and leaving
// take. Runs in the network namespace of devserver/tests/netns-run (scripts/measure-voice).
//
//   voice_measure                         the whole measurement
//   voice_measure listen ORIGIN LINK N    the listener process it starts for N speakers

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio/jitter_buffer.h"
#include "audio/sample_queue.h"
#include "rtp_tap.h"
#include "voice/individual/voice_media.h"
#include "voice_end_to_end_fixture.h"

extern char** environ;

namespace qm::client::network::testing {
namespace {

using namespace std::chrono_literals;
using platform::audio::ConfigRange;
using platform::audio::SampleFormat;
using platform::audio::testing::CaptureSignal;
using platform::audio::testing::FakeAudioSystem;
using platform::audio::testing::FakeSink;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

constexpr ConfigRange kFormat{48000, 48000, 1, SampleFormat::f32};
constexpr char kMicrophone[] = "Микрофон";
constexpr char kSpeaker[] = "Динамики";

constexpr int kBursts = 20;
constexpr auto kBurstPeriod = 1s;
constexpr auto kBurstLength = 300ms;
constexpr double kBurstHz = 1000.0;
// Well above what the speaker plays between bursts, well below the burst's 0.3.
constexpr float kOnsetThreshold = 0.05f;

constexpr auto kSettle = 3s;
constexpr auto kCpuWindow = 10s;
constexpr auto kAfterLeaveWindow = 5s;
constexpr int kJoins = 4;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "voice_measure: %s\n", what.c_str());
  std::exit(1);
}

void require(bool ok, const std::string& what) {
  if (!ok) fail(what);
}

// utime + stime of this process, every thread included, from /proc.
Millis process_cpu_from_proc() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name may hold spaces; the fields after it do not.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::vector<std::string> values{std::istream_iterator<std::string>(fields), {}};
  require(values.size() > 12, "cannot read /proc/self/stat");
  const double ticks = std::stod(values[11]) + std::stod(values[12]);  // utime, stime
  return Millis(ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK)));
}

// The same, to the nanosecond, for spans too short for clock ticks.
Millis process_cpu_precise() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return Millis(static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6);
}

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  // Nearest rank.
  const auto rank = static_cast<std::size_t>(std::ceil(fraction * values.size()));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

double median(const std::vector<double>& values) {
  std::vector<double> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t n = sorted.size();
  return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
}

// Presses voice and waits for the `times`-th "voice_connected"; the time it took.
Millis join(WorkerClient& client, std::size_t times) {
  const auto pressed = Clock::now();
  client.send(ToggleVoice{});
  require(client.ui().wait_for("voice_connected", times), "voice did not connect");
  return Clock::now() - pressed;
}

struct Leave {
  Millis took;
  Millis cpu;
};

Leave leave(WorkerClient& client, std::size_t times) {
  const auto cpu = process_cpu_precise();
  const auto pressed = Clock::now();
  client.send(ToggleVoice{});
  require(client.ui().wait_for("voice_left", times), "voice did not leave");
  return {Clock::now() - pressed, process_cpu_precise() - cpu};
}

// CPU ticks of every live thread, summed by thread name with its digits dropped, so that
// GStreamer's numbered threads ("nicesrc0:src", "nicesrc1:src") count together.
std::map<std::string, double> cpu_by_thread_name() {
  std::map<std::string, double> ticks;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream stat(task.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::string name = text.substr(open + 1, close - open - 1);
    std::erase_if(name, [](char c) { return c >= '0' && c <= '9'; });
    std::istringstream fields(text.substr(close + 2));
    std::vector<std::string> values{std::istream_iterator<std::string>(fields), {}};
    if (values.size() > 12) ticks[name] += std::stod(values[11]) + std::stod(values[12]);
  }
  return ticks;
}

// Where a window's CPU went, by thread name: the largest shares, in ms per second.
void print_thread_shares(const std::string& tag, const std::map<std::string, double>& before,
                         const std::map<std::string, double>& after, std::chrono::seconds window) {
  std::vector<std::pair<double, std::string>> shares;
  const double ms_per_tick = 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
  for (const auto& [name, ticks] : after) {
    const auto earlier = before.find(name);
    const double spent = ticks - (earlier == before.end() ? 0.0 : earlier->second);
    if (spent > 0) shares.emplace_back(spent * ms_per_tick / window.count(), name);
  }
  std::sort(shares.rbegin(), shares.rend());
  std::printf("%s threads_ms_per_s", tag.c_str());
  for (std::size_t i = 0; i < std::min<std::size_t>(shares.size(), 10); ++i) {
    std::printf(" [%s]=%.1f", shares[i].second.c_str(), shares[i].first);
  }
  std::printf("\n");
}

double cpu_per_second(std::chrono::seconds window) {
  const auto before = process_cpu_from_proc();
  std::this_thread::sleep_for(window);
  return (process_cpu_from_proc() - before).count() / static_cast<double>(window.count());
}

std::unique_ptr<SoundCard> silent_card() {
  auto card = std::make_unique<SoundCard>(kBurstHz, kFormat);
  card->audio.set_signal(kMicrophone, CaptureSignal::silence());
  return card;
}

// How often the worker has given a room up, with or without a retry.
std::size_t losses(WorkerClient& client) {
  const auto lines = client.ui().lines();
  return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [](const auto& line) {
    return line.starts_with("voice_retry") || line == "voice_off";
  }));
}

// The listener process: joins the speakers' channel with a silent microphone, measures its CPU
// while it hears them, then joins and leaves a few more times.
int listen(const std::string& origin, const std::string& link, int speakers) {
  const runtime::SteadyClock clock;
  auto runtime = runtime::Runtime::create().value();
  auto card = silent_card();
  auto client = connect_voice_client(runtime, clock, origin, "Слушатель", *card);
  client->send(RedeemInvite{link});
  require(client->ui().wait_for("finish_redeem ok"), "the invite was not redeemed");

  const std::string tag = "listener_" + std::to_string(speakers) + "_speakers";
  std::printf("%s first_join_ms %.0f\n", tag.c_str(), join(*client, 1).count());
  std::this_thread::sleep_for(kSettle);
  const auto threads_before = cpu_by_thread_name();
  std::printf("%s cpu_ms_per_s %.1f\n", tag.c_str(), cpu_per_second(kCpuWindow));
  print_thread_shares(tag, threads_before, cpu_by_thread_name(), kCpuWindow);
  std::printf("%s heard_hz %.0f rms %.3f\n", tag.c_str(), card->heard(), card->level());

  for (int attempt = 1; attempt <= kJoins; ++attempt) {
    const std::size_t lost_before = attempt == 1 ? 0 : losses(*client);
    if (attempt > 1) {
      std::printf("%s later_join_ms %.0f\n", tag.c_str(),
                  join(*client, static_cast<std::size_t>(attempt)).count());
      std::this_thread::sleep_for(1s);
    }
    // A room lost since the join leaves nothing to tear down: its leave is no measure.
    const bool lost = losses(*client) > lost_before;
    const Leave left = leave(*client, static_cast<std::size_t>(attempt));
    std::printf("%s leave_ms %.1f leave_cpu_ms %.1f%s\n", tag.c_str(), left.took.count(),
                left.cpu.count(), lost ? " (room lost before the leave)" : "");
    if (attempt == 1) {
      std::printf("%s after_leave_cpu_ms_per_s %.1f\n", tag.c_str(),
                  cpu_per_second(kAfterLeaveWindow));
    }
  }
  // A room lost between a join and its leave makes that leave instant: show what happened.
  for (const auto& line : client->ui().lines()) {
    if (line.starts_with("voice_retry") || line.starts_with("status: Голос") ||
        line.starts_with("link ")) {
      std::printf("%s worker_showed %s\n", tag.c_str(), line.c_str());
    }
  }
  std::fflush(stdout);
  client->shut_down();
  return 0;
}

// Starts this program again as the listener and waits for it.
void run_listener(const std::string& origin, const std::string& link, int speakers) {
  // By its own name, so that its threads are not all called "exe".
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  std::vector<std::string> args{"voice_measure", "listen", origin, link, std::to_string(speakers)};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  pid_t pid = 0;
  require(::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) == 0,
          "cannot start the listener");
  int status = 0;
  require(::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0,
          "the listener failed");
}

void join_channel(WorkerClient& guest, const std::string& link) {
  guest.send(RedeemInvite{link});
  require(guest.ui().wait_for("finish_redeem ok"), "the invite was not redeemed");
}

// Where one burst's first packets were seen: leaving Alice, leaving Janus for Bob, and the third
// of the burst leaving Janus, which lets a restarted jitter buffer begin to play.
struct BurstOnWire {
  Millis sent;          // from the burst's start to Alice's packet
  Millis relayed;       // from Alice's packet to Janus's copy for Bob
  Millis third;         // from Janus's first copy to its third
  Millis heard;         // from Janus's copy to Bob's speaker
  int silence_packets;  // what Janus sent Bob in the 400 ms before the burst
};

// The onset packet of a flow is its first after the burst's start that is clearly larger than
// what it carried in the silence before: a tone frame against silence or DTX frames.
std::optional<BurstOnWire> find_on_wire(const bench::RtpTap& tap, Clock::time_point t0,
                                        Clock::time_point t1) {
  constexpr std::size_t kLarger = 20;
  const auto packets = tap.seen(t0 - 400ms, t0 + 400ms);
  std::map<std::pair<std::uint16_t, std::uint16_t>, std::vector<bench::RtpSighting>> flows;
  for (const auto& packet : packets) {
    flows[{packet.source_port, packet.destination_port}].push_back(packet);
  }
  struct Onset {
    Clock::time_point at;
    Clock::time_point third;
    int before = 0;
  };
  std::vector<Onset> onsets;
  for (const auto& [ports, flow] : flows) {
    std::vector<double> quiet;
    for (const auto& packet : flow) {
      if (packet.at < t0) quiet.push_back(static_cast<double>(packet.length));
    }
    const double baseline = quiet.empty() ? 0.0 : median(quiet);
    const auto first = std::find_if(flow.begin(), flow.end(), [&](const auto& packet) {
      return packet.at >= t0 && static_cast<double>(packet.length) >= baseline + kLarger;
    });
    if (first == flow.end() || std::distance(first, flow.end()) < 3) continue;
    onsets.push_back({first->at, (first + 2)->at, static_cast<int>(quiet.size())});
  }
  if (onsets.size() < 2) return std::nullopt;
  std::sort(onsets.begin(), onsets.end(),
            [](const Onset& a, const Onset& b) { return a.at < b.at; });
  return BurstOnWire{onsets[0].at - t0, onsets[1].at - onsets[0].at, onsets[1].third - onsets[1].at,
                     t1 - onsets[1].at, onsets[1].before};
}

// Playback that ran dry inside a burst shows as exact zeros between the tone's samples.
int dry_spells(const std::vector<float>& burst) {
  constexpr std::size_t kDry = 24;  // half a millisecond: a 1 kHz tone is never that still
  int spells = 0;
  std::size_t zeros = 0;
  for (float sample : burst) {
    zeros = sample == 0.0f ? zeros + 1 : 0;
    if (zeros == kDry) ++spells;
  }
  return spells;
}

void print_spread(const char* name, const std::vector<double>& values) {
  if (values.empty()) return;
  std::printf("  %-28s median %6.1f  p95 %6.1f  min %6.1f  max %6.1f\n", name, median(values),
              percentile(values, 0.95), *std::min_element(values.begin(), values.end()),
              *std::max_element(values.begin(), values.end()));
}

// Latency: Alice's microphone bursts a tone at every whole second of the monotonic clock, and
// Bob's speaker shows when each burst is first heard.
void measure_latency(runtime::Runtime& runtime, const runtime::Clock& clock,
                     const std::string& origin) {
  auto card_a = silent_card();
  auto card_b = silent_card();
  auto alice = connect_voice_client(runtime, clock, origin, "Алиса", *card_a);
  auto bob = connect_voice_client(runtime, clock, origin, "Боб", *card_b);
  const auto link = create_voice_channel(*alice, 1);
  require(link.has_value(), "no invite link");
  join_channel(*bob, *link);
  const Millis alice_join = join(*alice, 1);
  const Millis bob_join = join(*bob, 1);
  std::printf("latency_clients first_join_ms %.0f %.0f\n", alice_join.count(), bob_join.count());
  std::this_thread::sleep_for(2s);
  card_a->audio.set_signal(kMicrophone, CaptureSignal::tone_bursts(kBurstHz, kToneAmplitude,
                                                                   kBurstPeriod, kBurstLength));

  const bench::RtpTap tap;
  std::vector<double> latencies;
  std::vector<double> sent;
  std::vector<double> relayed;
  std::vector<double> third;
  std::vector<double> heard;
  std::vector<double> silence_packets;
  int dry = 0;
  double loudest_between = 0.0;
  auto burst = std::chrono::ceil<std::chrono::seconds>(Clock::now().time_since_epoch() + 200ms);
  for (int k = 0; k < kBursts; ++k, burst += kBurstPeriod) {
    const Clock::time_point t0(burst);
    std::this_thread::sleep_until(t0 + 700ms);
    const auto sink = card_b->audio.sink(kSpeaker);
    require(sink != nullptr, "Bob has no speaker stream");
    // A sample of device time d is written at the end of its buffer and heard one buffer later.
    const auto heard_at = [&](FakeSink::Duration d) {
      return sink->started_at() + d + FakeAudioSystem::kBuffer;
    };
    const auto t0_device = t0 - sink->started_at() - FakeAudioSystem::kBuffer;
    for (float sample : sink->samples(t0_device - 500ms, t0_device)) {
      loudest_between = std::max(loudest_between, double(std::abs(sample)));
    }
    const auto onset = sink->onset(kOnsetThreshold, t0_device);
    if (!onset) {
      std::printf("burst %d not heard\n", k);
      continue;
    }
    const auto t1 = heard_at(*onset);
    latencies.push_back(Millis(t1 - t0).count());
    dry += dry_spells(sink->samples(*onset, *onset + kBurstLength - 50ms));
    if (const auto wire = find_on_wire(tap, t0, t1)) {
      sent.push_back(wire->sent.count());
      relayed.push_back(wire->relayed.count());
      third.push_back(wire->third.count());
      heard.push_back(wire->heard.count());
      silence_packets.push_back(wire->silence_packets);
    }
  }
  require(!latencies.empty(), "no burst was heard");
  std::printf("latency_ms");
  for (double latency : latencies) std::printf(" %.1f", latency);
  std::printf("\nlatency heard %zu/%d median_ms %.1f p95_ms %.1f min_ms %.1f max_ms %.1f\n",
              latencies.size(), kBursts, median(latencies), percentile(latencies, 0.95),
              *std::min_element(latencies.begin(), latencies.end()),
              *std::max_element(latencies.begin(), latencies.end()));
  std::printf(
      "latency loudest_sample_between_bursts %.4f (onset threshold %.2f)"
      " playback_dry_spells_in_bursts %d\n",
      loudest_between, kOnsetThreshold, dry);
  if (!tap.available()) {
    std::printf("latency breakdown: no packet socket (needs CAP_NET_RAW in the namespace)\n");
  } else {
    std::printf("latency breakdown over %zu bursts seen on the wire (ms):\n", sent.size());
    print_spread("mouth -> Alice's packet", sent);
    print_spread("Alice's packet -> Janus's", relayed);
    print_spread("Janus's packet -> Bob's ear", heard);
    print_spread("  of which 1st -> 3rd packet", third);
    print_spread("packets to Bob in silence", silence_packets);
  }
  alice->shut_down();
  bob->shut_down();
}

// CPU of a listener process hearing `count` speakers, each a client of this process saying a
// tone of its own.
void measure_listener(runtime::Runtime& runtime, const runtime::Clock& clock,
                      const std::string& origin, int count) {
  std::vector<std::unique_ptr<SoundCard>> cards;
  std::vector<std::unique_ptr<WorkerClient>> speakers;
  for (int i = 0; i < count; ++i) {
    cards.push_back(std::make_unique<SoundCard>(440.0 + 110.0 * i, kFormat));
    speakers.push_back(connect_voice_client(runtime, clock, origin,
                                            "Говорящий " + std::to_string(i + 1), *cards.back()));
  }
  const auto link = create_voice_channel(*speakers.front(), static_cast<std::uint32_t>(count));
  require(link.has_value(), "no invite link");
  for (int i = 1; i < count; ++i) join_channel(*speakers[i], *link);
  for (auto& speaker : speakers) join(*speaker, 1);
  run_listener(origin, *link, count);
  for (auto& speaker : speakers) speaker->shut_down();
}

double load_average() {
  double load = 0.0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

// What the code fixes rather than shows: printed beside the measured figures.
void print_configuration() {
  std::printf(
      "config media_tick_ms %lld jitter_start_depth_packets %zu (%lld ms)"
      " playback_queue_bound_ms %zu capture_backlog_bound_ms %zu device_buffer_ms %lld\n",
      static_cast<long long>(voice::kMediaTick.count()), audio::JitterBuffer::kStartDepth,
      static_cast<long long>(audio::JitterBuffer::kStartDepth * voice::kMediaTick.count()),
      audio::SampleQueue::kEngineCapacity / 48, voice::kMaxCaptureBacklog / 48,
      static_cast<long long>(FakeAudioSystem::kBuffer.count()));
}

int measure() {
  std::printf("load_average_1min %.2f\n", load_average());
  print_configuration();
  devserver::testing::JanusProcess janus;
  DevServer server{std::nullopt, devserver::VoiceOptions{.janus_url = janus.url(),
                                                         .admin_key = janus.admin_key()}};
  const runtime::SteadyClock clock;
  auto runtime = runtime::Runtime::create().value();
  measure_latency(runtime, clock, server.origin());
  measure_listener(runtime, clock, server.origin(), 1);
  measure_listener(runtime, clock, server.origin(), 5);
  std::printf("load_average_1min %.2f\n", load_average());
  return 0;
}

}  // namespace
}  // namespace qm::client::network::testing

int main(int argc, char** argv) {
  using namespace qm::client::network::testing;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc == 5 && std::string(argv[1]) == "listen") {
    return listen(argv[2], argv[3], std::stoi(argv[4]));
  }
  if (argc != 1) {
    std::fprintf(stderr, "usage: voice_measure [listen ORIGIN LINK SPEAKERS]\n");
    return 2;
  }
  return measure();
}
