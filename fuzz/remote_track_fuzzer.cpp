// The remote-track path of the subscriber connection on any track and packets: which tracks are
// read (Opus audio by MIME type in any case, a mid of at most 32 bytes), and what a read passes
// on (every payload of at most 1500 bytes, labelled with the mid and stamped, in order, until the
// places of the remote packet queue are taken; nothing over 1500 bytes). A track that has ended,
// or whose queue has closed, is no longer read. Input: a flags byte, the mid's length, then packets
// of a 2-byte length and a 2-byte sequence number each.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "property.h"
#include "runtime/bounded_queue.h"
#include "runtime/clock.h"
#include "voice/individual/peer_events.h"

namespace {

using qm::voice::RemotePacket;
using qm::voice::webrtc::RemoteTrack;
using qm::voice::webrtc::RtpPacket;

constexpr std::size_t kMaxPackets = 200;
constexpr std::size_t kLongestPayload = 1700;
constexpr const char* kKinds[] = {"audio", "video", "Audio", ""};
constexpr const char* kMimeTypes[] = {"audio/opus", "AUDIO/OPUS",  "audio/Opus", "audio/PCMU",
                                      "video/VP8",  "audio/opus2", "audio/opu",  "opus"};

const qm::runtime::SteadyClock kClock;

bool is_opus(const std::string& mime) {
  std::string lower;
  for (char c : mime) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "audio/opus";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t flags = data[0];
  const std::string kind = kKinds[flags & 3];
  const std::string mime = kMimeTypes[(flags >> 2) & 7];
  const bool queue_gone = (flags & 0x20) != 0;
  const std::optional<std::string> mid =
      data[1] == 0xFF ? std::nullopt : std::optional<std::string>(std::string(data[1] % 48, 'm'));
  std::vector<RtpPacket> packets;
  for (std::size_t at = 2; at + 4 <= size && packets.size() < kMaxPackets; at += 4) {
    const std::size_t length = ((data[at] << 8) | data[at + 1]) % (kLongestPayload + 1);
    const auto sequence = static_cast<std::uint16_t>((data[at + 2] << 8) | data[at + 3]);
    packets.push_back(
        RtpPacket{sequence, 0, std::vector<std::uint8_t>(length, static_cast<std::uint8_t>(at))});
  }

  // A reader starts exactly for an Opus audio track with a short mid.
  {
    auto track = qm::runtime::make_bounded_queue<RtpPacket>(1);
    auto out = qm::runtime::make_bounded_queue<RemotePacket>(qm::voice::kRemotePacketQueue);
    auto readers = std::make_shared<qm::voice::TrackReaders>(kClock);
    qm::voice::RemoteTracks holder(readers);
    readers->on_remote_track(RemoteTrack{kind, mime, mid, std::move(track.receiver)}, out.sender);
    const bool wanted = kind == "audio" && is_opus(mime) && mid && mid->size() <= 32;
    QM_FUZZ_CHECK(readers->running() == (wanted ? 1u : 0u));
  }

  // What a read passes on.
  const std::string read_mid = mid && mid->size() <= 32 ? *mid : "m";
  auto track = qm::runtime::make_bounded_queue<RtpPacket>(packets.size() + 1);
  for (const auto& packet : packets) QM_FUZZ_CHECK(track.sender.try_send(packet));
  { auto ended = std::move(track.sender); }
  auto out = qm::runtime::make_bounded_queue<RemotePacket>(qm::voice::kRemotePacketQueue);
  if (queue_gone) out.receiver.close();
  auto readers = std::make_shared<qm::voice::TrackReaders>(kClock);
  qm::voice::RemoteTracks holder(readers);
  readers->on_remote_track(RemoteTrack{"audio", "audio/opus", read_mid, std::move(track.receiver)},
                           out.sender);
  readers->read_arrived();
  QM_FUZZ_CHECK(readers->running() == 0);
  { auto ended = std::move(out.sender); }

  std::vector<const RtpPacket*> expected;
  if (!queue_gone) {
    for (const auto& packet : packets) {
      if (packet.payload.size() <= 1500 && expected.size() < qm::voice::kRemotePacketQueue) {
        expected.push_back(&packet);
      }
    }
  }
  for (const auto* packet : expected) {
    auto received = out.receiver.try_receive();
    QM_FUZZ_CHECK(received.has_value());
    QM_FUZZ_CHECK(received->mid == read_mid &&
                  received->sequence_number == packet->sequence_number &&
                  received->payload == packet->payload &&
                  received->arrival != qm::runtime::Clock::time_point{});
  }
  QM_FUZZ_CHECK(!out.receiver.try_receive().has_value());
  return 0;
}
