#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace qm::bench {

// One RTP packet seen on the wire: when, on which flow, its size and its clear header fields.
struct RtpSighting {
  std::chrono::steady_clock::time_point at;
  std::uint16_t source_port = 0;
  std::uint16_t destination_port = 0;
  std::size_t length = 0;  // the UDP payload, SRTP tag included
  std::uint16_t sequence = 0;
};

// Watches every UDP datagram this network namespace delivers and keeps the RTP ones (SRTP
// leaves the RTP header in the clear), stamped with the monotonic clock as they arrive. Needs
// a packet socket, so CAP_NET_RAW in the namespace; `available()` says whether it got one.
class RtpTap {
 public:
  RtpTap();
  RtpTap(const RtpTap&) = delete;
  RtpTap& operator=(const RtpTap&) = delete;
  ~RtpTap();

  [[nodiscard]] bool available() const noexcept { return socket_ >= 0; }
  // The packets seen in [from, to).
  [[nodiscard]] std::vector<RtpSighting> seen(std::chrono::steady_clock::time_point from,
                                              std::chrono::steady_clock::time_point to) const;

 private:
  void run();

  int socket_ = -1;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<RtpSighting> seen_;
  std::thread thread_;
};

}  // namespace qm::bench
