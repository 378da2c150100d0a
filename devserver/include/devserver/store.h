#pragma once

#include <boost/system/result.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

// Everything the server keeps, in one SQLite file. Every statement is prepared and takes its
// values as bound parameters. Times are seconds since 1970-01-01 00:00 UTC.
//
// Thread contract: a Store and everything it hands out belong to the thread that opened it.
namespace qm::devserver {

// A failure of the database after it was opened (disk full, corrupt file). The request that
// met it is answered 500 and its transaction rolled back.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct StoredChallenge {
  std::string public_key;  // 64 lower-case hexadecimal digits
  std::string nonce;       // 64 lower-case hexadecimal digits
  std::int64_t expires_at = 0;
};

struct StoredSession {
  std::string user_id;
  std::int64_t expires_at = 0;
  std::int64_t last_used = 0;
};

struct StoredUser {
  std::string id;
  std::string nickname;
};

struct StoredChannel {
  std::string id;
  std::string name;
  std::string owner_id;
};

struct StoredMessage {
  std::int64_t seq = 0;
  std::string user_id;
  std::string nickname;
  std::string body;
  std::string client_id;
  std::int64_t created_at = 0;
};

struct StoredMember {
  std::string id;
  std::string nickname;
  bool is_owner = false;
};

struct StoredInvite {
  std::string id;
  std::string channel_id;
  std::string created_by;
  std::int64_t max_uses = 0;
  std::int64_t uses = 0;
  std::int64_t created_at = 0;
  std::int64_t expires_at = 0;
  bool revoked = false;
};

class Store {
 public:
  // Opens or creates the database; ":memory:" gives a private in-memory one.
  [[nodiscard]] static boost::system::result<Store> open(const std::string& path);

  Store(Store&& other) noexcept;
  Store& operator=(Store&& other) noexcept;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  ~Store();

  void begin();
  void commit();
  void rollback() noexcept;

  // Event revisions. Every channel counts the changes its members see, and every user counts
  // the changes to their own view that no channel count holds any more (channels they left or
  // that were deleted). A user's revision is their own count plus the counts of their channels,
  // or of every channel for an administrator, so it moves only for changes they can see, never
  // goes back, and a post writes one count.
  [[nodiscard]] std::uint64_t user_revision(std::string_view user_id, bool all_channels);
  // Raises the channel's count by one and gives the new count.
  std::int64_t bump_channel_revision(std::string_view channel_id);
  void add_to_user_revision(std::string_view user_id, std::int64_t amount);
  [[nodiscard]] std::vector<std::string> member_ids(std::string_view channel_id);
  // The channels `user_id` belongs to, in byte order of their ids.
  [[nodiscard]] std::vector<std::string> channel_ids(std::string_view user_id);

  void add_challenge(std::string_view id, const StoredChallenge& challenge);
  // Removes the challenge and gives it back: a challenge answers one proof at most.
  [[nodiscard]] std::optional<StoredChallenge> take_challenge(std::string_view id);
  // Drops expired challenges and the sessions that expired or were last used before
  // `unused_since`.
  void drop_expired(std::int64_t now, std::int64_t unused_since);

  // Creates the account or updates its nickname. Gives true when the visible nickname changed.
  bool upsert_user(std::string_view id, std::string_view public_key, std::string_view nickname,
                   std::int64_t now);
  [[nodiscard]] std::optional<StoredUser> user(std::string_view id);

  void add_session(std::string_view token_hash, std::string_view user_id, std::int64_t now,
                   std::int64_t expires_at);
  [[nodiscard]] std::optional<StoredSession> session(std::string_view token_hash);
  void touch_session(std::string_view token_hash, std::int64_t now);
  void drop_session(std::string_view token_hash);
  // Keeps the `keep` newest sessions of the user and drops the others.
  void drop_old_sessions(std::string_view user_id, std::int64_t keep);

  void add_channel(const StoredChannel& channel, std::int64_t now);
  [[nodiscard]] std::optional<StoredChannel> channel(std::string_view id);
  // Channels in creation order: those `user_id` belongs to, or every channel when `all`.
  [[nodiscard]] std::vector<StoredChannel> channels(std::string_view user_id, bool all);
  void delete_channel(std::string_view id);
  [[nodiscard]] std::int64_t channel_count();
  // Channels `user_id` belongs to.
  [[nodiscard]] std::int64_t membership_count(std::string_view user_id);

  [[nodiscard]] bool is_member(std::string_view channel_id, std::string_view user_id);
  void add_member(std::string_view channel_id, std::string_view user_id);
  void remove_member(std::string_view channel_id, std::string_view user_id);
  // The owner first, then the others in the order they joined.
  [[nodiscard]] std::vector<StoredMember> members(std::string_view channel_id);
  [[nodiscard]] std::int64_t member_count(std::string_view channel_id);

  [[nodiscard]] std::optional<StoredMessage> message_by_client_id(std::string_view channel_id,
                                                                  std::string_view user_id,
                                                                  std::string_view client_id);
  std::int64_t add_message(std::string_view channel_id, std::string_view user_id,
                           std::string_view client_id, std::string_view body, std::int64_t now);
  [[nodiscard]] std::optional<StoredMessage> message(std::int64_t seq);
  // The newest `limit` messages, oldest first.
  [[nodiscard]] std::vector<StoredMessage> messages(std::string_view channel_id,
                                                    std::int64_t limit);

  void add_invite(const StoredInvite& invite, std::string_view code_hash);
  // Invites that can still be redeemed at `now` (not revoked, expired or used up), in creation
  // order.
  [[nodiscard]] std::vector<StoredInvite> invites(std::string_view channel_id, std::int64_t now);
  [[nodiscard]] std::int64_t active_invite_count(std::string_view channel_id, std::int64_t now);
  // Invites `user_id` created at `since` or later, in any channel.
  [[nodiscard]] std::int64_t invites_created_since(std::string_view user_id, std::int64_t since);
  [[nodiscard]] std::optional<StoredInvite> invite(std::string_view channel_id,
                                                   std::string_view id);
  [[nodiscard]] std::optional<StoredInvite> invite_by_code(std::string_view code_hash);
  void revoke_invite(std::string_view id);
  void use_invite(std::string_view id);

 private:
  struct Statements;
  friend class Statement;

  explicit Store(sqlite3* db);
  void close() noexcept;

  sqlite3* db_ = nullptr;
  std::unique_ptr<Statements> statements_;  // prepared once, reused by every request
};

}  // namespace qm::devserver
