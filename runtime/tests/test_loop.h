#pragma once

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <future>

namespace qm::runtime::testing {

// A single-threaded io_context driven by hand: poll() runs whatever is ready and returns, so a
// coroutine parked on an event simply stays parked, and nothing ever waits for real time.
class TestLoop {
 public:
  template <class T>
  std::future<T> spawn(boost::asio::awaitable<T> task) {
    return boost::asio::co_spawn(io_, std::move(task), boost::asio::use_future);
  }

  void poll() {
    io_.poll();
    io_.restart();
  }

  // Runs a coroutine that must not park, and returns its value.
  template <class T>
  T run(boost::asio::awaitable<T> task) {
    auto done = spawn(std::move(task));
    poll();
    return done.get();
  }

 private:
  boost::asio::io_context io_;
};

template <class T>
bool is_ready(const std::future<T>& future) {
  return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace qm::runtime::testing
