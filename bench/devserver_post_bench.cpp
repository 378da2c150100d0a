// Message posts per second through the reference server: 50 clients, each on its own keep-alive
// loopback connection, post at the same time into one shared channel stored in a WAL file that
// is synced at every commit (a post is acknowledged only once it is on the disk, so the disk's
// sync time bounds the rate). A bystander in a channel of its own holds an events poll all the
// while; the posts are none of its business, so the counter "bystander_wakeups" must stay 0.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "devserver/api.h"
#include "devserver/server.h"
#include "devserver/store.h"
#include "test_support.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using namespace qm::devserver;

constexpr int kClients = 50;
constexpr int kPostsPerClient = 20;

struct PostingClient {
  std::string token;
  std::unique_ptr<beast::tcp_stream> stream;
  beast::flat_buffer buffer;
  std::uint64_t next_message = 0;
};

http::request<http::string_body> make_request(http::verb method, const std::string& target,
                                              const std::string& token) {
  http::request<http::string_body> request{method, target, 11};
  request.set(http::field::host, "127.0.0.1");
  request.set(http::field::authorization, "Bearer " + token);
  return request;
}

asio::awaitable<void> post_messages(PostingClient& client, const std::string& target) {
  for (int i = 0; i < kPostsPerClient; ++i) {
    auto request = make_request(http::verb::post, target, client.token);
    request.set(http::field::content_type, "application/json");
    request.body() = nlohmann::json{{"body", "сообщение для замера"},
                                    {"client_id", "m" + std::to_string(client.next_message++)}}
                         .dump();
    request.prepare_payload();
    co_await http::async_write(*client.stream, request, asio::use_awaitable);
    http::response<http::string_body> response;
    co_await http::async_read(*client.stream, client.buffer, response, asio::use_awaitable);
    if (response.result_int() != 201) {
      throw std::runtime_error("post refused: " + response.body());
    }
  }
}

// Long-polls the events feed on its own connection and thread, as an idle client does, and
// counts the answers that arrive while `counting` is set.
class Bystander {
 public:
  Bystander(std::uint16_t port, std::string token) : token_(std::move(token)) {
    stream_.connect({asio::ip::make_address("127.0.0.1"), port});
    thread_ = std::thread([this] { poll(); });
  }
  Bystander(const Bystander&) = delete;
  Bystander& operator=(const Bystander&) = delete;
  // The server must have been told to stop: that ends the held poll.
  ~Bystander() { thread_.join(); }

  void stop_counting() { counting_ = false; }
  [[nodiscard]] int wakeups() const { return wakeups_; }

 private:
  void poll() {
    std::uint64_t revision = 0;
    beast::flat_buffer buffer;
    bool first = true;
    for (;;) {
      auto request =
          make_request(http::verb::get, "/v1/events?after=" + std::to_string(revision), token_);
      beast::error_code ec;
      http::write(stream_, request, ec);
      http::response<http::string_body> response;
      if (!ec) {
        http::read(stream_, buffer, response, ec);
      }
      if (ec || !response.keep_alive()) {
        return;
      }
      revision = nlohmann::json::parse(response.body()).value("revision", std::uint64_t{0});
      // The first answer only catches up with the revision of the set-up.
      if (!first && counting_) {
        ++wakeups_;
      }
      first = false;
    }
  }

  std::string token_;
  asio::io_context io_;
  beast::tcp_stream stream_{io_};
  std::atomic<bool> counting_{true};
  std::atomic<int> wakeups_{0};
  std::thread thread_;
};

void BM_PostMessages50Clients(benchmark::State& state) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("devserver-bench-" + std::to_string(::getpid()) + ".sqlite");
  {
    Store store = Store::open(path.string()).value();
    asio::io_context server_io(1);
    ServerOptions options;
    options.events_wait = std::chrono::hours(1);
    auto server = std::move(Server::bind(server_io, options).value());
    Api api(store, Settings{.origin = server->origin()},
            [] { return std::chrono::system_clock::now(); });

    // Everyone joins one channel before the server thread takes the Api over.
    const testing::Identity owner;
    const std::string owner_token = testing::login(api, owner);
    const std::string channel =
        testing::call(api, Method::post, "/v1/channels", owner_token, {{"name", "Замер"}})
            .body.value("id", "");
    const std::string url = testing::call(api, Method::post, "/v1/channels/" + channel + "/invites",
                                          owner_token, {{"max_uses", kClients}})
                                .body.value("url", "");
    const std::string code = url.substr(url.rfind('/') + 1);

    asio::io_context client_io(1);
    std::vector<PostingClient> clients(kClients);
    std::vector<testing::Identity> identities(kClients);
    for (int i = 0; i < kClients; ++i) {
      clients[i].token = testing::login(api, identities[i]);
      testing::call(api, Method::post, "/v1/invites/redeem", clients[i].token, {{"token", code}});
    }
    const testing::Identity bystander_identity;
    const std::string bystander_token = testing::login(api, bystander_identity);
    testing::call(api, Method::post, "/v1/channels", bystander_token, {{"name", "В стороне"}});

    server->serve(api);
    std::thread server_thread([&] { server_io.run(); });
    std::optional<Bystander> bystander(std::in_place, server->port(), bystander_token);
    for (auto& client : clients) {
      client.stream = std::make_unique<beast::tcp_stream>(client_io);
      client.stream->connect({asio::ip::make_address("127.0.0.1"), server->port()});
    }

    const std::string target = "/v1/channels/" + channel + "/messages";
    for (auto _ : state) {
      for (auto& client : clients) {
        asio::co_spawn(client_io, post_messages(client, target), [](std::exception_ptr failure) {
          if (failure) {
            std::rethrow_exception(failure);
          }
        });
      }
      client_io.run();
      client_io.restart();
    }
    state.SetItemsProcessed(state.iterations() * kClients * kPostsPerClient);
    bystander->stop_counting();
    state.counters["bystander_wakeups"] = bystander->wakeups();

    clients.clear();
    asio::post(server_io, [&] { server->stop(); });
    bystander.reset();
    server_thread.join();
  }
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::filesystem::remove(path.string() + suffix);
  }
}
BENCHMARK(BM_PostMessages50Clients)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
