#include "rtp_tap.h"

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>

namespace qm::bench {
namespace {

constexpr std::uint8_t kUdp = 17;
// Bounds what a long run keeps: far more than the few seconds anyone asks for.
constexpr std::size_t kKept = 200'000;

std::uint16_t read16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

}  // namespace

RtpTap::RtpTap() {
  socket_ = ::socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_IP));
  if (socket_ < 0) return;
  // Wakes the reader now and then to see whether it should stop.
  timeval timeout{0, 100'000};
  ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  thread_ = std::thread([this] { run(); });
}

RtpTap::~RtpTap() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (socket_ >= 0) ::close(socket_);
}

void RtpTap::run() {
  std::array<std::uint8_t, 2048> packet{};
  while (!stop_) {
    sockaddr_ll from{};
    socklen_t from_length = sizeof from;
    const ssize_t length = ::recvfrom(socket_, packet.data(), packet.size(), 0,
                                      reinterpret_cast<sockaddr*>(&from), &from_length);
    const auto at = std::chrono::steady_clock::now();
    // Loopback shows each datagram twice, leaving and arriving; the arrival counts.
    if (length < 20 || from.sll_pkttype == PACKET_OUTGOING) continue;
    const std::size_t header = static_cast<std::size_t>(packet[0] & 0x0f) * 4;
    if (packet[9] != kUdp || static_cast<std::size_t>(length) < header + 8 + 12) continue;
    const std::uint8_t* udp = packet.data() + header;
    const std::uint8_t* rtp = udp + 8;
    // Version 2, and not RTCP (packet types 200 to 207 where RTP has marker and payload type).
    if ((rtp[0] >> 6) != 2 || (rtp[1] >= 200 && rtp[1] <= 207)) continue;
    RtpSighting sighting{at, read16(udp), read16(udp + 2),
                         static_cast<std::size_t>(length) - header - 8, read16(rtp + 2)};
    std::lock_guard lock(mutex_);
    if (seen_.size() < kKept) seen_.push_back(sighting);
  }
}

std::vector<RtpSighting> RtpTap::seen(std::chrono::steady_clock::time_point from,
                                      std::chrono::steady_clock::time_point to) const {
  std::lock_guard lock(mutex_);
  std::vector<RtpSighting> out;
  for (const auto& sighting : seen_) {
    if (sighting.at >= from && sighting.at < to) out.push_back(sighting);
  }
  return out;
}

}  // namespace qm::bench
