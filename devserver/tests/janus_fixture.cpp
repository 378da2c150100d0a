/*
 * Test support that runs a real Janus and the reference server, and talks to both over one-shot
 * HTTP. JanusProcess writes three configuration files into a fresh temporary folder, then forks
 * and execs Janus. It polls the info endpoint until Janus answers, and restarts it up to three
 * times if it hangs, collecting /proc wait channels and the log tail for the report. http_request
 * opens a new connection per call. login and participants build their request sequences on top of
 * it. RunningServer binds the reference server to a free local port and runs its io_context on its
 * own thread until destruction.
 */
#include "janus_fixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "devserver/auth.h"

namespace qm::devserver::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using nlohmann::json;
using tcp = asio::ip::tcp;

// This port is written into the HTTP transport configuration, polled by launch_and_wait, used by
// participants and searched for in /proc/net/tcp.
constexpr std::uint16_t kJanusPort = 8088;
// Prefix for the plugins, transports, events and loggers folders named in janus.jcfg.
constexpr const char* kModules = "/usr/lib/x86_64-linux-gnu/janus";

// Everything but the VideoRoom and the HTTP transport is switched off.
constexpr const char* kDisabledPlugins =
    "libjanus_audiobridge.so,libjanus_duktape.so,libjanus_echotest.so,libjanus_lua.so,"
    "libjanus_nosip.so,libjanus_recordplay.so,libjanus_sip.so,libjanus_streaming.so,"
    "libjanus_textroom.so,libjanus_videocall.so,libjanus_voicemail.so";
// Every transport listed here is disabled; the HTTP transport is the one left out of the list.
constexpr const char* kDisabledTransports =
    "libjanus_mqtt.so,libjanus_nanomsg.so,libjanus_pfunix.so,libjanus_rabbitmq.so,"
    "libjanus_websockets.so";

// The stream state is checked after writing, so a file that cannot be opened and a write that
// fails both throw.
void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream file(path);
  file << text;
  if (!file) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

// janus.jcfg sets configs_folder to this same folder, so Janus also finds the transport and
// VideoRoom files written next to it. The admin key reaches Janus only through the VideoRoom file,
// and the admin API is switched off in the transport file.
void write_configuration(const std::filesystem::path& folder, const std::string& admin_key) {
  const std::string modules = kModules;
  write_file(folder / "janus.jcfg",
             "general: {\n"
             "  configs_folder = \"" +
                 folder.string() +
                 "\"\n"
                 "  plugins_folder = \"" +
                 modules +
                 "/plugins\"\n"
                 "  transports_folder = \"" +
                 modules +
                 "/transports\"\n"
                 "  events_folder = \"" +
                 modules +
                 "/events\"\n"
                 "  loggers_folder = \"" +
                 modules +
                 "/loggers\"\n"
                 "  debug_level = 3\n"
                 "  interface = \"127.0.0.1\"\n"
                 "  session_timeout = 60\n"
                 "}\n"
                 "media: {\n"
                 "  ipv6 = false\n"
                 "  rtp_port_range = \"20000-20999\"\n"
                 "}\n"
                 "nat: {\n"
                 "  ice_enforce_list = \"127.0.0.2\"\n"
                 "  ignore_mdns = true\n"
                 "}\n"
                 "plugins: {\n"
                 "  disable = \"" +
                 std::string(kDisabledPlugins) +
                 "\"\n"
                 "}\n"
                 "transports: {\n"
                 "  disable = \"" +
                 std::string(kDisabledTransports) +
                 "\"\n"
                 "}\n"
                 "events: {\n"
                 "  broadcast = false\n"
                 "}\n"
                 "loggers: {\n"
                 "  disable = \"libjanus_jsonlog.so\"\n"
                 "}\n");
  write_file(folder / "janus.transport.http.jcfg",
             "general: {\n"
             "  json = \"compact\"\n"
             "  base_path = \"/janus\"\n"
             "  http = true\n"
             "  port = " +
                 std::to_string(kJanusPort) +
                 "\n"
                 "  ip = \"127.0.0.1\"\n"
                 "  https = false\n"
                 "}\n"
                 "admin: {\n"
                 "  admin_http = false\n"
                 "  admin_https = false\n"
                 "}\n");
  write_file(folder / "janus.plugin.videoroom.jcfg",
             "general: {\n"
             "  admin_key = \"" +
                 admin_key +
                 "\"\n"
                 "  lock_rtp_forward = true\n"
                 "}\n");
}

// The kernel's wait channel of each of the process's threads, and the sockets on Janus's port
// in the test's namespace with their TCP states (hex, as /proc/net/tcp gives them).
std::string what_it_waits_on(pid_t pid) {
  std::string text = "its threads wait in:";
  std::error_code ec;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  // The error_code overload makes a process whose /proc entry is already gone give an empty loop
  // instead of throwing.
  for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
    std::ifstream comm(task.path() / "comm");
    std::ifstream wchan(task.path() / "wchan");
    std::string name;
    std::string channel;
    std::getline(comm, name);
    std::getline(wchan, channel);
    text += " " + name + "=" + channel;
  }
  text += "; sockets on the port:";
  std::ifstream tcp("/proc/net/tcp");
  char port[8];
  // The port is formatted as /proc/net/tcp writes it, in four upper-case hex digits: 8088 gives
  // ":1F98". It can match the local or the remote address column.
  std::snprintf(port, sizeof port, ":%04X", kJanusPort);
  for (std::string line; std::getline(tcp, line);) {
    if (line.find(port) != std::string::npos) {
      text += "\n  " + line;
    }
  }
  return text + "\n";
}

// Returns the last 20 lines of the log, each ending in a newline, or an empty string if the file
// cannot be read.
std::string log_tail(const std::string& log) {
  std::ifstream file(log);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) {
    lines.push_back(std::move(line));
  }
  std::string tail;
  // With 50 lines the loop starts at index 30; with 12 lines it starts at 0.
  for (std::size_t i = lines.size() > 20 ? lines.size() - 20 : 0; i < lines.size(); ++i) {
    tail += lines[i] + '\n';
  }
  return tail;
}

}  // namespace

// Each call opens a new connection and asks the server to close it. Connection and read errors
// throw, which launch_and_wait relies on.
HttpReply http_request(std::uint16_t port, std::string_view method, std::string_view target,
                       std::string_view token, const json& body, std::string_view raw_body) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  beast::http::request<beast::http::string_body> request(beast::http::string_to_verb(method),
                                                         std::string(target), 11);
  request.set(beast::http::field::host, "127.0.0.1:" + std::to_string(port));
  if (!token.empty()) {
    request.set(beast::http::field::authorization, "Bearer " + std::string(token));
  }
  // A non-empty raw_body takes precedence over the JSON body. The content type is set only when
  // one of the two is present.
  if (!body.is_null() || !raw_body.empty()) {
    request.set(beast::http::field::content_type, "application/json");
    request.body() = raw_body.empty() ? body.dump() : std::string(raw_body);
  }
  request.keep_alive(false);
  request.prepare_payload();
  beast::http::write(stream, request);
  beast::flat_buffer buffer;
  beast::http::response_parser<beast::http::string_body> parser;
  // Raised above Beast's default limit so that large JSON replies are read whole.
  parser.body_limit(64 * 1024 * 1024);
  beast::http::read(stream, buffer, parser);
  const auto& response = parser.get();
  // The body is parsed without exceptions, so a reply that is not JSON does not throw here.
  return {response.result_int(), json::parse(response.body(), nullptr, false)};
}

// Requests a challenge for the identity's public key, then proves it by signing the returned
// origin and nonce. Missing reply fields become empty strings, so a failed exchange yields an
// empty token rather than an exception.
std::string login(std::uint16_t port, const Identity& identity, std::string_view nickname) {
  const auto challenge = http_request(port, "POST", "/v1/auth/challenge", {},
                                      {{"public_key", identity.public_key_hex()}});
  const std::string origin = challenge.body.value("origin", "");
  const auto session =
      http_request(port, "POST", "/v1/auth/prove", {},
                   {{"challenge_id", challenge.body.value("challenge_id", "")},
                    {"nickname", nickname},
                    {"public_key", identity.public_key_hex()},
                    {"signature", identity.sign(origin, challenge.body.value("nonce", ""))}});
  return session.body.value("token", "");
}

// mkdtemp replaces the trailing XXXXXX in place, which is why the string's own buffer is passed.
// The configuration is written before start, because Janus reads it at launch.
JanusProcess::JanusProcess() : admin_key_(random_hex(16)) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "quillmoor-janus-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a folder for Janus");
  }
  folder_ = pattern;
  write_configuration(folder_, admin_key_);
  start();
}

// Janus is stopped before its folder is removed. The error_code overload keeps the destructor from
// throwing.
JanusProcess::~JanusProcess() {
  stop();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void JanusProcess::start() {
  // A start takes well under a second. On a machine busy with other builds one has been seen
  // to hang without ever listening: such a start is ended and made again, and what it was
  // doing is reported in case none answers.
  constexpr int kAttempts = 3;
  std::string hung;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    // Each attempt gets 5 s. A process that exits at once makes launch_and_wait throw, which ends
    // the loop without retrying.
    if (launch_and_wait(std::chrono::seconds(5))) {
      // Reports from earlier hung attempts are printed only when a later attempt succeeds;
      // otherwise they become the exception text.
      if (!hung.empty()) {
        std::fprintf(stderr, "%s", hung.c_str());
      }
      return;
    }
    // Gathered before stop, because the /proc entries of the process vanish once it is reaped.
    hung += "Janus start " + std::to_string(attempt) + " did not answer within 5 s; " +
            what_it_waits_on(pid_);
    stop();
    // Read after stop, so the tail includes whatever Janus wrote while it was being terminated.
    hung += "its log ends:\n" + log_tail((folder_ / "janus.log").string());
  }
  throw std::runtime_error(hung);
}

// The child sends both stdout and stderr to the log file and execs janus with this folder and
// config. If exec fails, it exits with 127, which the parent's WNOHANG check reports as an early
// end.
bool JanusProcess::launch_and_wait(std::chrono::seconds patience) {
  const std::string folder = folder_.string();
  const std::string config = (folder_ / "janus.jcfg").string();
  const std::string log = (folder_ / "janus.log").string();
  pid_ = ::fork();
  if (pid_ < 0) {
    throw std::runtime_error("cannot start Janus");
  }
  if (pid_ == 0) {
    // Opened for appending, so retried starts accumulate in one log instead of overwriting the
    // earlier attempts.
    std::FILE* out = std::freopen(log.c_str(), "a", stdout);
    (void)out;
    ::dup2(STDOUT_FILENO, STDERR_FILENO);
    std::vector<const char*> argv{"janus", "-F", folder.c_str(), "-C",        config.c_str(),
                                  "-o",    "-N", "-L",           log.c_str(), nullptr};
    ::execvp("janus", const_cast<char* const*>(argv.data()));
    ::_exit(127);
  }
  const auto give_up = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < give_up) {
    try {
      // Any 200 from the info endpoint counts as ready. Connection refusal before Janus listens
      // surfaces as an exception.
      if (http_request(kJanusPort, "GET", "/janus/info").status == 200) {
        return true;
      }
    } catch (const std::exception&) {
      // Not listening yet.
    }
    // A child that has already exited is reaped here and pid_ cleared, so stop never signals a
    // reaped pid.
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("Janus ended at once; see " + log);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Returns false with the process still running; start then stops it.
  return false;
}

// Polls every 10 ms for up to 3 s after SIGTERM, then falls back to kill_now. pid_ is -1
// afterwards in both cases.
void JanusProcess::stop() {
  if (pid_ <= 0) {
    return;
  }
  ::kill(pid_, SIGTERM);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < give_up) {
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill_now();
}

// The blocking waitpid reaps the child. The pid_ guard makes repeated calls, and calls after stop,
// do nothing.
void JanusProcess::kill_now() {
  if (pid_ <= 0) {
    return;
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

// Uses a throwaway session: create, attach the VideoRoom, send listparticipants, then destroy the
// session before reading the listing. Each request waits for its reply, so the order is kept.
std::optional<std::map<std::uint64_t, std::string>> JanusProcess::participants(std::uint64_t room) {
  const auto session = http_request(kJanusPort, "POST", "/janus", {},
                                    {{"janus", "create"}, {"transaction", "fixture"}});
  // dump of a numeric id gives its decimal digits, so a session id of 123 yields the path
  // "/janus/123".
  const std::string session_path = "/janus/" + session.body["data"]["id"].dump();
  const auto handle = http_request(
      kJanusPort, "POST", session_path, {},
      {{"janus", "attach"}, {"plugin", "janus.plugin.videoroom"}, {"transaction", "fixture"}});
  const auto listed =
      http_request(kJanusPort, "POST", session_path + "/" + handle.body["data"]["id"].dump(), {},
                   {{"janus", "message"},
                    {"transaction", "fixture"},
                    {"body", {{"request", "listparticipants"}, {"room", room}}}});
  (void)http_request(kJanusPort, "POST", session_path, {},
                     {{"janus", "destroy"}, {"transaction", "fixture"}});
  const json& data = listed.body["plugindata"]["data"];
  // An answer without a participants field is taken to mean Janus does not know the room.
  if (!data.contains("participants")) {
    return std::nullopt;
  }
  std::map<std::uint64_t, std::string> joined;
  for (const json& participant : data["participants"]) {
    // A publisher without a display name maps to an empty string. With duplicate ids, emplace
    // keeps the first entry.
    joined.emplace(participant["id"].get<std::uint64_t>(), participant.value("display", ""));
  }
  return joined;
}

// Builds the parts in dependency order: store, bound server, then an Api that needs the store and
// the server's origin. The io thread starts last, so the handlers it runs see every member already
// set.
RunningServer::RunningServer(ServerOptions options) {
  auto store = Store::open(":memory:");
  if (!store) {
    throw std::runtime_error("cannot open an in-memory store");
  }
  store_ = std::make_unique<Store>(std::move(*store));
  // The caller's address and port are overridden. Port 0 lets the system pick a free port, which
  // is read back through server_->port().
  options.address = "127.0.0.1";
  options.port = 0;
  auto server = Server::bind(io_, options);
  if (!server) {
    throw std::runtime_error("cannot bind the server: " + server.error().message());
  }
  server_ = std::move(*server);
  port_ = server_->port();
  api_ = std::make_unique<Api>(*store_, Settings{.origin = server_->origin()},
                               [] { return std::chrono::system_clock::now(); });
  server_->serve(*api_);
  thread_ = std::thread([this] { io_.run(); });
}

// stop is posted so it runs on the io thread with the server's other handlers. join returns once
// io_.run runs out of work.
RunningServer::~RunningServer() {
  asio::post(io_, [this] { server_->stop(); });
  thread_.join();
}

}  // namespace qm::devserver::testing
