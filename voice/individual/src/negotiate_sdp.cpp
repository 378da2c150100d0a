#include "voice/individual/negotiate_sdp.h"

#include <utility>

#include "runtime/select.h"

namespace qm::voice {

boost::asio::awaitable<VoiceResult<std::string>> negotiate_sdp(
    std::shared_ptr<webrtc::PeerConnection> connection, bool offer, const runtime::Clock& clock) {
  // Not a conditional expression: GCC 12 destroys a co_await's result twice in one.
  VoiceResult<std::string> created;
  if (offer) {
    created = co_await connection->create_offer();
  } else {
    created = co_await connection->create_answer();
  }
  if (!created) co_return std::move(created).error();
  // Taken before the description is applied, so a gathering that ends at once is not missed.
  auto gathered = connection->gathering_complete();
  const auto type = offer ? webrtc::SdpType::offer : webrtc::SdpType::answer;
  if (auto applied = co_await connection->set_local_description(type, std::move(*created));
      !applied) {
    co_return std::move(applied).error();
  }
  runtime::Rotation signal_first(0);
  auto fired = co_await runtime::select(signal_first, gathered.receive_event(),
                                        clock.deadline_event(clock.now() + kGatheringLimit));
  if (fired.index() == 1) co_return VoiceError::timeout();
  auto description = connection->local_description();
  if (!description) co_return VoiceError::server("SDP недоступен");
  co_return std::move(*description);
}

}  // namespace qm::voice
