// quillmoor-devserver: the reference application server for local runs and tests. The options
// are those of kUsage below; it prints the bound port as one line on standard output once it
// listens.
#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <charconv>
#include <chrono>
#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "devserver/api.h"
#include "devserver/server.h"
#include "devserver/store.h"
#include "devserver/text.h"

namespace {

using namespace qm::devserver;

// Printed to standard output on --help, and to standard error after an unknown option.
constexpr std::string_view kUsage =
    "Usage: quillmoor-devserver --db FILE [OPTION]...\n"
    "  --db FILE             SQLite database file, created when missing (\":memory:\" keeps "
    "nothing)\n"
    "  --port N              TCP port to listen on, 0 for any free one (default 0)\n"
    "  --cert PEM            certificate chain for HTTPS, together with --key\n"
    "  --key PEM             private key for HTTPS, together with --cert\n"
    "  --origin URL          address clients reach the server at (default: the bound one)\n"
    "  --admin ACCOUNT_ID    account id of a server administrator; may be repeated\n"
    "  --events-wait-ms N    longest hold of an events poll, in milliseconds (default 25000)\n"
    "  --help                print this help and exit\n";

// What parsing collects: the database path, the listening options, an optional public origin and
// the admin ids in the order given.
struct CommandLine {
  std::string database;
  ServerOptions server;
  std::optional<std::string> origin;
  std::vector<std::string> admin_ids;
};

// The options that take a value; --help takes none.
constexpr std::string_view kValueOptions[] = {"--db",     "--port",  "--cert",          "--key",
                                              "--origin", "--admin", "--events-wait-ms"};

// The command line to run with, or the exit code to end with at once.
using Parsed = std::variant<CommandLine, int>;

// Accepts only a whole unsigned number that fits T: "8080" parses, while "", "8080x", "-1" and,
// for std::uint16_t, "70000" give nullopt.
template <class T>
std::optional<T> parse_number(std::string_view text) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// Reads options in pairs, and a later value replaces an earlier one except for --admin, which adds
// to a list. --help exits with 0 only if it comes before any error; usage errors exit with 2.
Parsed parse_command_line(int argc, char** argv) {
  constexpr int kUsageError = 2;
  CommandLine line;
  std::optional<std::string> cert;
  std::optional<std::string> key;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--help") {
      std::cout << kUsage;
      return 0;
    }
    // Every option except --help takes a value, so anything not in kValueOptions is rejected here.
    if (std::find(std::begin(kValueOptions), std::end(kValueOptions), option) ==
        std::end(kValueOptions)) {
      std::cerr << "Unknown option " << option << '\n' << kUsage;
      return kUsageError;
    }
    // An option in last place has no value to take.
    if (i + 1 >= argc) {
      std::cerr << "Missing value for " << option << '\n';
      return kUsageError;
    }
    const std::string value = argv[++i];
    if (option == "--db") {
      line.database = value;
    } else if (option == "--port") {
      const auto port = parse_number<std::uint16_t>(value);
      if (!port) {
        std::cerr << "Invalid --port value\n";
        return kUsageError;
      }
      line.server.port = *port;
    } else if (option == "--cert") {
      cert = value;
    } else if (option == "--key") {
      key = value;
    } else if (option == "--origin") {
      line.origin = value;
    } else if (option == "--admin") {
      if (!is_account_id(value)) {
        std::cerr << "Invalid --admin value: expected qm_ and 64 lower-case hex digits\n";
        return kUsageError;
      }
      line.admin_ids.push_back(value);
    } else if (option == "--events-wait-ms") {
      const auto wait = parse_number<std::uint32_t>(value);
      if (!wait) {
        std::cerr << "Invalid --events-wait-ms value\n";
        return kUsageError;
      }
      line.server.events_wait = std::chrono::milliseconds(*wait);
    }
  }
  // The required and paired options are checked after the loop, so options can come in any order.
  if (line.database.empty()) {
    std::cerr << "Missing --db value\n";
    return kUsageError;
  }
  // Giving only one of the two is an error; with both, the server speaks HTTPS.
  if (cert.has_value() != key.has_value()) {
    std::cerr << "--cert and --key go together\n";
    return kUsageError;
  }
  if (cert) {
    line.server.tls = TlsFiles{*cert, *key};
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  const Parsed parsed = parse_command_line(argc, argv);
  if (const int* exit_code = std::get_if<int>(&parsed)) {
    return *exit_code;
  }
  const CommandLine& line = std::get<CommandLine>(parsed);
  // A path that cannot be opened or set up ends the run here with exit code 1, before anything
  // listens.
  auto store = Store::open(line.database);
  if (!store) {
    std::cerr << "quillmoor-devserver: cannot open " << line.database << '\n';
    return 1;
  }
  // A concurrency hint of 1: everything below runs on the one thread that calls run().
  boost::asio::io_context io(1);
  auto server = Server::bind(io, line.server);
  if (!server) {
    std::cerr << "quillmoor-devserver: cannot listen: " << server.error().message() << '\n';
    return 1;
  }
  Settings settings{.origin = line.origin.value_or((*server)->origin()),
                    .admin_ids = line.admin_ids};
  Api api(*store, std::move(settings), [] { return std::chrono::system_clock::now(); });
  (*server)->serve(api);

  boost::asio::signal_set signals(io, SIGINT, SIGTERM);
  // The first SIGINT or SIGTERM stops the server; a wait that ends with an error code does
  // nothing.
  signals.async_wait([&](const boost::system::error_code& ec, int) {
    if (!ec) {
      (*server)->stop();
    }
  });
  // std::endl flushes, so a process reading standard output gets the port as soon as the server
  // listens.
  std::cout << (*server)->port() << std::endl;
  io.run();
  return 0;
}
