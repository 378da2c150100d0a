#pragma once

#include <cstddef>

// How much of everything one account or one channel may hold. Clients read at most 1 MiB of a
// reply and a list they cannot read locks them out of the whole workspace, so every list the
// server sends is bounded here, with room to spare for the longest names allowed.
namespace qm::devserver {

inline constexpr std::size_t kMaxReplyBytes = 1024 * 1024;

// Characters are Unicode scalar values; UTF-8 takes at most 4 bytes for one, and a JSON string
// never needs more (the characters JSON escapes, quote and backslash, take 2; control
// characters are refused). Clients accept the same 1 to 32 characters for a nickname.
inline constexpr std::size_t kMaxNicknameChars = 32;
inline constexpr std::size_t kMaxNicknameBytes = 4 * kMaxNicknameChars;
inline constexpr std::size_t kMaxChannelNameChars = 64;
inline constexpr std::size_t kMaxChannelNameBytes = 4 * kMaxChannelNameChars;

// A message body in bytes. In JSON a byte takes at most 2: the line breaks and tabs a message
// may hold are escaped, other control characters are refused.
inline constexpr std::size_t kMaxMessageBytes = 4096;
inline constexpr std::size_t kMaxMessagesPerPage = 100;
inline constexpr std::size_t kMaxClientIdBytes = 64;

inline constexpr std::size_t kMaxChannelMembers = 1000;
// Channels one account may belong to, its own included.
inline constexpr std::size_t kMaxChannelsPerUser = 100;
// Channels on the whole server: administrators list every one.
inline constexpr std::size_t kMaxChannels = 1000;
// Invites of one channel that can still be redeemed.
inline constexpr std::size_t kMaxActiveInvites = 100;
inline constexpr std::size_t kMaxInvitesPerMinute = 10;
// Live sessions of one account; a new login drops the oldest beyond this.
inline constexpr std::size_t kMaxSessionsPerUser = 16;

// The longest JSON of one list row, keys, quotes and punctuation included.
inline constexpr std::size_t kAccountIdBytes = 67;
inline constexpr std::size_t kMessageRowBytes =
    2 * kMaxMessageBytes + kMaxNicknameBytes + kAccountIdBytes + kMaxClientIdBytes + 2 * 20 + 96;
inline constexpr std::size_t kMemberRowBytes = kAccountIdBytes + kMaxNicknameBytes + 48;
inline constexpr std::size_t kChannelRowBytes = 32 + kMaxChannelNameBytes + kAccountIdBytes + 48;
inline constexpr std::size_t kInviteRowBytes = 32 + 4 + 4 + kAccountIdBytes + 2 * 20 + 96;

static_assert(kMaxMessagesPerPage * kMessageRowBytes < kMaxReplyBytes);
static_assert(kMaxChannelMembers * kMemberRowBytes < kMaxReplyBytes);
static_assert(kMaxChannels * kChannelRowBytes < kMaxReplyBytes);
static_assert(kMaxActiveInvites * kInviteRowBytes < kMaxReplyBytes);

}  // namespace qm::devserver
