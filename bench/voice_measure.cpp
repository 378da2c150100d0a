// Voice through the reference server and Janus on loopback, measured on whole workers with fake
// sound cards, each client on a runtime of its own as each program has: mouth-to-ear latency, a
// long call, the CPU of a live listener, how long joining and leaving take, and the PulseAudio
// playback stream on a private daemon. Runs in the network namespace of devserver/tests/netns-run
// (scripts/measure-voice).
//
//   voice_measure [OPTIONS]                  20 bursts of latency, a listener's CPU, join and leave
//   voice_measure long MINUTES [OPTIONS]     a call of MINUTES with a tone burst every second
//   voice_measure pulse MINUTES [--hog]      underruns of a PulseAudio playback stream
//   voice_measure listen ORIGIN LINK N       the listener process it starts for N speakers
//   voice_measure hog                        one busy child of --hog
//
// OPTIONS: --hog (a busy child process per core for the whole run), --drift PPM (the speaker's
// cards run PPM fast, the listener's PPM slow), --stall (the listener's runtime is held up 45 ms
// every 6 s).

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
#include <mutex>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "audio/audio_stats.h"
#include "audio/jitter_buffer.h"
#include "audio/sample_queue.h"
#include "platform/audio/pulse_host.h"
#include "platform/testing/pulse_daemon.h"
#include "rtp_tap.h"
#include "voice/individual/voice_media.h"
#include "voice_end_to_end_fixture.h"
#include "wake_probe.h"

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
constexpr auto kStallEvery = 6s;
constexpr auto kStall = 45ms;

struct Options {
  bool hog = false;
  double drift_ppm = 0.0;
  bool stall = false;
};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "voice_measure: %s\n", what.c_str());
  std::exit(1);
}

void require(bool ok, const std::string& what) {
  if (!ok) fail(what);
}

double load_average() {
  double load = 0.0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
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
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  // Nearest rank.
  const auto rank = static_cast<std::size_t>(std::ceil(fraction * values.size()));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

double median(const std::vector<double>& values) {
  if (values.empty()) return 0.0;
  std::vector<double> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t n = sorted.size();
  return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
}

void print_spread(const char* name, const std::vector<double>& values) {
  if (values.empty()) return;
  std::printf("  %-28s median %6.1f  p95 %6.1f  min %6.1f  max %6.1f\n", name, median(values),
              percentile(values, 0.95), *std::min_element(values.begin(), values.end()),
              *std::max_element(values.begin(), values.end()));
}

// A busy child process per core for as long as this lives: the machine of a user who builds or
// plays while talking. They are killed, not asked, at the end.
class CpuHog {
 public:
  explicit CpuHog(bool wanted) {
    if (!wanted) return;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    for (long i = 0; i < cores; ++i) {
      std::vector<std::string> args{"voice_measure", "hog"};
      std::vector<char*> argv;
      for (auto& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      pid_t pid = 0;
      require(::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) == 0,
              "cannot start a hog");
      children_.push_back(pid);
    }
    std::printf("hog children %zu\n", children_.size());
  }
  CpuHog(const CpuHog&) = delete;
  CpuHog& operator=(const CpuHog&) = delete;
  ~CpuHog() {
    for (pid_t pid : children_) ::kill(pid, SIGKILL);
    for (pid_t pid : children_) {
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
  }

 private:
  std::vector<pid_t> children_;
};

int hog() {
  // An atomic, so that the loop has an effect and is not optimised away.
  std::atomic<std::uint64_t> spins{0};
  for (;;) spins.fetch_add(1, std::memory_order_relaxed);
}

// The statistics of the room a client joins last, taken as the join hands it to the worker.
class RoomStats {
 public:
  [[nodiscard]] std::shared_ptr<const audio::AudioStats> get() const {
    std::lock_guard lock(mutex_);
    return stats_;
  }
  void set(std::shared_ptr<const audio::AudioStats> stats) {
    std::lock_guard lock(mutex_);
    stats_ = std::move(stats);
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const audio::AudioStats> stats_;
};

boost::asio::awaitable<voice::VoiceResult<voice::VoiceRoom>> connect_keeping_stats(
    voice::VoiceJoinSettings settings, std::shared_ptr<RoomStats> slot) {
  auto room = co_await voice::voice_connect_task(std::move(settings));
  if (room) slot->set(room->stats());
  co_return room;
}

// One client as a program runs it: its own runtime and sound card, its room's statistics.
struct Client {
  Client(const runtime::Clock& clock, const std::string& origin, const std::string& nickname,
         double tone_hz, double drift_ppm)
      : card(std::make_unique<SoundCard>(tone_hz, kFormat, drift_ppm)) {
    auto environment = voice_through(runtime.handle(), *card);
    environment.connect = [slot = stats](voice::VoiceJoinSettings settings) {
      return connect_keeping_stats(std::move(settings), slot);
    };
    worker = std::make_unique<WorkerClient>(runtime, clock, origin, nickname,
                                            std::move(environment), nullptr);
    require(worker->ui().wait_for(kLoggedIn), nickname + " did not log in");
  }

  runtime::Runtime runtime = runtime::Runtime::create().value();
  std::unique_ptr<SoundCard> card;
  std::shared_ptr<RoomStats> stats = std::make_shared<RoomStats>();
  std::unique_ptr<WorkerClient> worker;
};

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

void join_channel(WorkerClient& guest, const std::string& link) {
  guest.send(RedeemInvite{link});
  require(guest.ui().wait_for("finish_redeem ok"), "the invite was not redeemed");
}

// The threads of this process by name, with digits dropped, so that GStreamer's numbered
// threads ("nicesrc0:src", "nicesrc1:src") count together.
std::vector<std::pair<std::string, std::filesystem::path>> threads_by_name() {
  std::vector<std::pair<std::string, std::filesystem::path>> threads;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (!std::getline(comm, name)) continue;
    std::erase_if(name, [](char c) { return c >= '0' && c <= '9'; });
    threads.emplace_back(std::move(name), task.path());
  }
  return threads;
}

// CPU ticks of every live thread, summed by thread name.
std::map<std::string, double> cpu_by_thread_name() {
  std::map<std::string, double> ticks;
  for (const auto& [name, task] : threads_by_name()) {
    std::ifstream stat(task / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 2));
    std::vector<std::string> values{std::istream_iterator<std::string>(fields), {}};
    if (values.size() > 12) ticks[name] += std::stod(values[11]) + std::stod(values[12]);
  }
  return ticks;
}

// How often every live thread went to sleep, summed by thread name: its wake-ups, which cost
// CPU of their own whatever the machine's load.
std::map<std::string, double> sleeps_by_thread_name() {
  std::map<std::string, double> sleeps;
  for (const auto& [name, task] : threads_by_name()) {
    std::ifstream status(task / "status");
    for (std::string line; std::getline(status, line);) {
      constexpr std::string_view kField = "voluntary_ctxt_switches:";
      if (line.starts_with(kField)) sleeps[name] += std::stod(line.substr(kField.size()));
    }
  }
  return sleeps;
}

// Where a window's counts went, by thread name: the largest shares, per second.
void print_thread_shares(const std::string& tag, const char* what,
                         const std::map<std::string, double>& before,
                         const std::map<std::string, double>& after, double scale,
                         std::chrono::seconds window) {
  std::vector<std::pair<double, std::string>> shares;
  for (const auto& [name, count] : after) {
    const auto earlier = before.find(name);
    const double spent = count - (earlier == before.end() ? 0.0 : earlier->second);
    if (spent > 0) shares.emplace_back(spent * scale / window.count(), name);
  }
  std::sort(shares.rbegin(), shares.rend());
  std::printf("%s %s", tag.c_str(), what);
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
  Client listener(clock, origin, "Слушатель", kBurstHz, 0.0);
  listener.card->audio.set_signal(kMicrophone, CaptureSignal::silence());
  WorkerClient& client = *listener.worker;
  join_channel(client, link);

  const std::string tag = "listener_" + std::to_string(speakers) + "_speakers";
  std::printf("%s first_join_ms %.0f\n", tag.c_str(), join(client, 1).count());
  std::this_thread::sleep_for(kSettle);
  const auto threads_before = cpu_by_thread_name();
  const auto sleeps_before = sleeps_by_thread_name();
  std::printf("%s cpu_ms_per_s %.1f\n", tag.c_str(), cpu_per_second(kCpuWindow));
  const double ms_per_tick = 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
  print_thread_shares(tag, "threads_ms_per_s", threads_before, cpu_by_thread_name(), ms_per_tick,
                      kCpuWindow);
  print_thread_shares(tag, "threads_sleeps_per_s", sleeps_before, sleeps_by_thread_name(), 1.0,
                      kCpuWindow);
  std::printf("%s heard_hz %.0f rms %.3f\n", tag.c_str(), listener.card->heard(),
              listener.card->level());

  for (int attempt = 1; attempt <= kJoins; ++attempt) {
    const std::size_t lost_before = attempt == 1 ? 0 : losses(client);
    if (attempt > 1) {
      std::printf("%s later_join_ms %.0f\n", tag.c_str(),
                  join(client, static_cast<std::size_t>(attempt)).count());
      std::this_thread::sleep_for(1s);
    }
    // A room lost since the join leaves nothing to tear down: its leave is no measure.
    const bool lost = losses(client) > lost_before;
    const Leave left = leave(client, static_cast<std::size_t>(attempt));
    std::printf("%s leave_ms %.1f leave_cpu_ms %.1f%s\n", tag.c_str(), left.took.count(),
                left.cpu.count(), lost ? " (room lost before the leave)" : "");
    if (attempt == 1) {
      std::printf("%s after_leave_cpu_ms_per_s %.1f\n", tag.c_str(),
                  cpu_per_second(kAfterLeaveWindow));
    }
  }
  // A room lost between a join and its leave makes that leave instant: show what happened.
  for (const auto& line : client.ui().lines()) {
    if (line.starts_with("voice_retry") || line.starts_with("status: Голос") ||
        line.starts_with("link ")) {
      std::printf("%s worker_showed %s\n", tag.c_str(), line.c_str());
    }
  }
  std::fflush(stdout);
  client.shut_down();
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

// One burst as Bob heard it: when, and whether his speaker ran dry inside it.
struct Heard {
  double latency_ms = 0.0;
  int dry_spells = 0;
  Clock::time_point at;
};

// Waits until the burst of `t0` has had time to arrive and finds it in Bob's speaker.
std::optional<Heard> hear_burst(const SoundCard& card, Clock::time_point t0,
                                double* loudest_between) {
  std::this_thread::sleep_until(t0 + 700ms);
  const auto sink = card.audio.sink(kSpeaker);
  require(sink != nullptr, "Bob has no speaker stream");
  // A sample of device time d is written at the end of its buffer and heard one buffer later.
  const auto t0_device = t0 - sink->started_at() - FakeAudioSystem::kBuffer;
  if (loudest_between) {
    for (float sample : sink->samples(t0_device - 500ms, t0_device)) {
      *loudest_between = std::max(*loudest_between, double(std::abs(sample)));
    }
  }
  const auto onset = sink->onset(kOnsetThreshold, t0_device);
  if (!onset) return std::nullopt;
  const auto t1 = sink->started_at() + *onset + FakeAudioSystem::kBuffer;
  return Heard{Millis(t1 - t0).count(),
               dry_spells(sink->samples(*onset, *onset + kBurstLength - 50ms)), t1};
}

// The first burst a second from now, on a whole second of the monotonic clock.
Clock::time_point first_burst() {
  return Clock::time_point(
      std::chrono::ceil<std::chrono::seconds>(Clock::now().time_since_epoch() + 200ms));
}

// Alice, who speaks, and Bob, who listens, in one channel's voice room; Alice's cards run
// `drift_ppm` fast, Bob's as much slow.
struct Call {
  Call(const runtime::Clock& clock, const std::string& origin, double drift_ppm)
      : alice(clock, origin, "Алиса", kBurstHz, drift_ppm),
        bob(clock, origin, "Боб", kBurstHz, -drift_ppm) {
    alice.card->audio.set_signal(kMicrophone, CaptureSignal::silence());
    bob.card->audio.set_signal(kMicrophone, CaptureSignal::silence());
    const auto link = create_voice_channel(*alice.worker, 1);
    require(link.has_value(), "no invite link");
    join_channel(*bob.worker, *link);
    const Millis alice_join = join(*alice.worker, 1);
    const Millis bob_join = join(*bob.worker, 1);
    std::printf("call first_join_ms %.0f %.0f\n", alice_join.count(), bob_join.count());
    std::this_thread::sleep_for(2s);
    alice.card->audio.set_signal(
        kMicrophone,
        CaptureSignal::tone_bursts(kBurstHz, kToneAmplitude, kBurstPeriod, kBurstLength));
  }
  ~Call() {
    alice.worker->shut_down();
    bob.worker->shut_down();
  }

  Client alice;
  Client bob;
};

// Latency: Alice's microphone bursts a tone at every whole second of the monotonic clock, and
// Bob's speaker shows when each burst is first heard.
void measure_latency(const runtime::Clock& clock, const std::string& origin,
                     const Options& options) {
  Call call(clock, origin, options.drift_ppm);
  const bench::RtpTap tap;
  std::vector<double> latencies;
  std::vector<double> sent;
  std::vector<double> relayed;
  std::vector<double> third;
  std::vector<double> heard_after_janus;
  std::vector<double> silence_packets;
  int dry = 0;
  double loudest_between = 0.0;
  auto t0 = first_burst();
  for (int k = 0; k < kBursts; ++k, t0 += kBurstPeriod) {
    const auto heard = hear_burst(*call.bob.card, t0, &loudest_between);
    if (!heard) {
      std::printf("burst %d not heard\n", k);
      continue;
    }
    latencies.push_back(heard->latency_ms);
    dry += heard->dry_spells;
    if (const auto wire = find_on_wire(tap, t0, heard->at)) {
      sent.push_back(wire->sent.count());
      relayed.push_back(wire->relayed.count());
      third.push_back(wire->third.count());
      heard_after_janus.push_back(wire->heard.count());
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
    return;
  }
  std::printf("latency breakdown over %zu bursts seen on the wire (ms):\n", sent.size());
  print_spread("mouth -> Alice's packet", sent);
  print_spread("Alice's packet -> Janus's", relayed);
  print_spread("Janus's packet -> Bob's ear", heard_after_janus);
  print_spread("  of which 1st -> 3rd packet", third);
  print_spread("packets to Bob in silence", silence_packets);
}

// What one side's audio went through since `before`.
struct SideCounts {
  std::uint64_t playback_buffers = 0;
  std::uint64_t dry_buffers = 0;
  std::uint64_t ticks = 0;
  std::uint64_t caught_up = 0;
  std::uint64_t skipped = 0;
  std::uint64_t frames_sent = 0;
};

SideCounts counts_of(const audio::AudioStats& stats) {
  return {
      stats.playback_buffers.load(), stats.playback_dry_buffers.load(), stats.ticks.load(),
      stats.ticks_caught_up.load(),  stats.ticks_skipped.load(),        stats.frames_sent.load()};
}

void print_side(const char* name, const audio::AudioStats& stats, const SideCounts& before) {
  const SideCounts now = counts_of(stats);
  std::printf(
      "long %s playback_buffers %llu dry_buffers %llu ticks %llu caught_up %llu skipped %llu"
      " frames_sent %llu tick_late_p99_ms %.1f tick_late_max_ms %.1f\n",
      name, static_cast<unsigned long long>(now.playback_buffers - before.playback_buffers),
      static_cast<unsigned long long>(now.dry_buffers - before.dry_buffers),
      static_cast<unsigned long long>(now.ticks - before.ticks),
      static_cast<unsigned long long>(now.caught_up - before.caught_up),
      static_cast<unsigned long long>(now.skipped - before.skipped),
      static_cast<unsigned long long>(now.frames_sent - before.frames_sent),
      Millis(stats.tick_lateness.percentile(0.99)).count(),
      Millis(stats.tick_lateness.percentile(1.0)).count());
}

// How late a bare thread at the media thread's priority woke meanwhile: what no code of the
// program's could have helped.
void print_wake_probe(const char* tag, const bench::WakeProbe& probe) {
  const auto& lateness = probe.lateness();
  std::printf("%s wake_probe wakes %llu late_p99_ms %.1f late_p999_ms %.1f late_max_ms %.1f\n", tag,
              static_cast<unsigned long long>(lateness.count()),
              Millis(lateness.percentile(0.99)).count(), Millis(lateness.percentile(0.999)).count(),
              Millis(lateness.percentile(1.0)).count());
}

// Holds up one of the runtime's threads for 45 ms every 6 s, as a slow handler would.
boost::asio::awaitable<void> stall_runtime(const runtime::Clock& clock) {
  for (;;) {
    co_await clock.sleep_for(kStallEvery);
    std::this_thread::sleep_for(kStall);
  }
}

// A call of `minutes` with a burst every second: latency by minute, the first minute against
// the last, and what each side's audio went through.
void measure_long_call(const runtime::Clock& clock, const std::string& origin, int minutes,
                       const Options& options) {
  Call call(clock, origin, options.drift_ppm);
  std::optional<runtime::JoinHandle<void>> stall;
  if (options.stall) stall.emplace(call.bob.runtime.spawn(stall_runtime(clock)));
  const auto alice_stats = call.alice.stats->get();
  const auto bob_stats = call.bob.stats->get();
  require(alice_stats && bob_stats, "no room statistics");
  const SideCounts alice_before = counts_of(*alice_stats);
  const SideCounts bob_before = counts_of(*bob_stats);
  const bench::WakeProbe probe;

  std::vector<std::vector<double>> by_minute(static_cast<std::size_t>(minutes));
  std::vector<double> all;
  int missed = 0;
  int dry_in_bursts = 0;
  auto t0 = first_burst();
  for (int minute = 0; minute < minutes; ++minute) {
    for (int second = 0; second < 60; ++second, t0 += kBurstPeriod) {
      const auto heard = hear_burst(*call.bob.card, t0, nullptr);
      if (!heard) {
        ++missed;
        continue;
      }
      by_minute[static_cast<std::size_t>(minute)].push_back(heard->latency_ms);
      all.push_back(heard->latency_ms);
      dry_in_bursts += heard->dry_spells;
    }
    const auto& these = by_minute[static_cast<std::size_t>(minute)];
    std::printf("long minute %d median_ms %.1f p95_ms %.1f max_ms %.1f load %.1f\n", minute + 1,
                median(these), percentile(these, 0.95),
                these.empty() ? 0.0 : *std::max_element(these.begin(), these.end()),
                load_average());
  }
  if (stall) stall->abort();
  require(!all.empty(), "no burst was heard");
  std::printf(
      "long heard %zu/%d median_ms %.1f p95_ms %.1f max_ms %.1f first_minute_ms %.1f"
      " last_minute_ms %.1f dry_spells_in_bursts %d\n",
      all.size(), minutes * 60, median(all), percentile(all, 0.95),
      *std::max_element(all.begin(), all.end()), median(by_minute.front()),
      median(by_minute.back()), dry_in_bursts);
  print_side("alice", *alice_stats, alice_before);
  print_side("bob", *bob_stats, bob_before);
  print_wake_probe("long", probe);
  (void)missed;
}

// CPU of a listener process hearing `count` speakers, each a client of this process saying a
// tone of its own.
void measure_listener(const runtime::Clock& clock, const std::string& origin, int count) {
  std::vector<std::unique_ptr<Client>> speakers;
  for (int i = 0; i < count; ++i) {
    speakers.push_back(std::make_unique<Client>(clock, origin, "Говорящий " + std::to_string(i + 1),
                                                440.0 + 110.0 * i, 0.0));
  }
  const auto link =
      create_voice_channel(*speakers.front()->worker, static_cast<std::uint32_t>(count));
  require(link.has_value(), "no invite link");
  for (int i = 1; i < count; ++i) join_channel(*speakers[i]->worker, *link);
  for (auto& speaker : speakers) join(*speaker->worker, 1);
  run_listener(origin, *link, count);
  for (auto& speaker : speakers) speaker->worker->shut_down();
}

// What the code fixes rather than shows: printed beside the measured figures.
void print_configuration(const Options& options) {
  std::printf(
      "config media_tick_ms %lld jitter_start_depth_packets %zu (%lld ms)"
      " playback_queue_bound_ms %zu device_buffer_ms %lld hog %d drift_ppm %.0f stall %d\n",
      static_cast<long long>(voice::kMediaTick.count()), audio::JitterBuffer::kStartDepth,
      static_cast<long long>(audio::JitterBuffer::kStartDepth * voice::kMediaTick.count()),
      audio::SampleQueue::kEngineCapacity / 48,
      static_cast<long long>(FakeAudioSystem::kBuffer.count()), options.hog ? 1 : 0,
      options.drift_ppm, options.stall ? 1 : 0);
}

// Voice through a reference server and a Janus of its own.
template <class Measure>
int with_server(const Options& options, Measure measure) {
  std::printf("load_average_1min %.2f\n", load_average());
  print_configuration(options);
  CpuHog hog(options.hog);
  devserver::testing::JanusProcess janus;
  DevServer server{std::nullopt, devserver::VoiceOptions{.janus_url = janus.url(),
                                                         .admin_key = janus.admin_key()}};
  const runtime::SteadyClock clock;
  measure(clock, server.origin());
  std::printf("load_average_1min %.2f\n", load_average());
  return 0;
}

// What the daemon says of the playback stream's buffering.
void print_sink_input_latency() {
  FILE* listing = ::popen("pactl list sink-inputs 2>/dev/null", "r");
  if (!listing) return;
  char line[512];
  while (std::fgets(line, sizeof line, listing)) {
    const std::string text(line);
    if (text.find("Latency") != std::string::npos) std::printf("pulse %s", text.c_str());
  }
  ::pclose(listing);
}

// The PulseAudio playback stream of the program on a private daemon's null sink, fed by a
// generator that always has samples: how often it underran, and how evenly it was called.
int measure_pulse(int minutes, const Options& options) {
  std::printf("load_average_1min %.2f\n", load_average());
  const auto program = platform::testing::find_program("pulseaudio");
  require(program.has_value(), "pulseaudio is not installed");
  std::string folder = (std::filesystem::temp_directory_path() / "quillmoor-pulse-XXXXXX").string();
  require(::mkdtemp(folder.data()) != nullptr, "cannot make a folder");
  CpuHog hog(options.hog);
  {
    platform::testing::PrivatePulseDaemon daemon(*program, folder);
    require(daemon.started(), "pulseaudio did not start");
    ::setenv("PULSE_SERVER", daemon.server().c_str(), 1);
    auto host = platform::audio::connect_pulse_host();
    for (auto deadline = Clock::now() + 20s; !host && Clock::now() < deadline;) {
      std::this_thread::sleep_for(50ms);
      host = platform::audio::connect_pulse_host();
    }
    require(host.has_value(), "cannot connect to the private daemon: " + daemon.log());
    auto speaker = (*host)->default_device(platform::audio::Direction::output);
    require(speaker != nullptr, "the daemon has no sink");

    // Stamped by the callback, read after the stream is gone.
    std::vector<Clock::time_point> calls;
    calls.reserve(static_cast<std::size_t>(minutes) * 60 * 1000);
    std::uint64_t frame = 0;
    auto stream = speaker->build_output_stream(
        {1, 48000, SampleFormat::f32},
        [&](platform::audio::OutputSamples samples) {
          if (calls.size() < calls.capacity()) calls.push_back(Clock::now());
          for (float& sample : std::get<std::span<float>>(samples)) {
            sample = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 440.0 *
                                                       static_cast<double>(frame++) / 48000.0));
          }
        },
        [](const platform::audio::LayerError&) {});
    require(stream.has_value(), "cannot open the playback stream");
    require((*stream)->start().has_value(), "cannot start the playback stream");
    std::this_thread::sleep_for(5s);
    const std::uint64_t underruns_before = (*stream)->underruns();
    const std::size_t calls_before = calls.size();
    print_sink_input_latency();
    const bench::WakeProbe probe;
    std::this_thread::sleep_for(std::chrono::minutes(minutes));
    print_wake_probe("pulse", probe);
    const std::uint64_t underruns = (*stream)->underruns() - underruns_before;
    stream->reset();
    std::vector<double> gaps;
    for (std::size_t i = calls_before + 1; i < calls.size(); ++i) {
      gaps.push_back(Millis(calls[i] - calls[i - 1]).count());
    }
    std::printf(
        "pulse minutes %d underruns %llu per_minute %.1f callbacks %zu gap_median_ms %.1f"
        " gap_p99_ms %.1f gap_max_ms %.1f\n",
        minutes, static_cast<unsigned long long>(underruns),
        static_cast<double>(underruns) / minutes, gaps.size(), median(gaps), percentile(gaps, 0.99),
        gaps.empty() ? 0.0 : *std::max_element(gaps.begin(), gaps.end()));
    ::unsetenv("PULSE_SERVER");
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  std::printf("load_average_1min %.2f\n", load_average());
  return 0;
}

Options read_options(int argc, char** argv, int first) {
  Options options;
  for (int i = first; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--hog") {
      options.hog = true;
    } else if (arg == "--stall") {
      options.stall = true;
    } else if (arg == "--drift" && i + 1 < argc) {
      options.drift_ppm = std::stod(argv[++i]);
    } else {
      fail("unknown option " + arg);
    }
  }
  return options;
}

}  // namespace
}  // namespace qm::client::network::testing

int main(int argc, char** argv) {
  using namespace qm::client::network::testing;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "hog") return hog();
  if (mode == "listen" && argc == 5) return listen(argv[2], argv[3], std::stoi(argv[4]));
  if ((mode == "long" || mode == "pulse") && argc >= 3) {
    const int minutes = std::stoi(argv[2]);
    const Options options = read_options(argc, argv, 3);
    if (mode == "pulse") return measure_pulse(minutes, options);
    return with_server(options, [&](const qm::runtime::Clock& clock, const std::string& origin) {
      measure_long_call(clock, origin, minutes, options);
    });
  }
  if (mode.empty() || mode.starts_with("--")) {
    const Options options = read_options(argc, argv, 1);
    return with_server(options, [&](const qm::runtime::Clock& clock, const std::string& origin) {
      measure_latency(clock, origin, options);
      measure_listener(clock, origin, 1);
      measure_listener(clock, origin, 5);
    });
  }
  std::fprintf(stderr,
               "usage: voice_measure [--hog] [--drift PPM] [--stall]\n"
               "       voice_measure long MINUTES [--hog] [--drift PPM] [--stall]\n"
               "       voice_measure pulse MINUTES [--hog]\n");
  return 2;
}
