// How long webrtcbin takes to create an offer: the first of a process also generates the DTLS
// certificate that every later connection shares.
#include <benchmark/benchmark.h>

#include <chrono>
#include <future>
#include <memory>

#include "runtime/runtime.h"
#include "voice/webrtc/webrtcbin_connection.h"

namespace {

using qm::voice::webrtc::PeerConnection;

// Builds a publishing connection, then times create_offer alone.
boost::asio::awaitable<double> time_one_offer(qm::runtime::RuntimeHandle runtime) {
  auto connection = (co_await qm::voice::webrtc::build_webrtcbin_connection(runtime)).value();
  static_cast<void>(connection->add_local_audio_track().value());
  const auto start = std::chrono::steady_clock::now();
  auto offer = co_await connection->create_offer();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  co_await connection->close();
  if (!offer) throw std::runtime_error("no offer");
  co_return took.count();
}

double offer_seconds(const qm::runtime::Runtime& runtime) {
  auto done = std::make_shared<std::promise<double>>();
  auto result = done->get_future();
  runtime.spawn([](qm::runtime::RuntimeHandle runtime,
                   std::shared_ptr<std::promise<double>> done) -> boost::asio::awaitable<void> {
    done->set_value(co_await time_one_offer(runtime));
  }(runtime.handle(), done));
  return result.get();
}

void BM_FirstOfferOfTheProcess(benchmark::State& state) {
  auto runtime = qm::runtime::Runtime::create().value();
  for (auto _ : state) state.SetIterationTime(offer_seconds(runtime));
}
// Registered first, so it runs before any other offer of the process.
BENCHMARK(BM_FirstOfferOfTheProcess)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LaterOffer(benchmark::State& state) {
  auto runtime = qm::runtime::Runtime::create().value();
  for (auto _ : state) state.SetIterationTime(offer_seconds(runtime));
}
BENCHMARK(BM_LaterOffer)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
