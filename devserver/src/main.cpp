// quillmoor-devserver: the reference application server for local runs and tests.
//
//   quillmoor-devserver --db FILE [--port N] [--cert PEM --key PEM] [--origin URL]
//                       [--admin ACCOUNT_ID]... [--events-wait-ms N] [--updates DIR]
//
// --updates DIR hands out the client release in DIR (manifest.json, manifest.sig and
// Quillmoor-Setup.run, as quillmoor-test-release writes them) under /updates/stable/linux-x86_64/.
//
// Prints the bound port as one line on standard output once it listens.
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <charconv>
#include <chrono>
#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devserver/api.h"
#include "devserver/server.h"
#include "devserver/store.h"
#include "devserver/text.h"

namespace {

using namespace qm::devserver;

struct CommandLine {
  std::string database;
  ServerOptions server;
  std::optional<std::string> origin;
  std::vector<std::string> admin_ids;
};

template <class T>
std::optional<T> parse_number(std::string_view text) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<CommandLine> parse_command_line(int argc, char** argv) {
  CommandLine line;
  std::optional<std::string> cert;
  std::optional<std::string> key;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (i + 1 >= argc) {
      std::cerr << "Missing value for " << option << '\n';
      return std::nullopt;
    }
    const std::string value = argv[++i];
    if (option == "--db") {
      line.database = value;
    } else if (option == "--port") {
      const auto port = parse_number<std::uint16_t>(value);
      if (!port) {
        std::cerr << "Invalid --port value\n";
        return std::nullopt;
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
        return std::nullopt;
      }
      line.admin_ids.push_back(value);
    } else if (option == "--events-wait-ms") {
      const auto wait = parse_number<std::uint32_t>(value);
      if (!wait) {
        std::cerr << "Invalid --events-wait-ms value\n";
        return std::nullopt;
      }
      line.server.events_wait = std::chrono::milliseconds(*wait);
    } else if (option == "--updates") {
      line.server.updates_folder = value;
    } else {
      std::cerr << "Unknown option " << option << '\n';
      return std::nullopt;
    }
  }
  if (line.database.empty()) {
    std::cerr << "Missing --db value\n";
    return std::nullopt;
  }
  if (cert.has_value() != key.has_value()) {
    std::cerr << "--cert and --key go together\n";
    return std::nullopt;
  }
  if (cert) {
    line.server.tls = TlsFiles{*cert, *key};
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  const auto line = parse_command_line(argc, argv);
  if (!line) {
    return 2;
  }
  auto store = Store::open(line->database);
  if (!store) {
    std::cerr << "quillmoor-devserver: cannot open " << line->database << '\n';
    return 1;
  }
  boost::asio::io_context io(1);
  auto server = Server::bind(io, line->server);
  if (!server) {
    std::cerr << "quillmoor-devserver: cannot listen: " << server.error().message() << '\n';
    return 1;
  }
  Settings settings{.origin = line->origin.value_or((*server)->origin()),
                    .admin_ids = line->admin_ids};
  Api api(*store, std::move(settings), [] { return std::chrono::system_clock::now(); });
  (*server)->serve(api);

  boost::asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&](const boost::system::error_code& ec, int) {
    if (!ec) {
      (*server)->stop();
    }
  });
  std::cout << (*server)->port() << std::endl;
  io.run();
  return 0;
}
