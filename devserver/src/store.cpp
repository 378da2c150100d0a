/*
 * Keeps all server state in one SQLite database: users with their login challenges and sessions,
 * channels with their members, messages and invites. open() creates the schema, adds columns that
 * an older database lacks, and returns a Store that owns the connection. Every query goes through
 * Statement, which borrows a prepared statement from the store's cache, keyed by SQL text, and
 * resets it when done. Revisions are counters on users and channels; bump_channel_revision and
 * add_to_user_revision raise them, and user_revision sums them for a user. Transactions are
 * explicit through begin, commit and rollback, and a failing query throws StoreError.
 */
#include "devserver/store.h"

#include <sqlite3.h>

#include <unordered_map>
#include <utility>

#include "devserver/errc.h"

namespace qm::devserver {
namespace {

// A connection that finds the database locked keeps retrying for up to five seconds before the
// call fails.
constexpr int kBusyTimeoutMs = 5000;

// A commit is acknowledged to the client as soon as it returns, so it must be on the disk by
// then: FULL syncs the log at every commit, where NORMAL would only survive a crash of this
// process and could lose the last acknowledged commits to a power cut.
constexpr const char* kSchema = R"sql(
PRAGMA foreign_keys = ON;
PRAGMA journal_mode = WAL;
PRAGMA synchronous = FULL;
CREATE TABLE IF NOT EXISTS users(
  id TEXT PRIMARY KEY,
  public_key TEXT NOT NULL,
  nickname TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  revision INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS challenges(
  id TEXT PRIMARY KEY,
  public_key TEXT NOT NULL,
  nonce TEXT NOT NULL,
  expires_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sessions(
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL,
  last_used INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS channels(
  seq INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  owner_id TEXT NOT NULL REFERENCES users(id),
  created_at INTEGER NOT NULL,
  revision INTEGER NOT NULL DEFAULT 1);
CREATE TABLE IF NOT EXISTS members(
  seq INTEGER PRIMARY KEY,
  channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id),
  UNIQUE(channel_id, user_id));
CREATE INDEX IF NOT EXISTS members_by_user ON members(user_id);
CREATE TABLE IF NOT EXISTS messages(
  seq INTEGER PRIMARY KEY,
  channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id),
  client_id TEXT NOT NULL,
  body TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  UNIQUE(channel_id, user_id, client_id));
CREATE INDEX IF NOT EXISTS messages_by_channel ON messages(channel_id, seq);
CREATE TABLE IF NOT EXISTS invites(
  seq INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
  code_hash TEXT NOT NULL UNIQUE,
  created_by TEXT NOT NULL REFERENCES users(id),
  max_uses INTEGER NOT NULL,
  uses INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  revoked INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS invites_by_channel ON invites(channel_id, seq);
CREATE INDEX IF NOT EXISTS sessions_by_user ON sessions(user_id);
CREATE INDEX IF NOT EXISTS invites_by_creator ON invites(created_by, created_at);
)sql";

// Columns added after the first release, for databases made before them. Sessions of such a
// database count as unused since 1970 and end; their users simply log in again.
struct AddedColumn {
  const char* table;
  const char* column;
  const char* definition;
};
// Checked one by one at open; a missing column is added with its default, which existing rows then
// take.
constexpr AddedColumn kAddedColumns[] = {
    {"users", "revision", "INTEGER NOT NULL DEFAULT 0"},
    {"channels", "revision", "INTEGER NOT NULL DEFAULT 1"},
    {"sessions", "last_used", "INTEGER NOT NULL DEFAULT 0"},
};

// Throws StoreError with the name of the failed step and SQLite's latest message for this
// connection, such as a constraint violation.
[[noreturn]] void fail(sqlite3* db, std::string_view what) {
  throw StoreError(std::string(what) + ": " + sqlite3_errmsg(db));
}

}  // namespace

// Prepared statements keyed by SQL text; unordered_map nodes never move, so a pointer to an
// entry's in_use flag stays valid while other queries are added.
struct Store::Statements {
  struct Entry {
    sqlite3_stmt* stmt = nullptr;
    bool in_use = false;
  };
  std::unordered_map<std::string, Entry> by_sql;
};

// One prepared statement, borrowed from the store's cache; values are bound in the order of
// their placeholders.
class Statement {
 public:
  // Prepared once with SQLITE_PREPARE_PERSISTENT and kept until the store closes; a failed prepare
  // leaves stmt null and throws, so the next use tries again.
  Statement(Store& store, std::string_view sql) : db_(store.db_) {
    auto& entry = store.statements_->by_sql[std::string(sql)];
    if (entry.stmt == nullptr) {
      if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                             SQLITE_PREPARE_PERSISTENT, &entry.stmt, nullptr) != SQLITE_OK) {
        fail(db_, "prepare");
      }
    }
    if (entry.in_use) {
      // The same query is already running further up the stack: use a private copy.
      if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
          SQLITE_OK) {
        fail(db_, "prepare");
      }
      // A private copy is finalized by the destructor instead of going back to the cache.
      owned_ = true;
    } else {
      stmt_ = entry.stmt;
      entry.in_use = true;
      in_use_ = &entry.in_use;
    }
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  // Resetting and clearing the bindings leaves the cached statement ready for the next borrower,
  // and clearing in_use lets it be borrowed again.
  ~Statement() {
    if (owned_) {
      sqlite3_finalize(stmt_);
      return;
    }
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    *in_use_ = false;
  }

  // Placeholders count from 1, so the nth bind fills the nth ?. SQLITE_TRANSIENT makes SQLite copy
  // the text, so value may go away before step.
  Statement& bind(std::string_view value) {
    check(sqlite3_bind_text(stmt_, next_++, value.data(), static_cast<int>(value.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }

  Statement& bind(std::int64_t value) {
    check(sqlite3_bind_int64(stmt_, next_++, value));
    return *this;
  }

  // True while a row is available.
  bool step() {
    // Any status other than a row or done, such as a constraint violation or a busy database,
    // throws.
    const int status = sqlite3_step(stmt_);
    if (status == SQLITE_ROW) {
      return true;
    }
    if (status != SQLITE_DONE) {
      fail(db_, "step");
    }
    return false;
  }

  // Steps once and ignores any row; after a RETURNING row has been read, this step finishes the
  // statement.
  void run() { static_cast<void>(step()); }

  std::string text(int column) {
    const auto* data = sqlite3_column_text(stmt_, column);
    const int size = sqlite3_column_bytes(stmt_, column);
    // A NULL column reads as an empty string.
    return data == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(data), size);
  }

  // A NULL column reads as 0.
  std::int64_t integer(int column) { return sqlite3_column_int64(stmt_, column); }

 private:
  void check(int status) {
    if (status != SQLITE_OK) {
      fail(db_, "bind");
    }
  }

  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  bool owned_ = false;
  bool* in_use_ = nullptr;
  int next_ = 1;
};

namespace {

void exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    fail(db, "exec");
  }
}

// Reads the columns in kInviteColumns order; revoked is stored as 0 or 1.
StoredInvite read_invite(Statement& s) {
  return {.id = s.text(0),
          .channel_id = s.text(1),
          .created_by = s.text(2),
          .max_uses = s.integer(3),
          .uses = s.integer(4),
          .created_at = s.integer(5),
          .expires_at = s.integer(6),
          .revoked = s.integer(7) != 0};
}

// The column order that read_invite expects.
constexpr std::string_view kInviteColumns =
    "id, channel_id, created_by, max_uses, uses, created_at, expires_at, revoked";

// Takes the time as its one parameter.
constexpr std::string_view kRedeemable = "revoked = 0 AND expires_at > ? AND uses < max_uses";

// The column order must match the SELECT lists in message_by_client_id, message and messages.
StoredMessage read_message(Statement& s) {
  return {.seq = s.integer(0),
          .user_id = s.text(1),
          .nickname = s.text(2),
          .body = s.text(3),
          .client_id = s.text(4),
          .created_at = s.integer(5)};
}

bool has_column(sqlite3* db, const AddedColumn& added) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT 1 FROM pragma_table_info(?) WHERE name = ?", -1, &stmt,
                         nullptr) != SQLITE_OK) {
    return false;
  }
  sqlite3_bind_text(stmt, 1, added.table, -1, SQLITE_STATIC);
  sqlite3_bind_text(stmt, 2, added.column, -1, SQLITE_STATIC);
  const bool found = sqlite3_step(stmt) == SQLITE_ROW;
  sqlite3_finalize(stmt);
  return found;
}

// Returns false at the first ALTER that fails; columns added before it stay.
bool add_columns(sqlite3* db) {
  for (const AddedColumn& added : kAddedColumns) {
    if (has_column(db, added)) {
      continue;
    }
    const std::string sql = std::string("ALTER TABLE ") + added.table + " ADD COLUMN " +
                            added.column + " " + added.definition;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      return false;
    }
  }
  return true;
}

}  // namespace

boost::system::result<Store> Store::open(const std::string& path) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  // sqlite3_open_v2 can return a handle even when it fails, so that handle is closed too; NOMUTEX
  // leaves thread coordination to the caller.
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return make_error_code(errc::storage);
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  if (sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK || !add_columns(db)) {
    sqlite3_close(db);
    return make_error_code(errc::storage);
  }
  return Store(db);
}

Store::Store(sqlite3* db) : db_(db), statements_(std::make_unique<Statements>()) {}

// A moved-from store has no connection and no cache, so its close() only closes a null handle,
// which SQLite treats as a no-op.
Store::Store(Store&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), statements_(std::move(other.statements_)) {}

Store& Store::operator=(Store&& other) noexcept {
  // Releases this store's own connection and statements before taking the other's.
  close();
  db_ = std::exchange(other.db_, nullptr);
  statements_ = std::move(other.statements_);
  return *this;
}

Store::~Store() { close(); }

// Cached statements are finalized before closing, because sqlite3_close refuses a connection that
// still has unfinalized statements.
void Store::close() noexcept {
  if (statements_) {
    for (auto& [sql, entry] : statements_->by_sql) {
      sqlite3_finalize(entry.stmt);
    }
    statements_.reset();
  }
  sqlite3_close(db_);
  db_ = nullptr;
}

// IMMEDIATE takes the write lock at once, so two writers collide at begin, after the busy timeout,
// rather than partway through.
void Store::begin() { exec(db_, "BEGIN IMMEDIATE"); }

void Store::commit() { exec(db_, "COMMIT"); }

void Store::rollback() noexcept {
  // SQLite may already have rolled back on its own after a failure; a ROLLBACK that fails
  // leaves nothing to undo either.
  if (sqlite3_get_autocommit(db_) == 0) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

// Adds the user's own revision to the revisions of every channel (all_channels) or only of the
// user's channels: a user at 3 who is in channels at 2 and 5 gets 10. An unknown user gives 0.
std::uint64_t Store::user_revision(std::string_view user_id, bool all_channels) {
  Statement s(*this, all_channels
                         ? "SELECT u.revision + (SELECT COALESCE(SUM(revision), 0) FROM channels) "
                           "FROM users u WHERE u.id = ?"
                         : "SELECT u.revision + (SELECT COALESCE(SUM(c.revision), 0) "
                           "FROM members m JOIN channels c ON c.id = m.channel_id "
                           "WHERE m.user_id = u.id) FROM users u WHERE u.id = ?");
  s.bind(user_id);
  return s.step() ? static_cast<std::uint64_t>(s.integer(0)) : 0;
}

// Returns the new revision, or 0 when no channel has that id.
std::int64_t Store::bump_channel_revision(std::string_view channel_id) {
  Statement(*this, "UPDATE channels SET revision = revision + 1 WHERE id = ?")
      .bind(channel_id)
      .run();
  Statement s(*this, "SELECT revision FROM channels WHERE id = ?");
  s.bind(channel_id);
  return s.step() ? s.integer(0) : 0;
}

void Store::add_to_user_revision(std::string_view user_id, std::int64_t amount) {
  Statement(*this, "UPDATE users SET revision = revision + ? WHERE id = ?")
      .bind(amount)
      .bind(user_id)
      .run();
}

namespace {

// Collects the first column of every row.
std::vector<std::string> column_texts(Statement& s) {
  std::vector<std::string> texts;
  while (s.step()) {
    texts.push_back(s.text(0));
  }
  return texts;
}

}  // namespace

std::vector<std::string> Store::member_ids(std::string_view channel_id) {
  Statement s(*this, "SELECT user_id FROM members WHERE channel_id = ?");
  s.bind(channel_id);
  return column_texts(s);
}

// Returned in channel id order.
std::vector<std::string> Store::channel_ids(std::string_view user_id) {
  Statement s(*this, "SELECT channel_id FROM members WHERE user_id = ? ORDER BY channel_id");
  s.bind(user_id);
  return column_texts(s);
}

void Store::add_challenge(std::string_view id, const StoredChallenge& challenge) {
  Statement(*this, "INSERT INTO challenges(id, public_key, nonce, expires_at) VALUES(?, ?, ?, ?)")
      .bind(id)
      .bind(challenge.public_key)
      .bind(challenge.nonce)
      .bind(challenge.expires_at)
      .run();
}

// Deletes and returns the row in one statement, so a challenge can be taken only once; its expiry
// is returned for the caller to check.
std::optional<StoredChallenge> Store::take_challenge(std::string_view id) {
  Statement s(*this, "DELETE FROM challenges WHERE id = ? RETURNING public_key, nonce, expires_at");
  s.bind(id);
  if (!s.step()) {
    return std::nullopt;
  }
  StoredChallenge challenge{
      .public_key = s.text(0), .nonce = s.text(1), .expires_at = s.integer(2)};
  // Steps past the returned row so the statement finishes before it is reset.
  s.run();
  return challenge;
}

// A session goes when its expiry has passed or when its last use is older than unused_since.
void Store::drop_expired(std::int64_t now, std::int64_t unused_since) {
  Statement(*this, "DELETE FROM challenges WHERE expires_at <= ?").bind(now).run();
  Statement(*this, "DELETE FROM sessions WHERE expires_at <= ? OR last_used < ?")
      .bind(now)
      .bind(unused_since)
      .run();
}

// Creates the user on first sight and otherwise changes only the nickname. Returns true only when
// an existing user's nickname changed; a new user or an unchanged nickname gives false.
bool Store::upsert_user(std::string_view id, std::string_view public_key, std::string_view nickname,
                        std::int64_t now) {
  const std::optional<StoredUser> known = user(id);
  if (!known) {
    Statement(*this, "INSERT INTO users(id, public_key, nickname, created_at) VALUES(?, ?, ?, ?)")
        .bind(id)
        .bind(public_key)
        .bind(nickname)
        .bind(now)
        .run();
    return false;
  }
  if (known->nickname == nickname) {
    return false;
  }
  Statement(*this, "UPDATE users SET nickname = ? WHERE id = ?").bind(nickname).bind(id).run();
  return true;
}

std::optional<StoredUser> Store::user(std::string_view id) {
  Statement s(*this, "SELECT id, nickname FROM users WHERE id = ?");
  s.bind(id);
  if (!s.step()) {
    return std::nullopt;
  }
  return StoredUser{.id = s.text(0), .nickname = s.text(1)};
}

// A new session counts as used at the time it is created.
void Store::add_session(std::string_view token_hash, std::string_view user_id, std::int64_t now,
                        std::int64_t expires_at) {
  Statement(*this,
            "INSERT INTO sessions(token_hash, user_id, expires_at, last_used) VALUES(?, ?, ?, ?)")
      .bind(token_hash)
      .bind(user_id)
      .bind(expires_at)
      .bind(now)
      .run();
}

// Returns the row as stored; checking expiry and idle time is left to the caller.
std::optional<StoredSession> Store::session(std::string_view token_hash) {
  Statement s(*this, "SELECT user_id, expires_at, last_used FROM sessions WHERE token_hash = ?");
  s.bind(token_hash);
  if (!s.step()) {
    return std::nullopt;
  }
  return StoredSession{.user_id = s.text(0), .expires_at = s.integer(1), .last_used = s.integer(2)};
}

void Store::touch_session(std::string_view token_hash, std::int64_t now) {
  Statement(*this, "UPDATE sessions SET last_used = ? WHERE token_hash = ?")
      .bind(now)
      .bind(token_hash)
      .run();
}

void Store::drop_session(std::string_view token_hash) {
  Statement(*this, "DELETE FROM sessions WHERE token_hash = ?").bind(token_hash).run();
}

// Keeps the user's newest keep sessions: with five sessions and keep = 3, the two oldest go. keep
// = 0 deletes them all, and a negative keep means no limit in SQLite, so none go.
void Store::drop_old_sessions(std::string_view user_id, std::int64_t keep) {
  // Sessions are rows in insertion order, so the largest row ids are the newest.
  Statement(*this,
            "DELETE FROM sessions WHERE user_id = ? AND rowid NOT IN "
            "(SELECT rowid FROM sessions WHERE user_id = ? ORDER BY rowid DESC LIMIT ?)")
      .bind(user_id)
      .bind(user_id)
      .bind(keep)
      .run();
}

// The owner becomes a member in the same call, so every channel made here has at least its owner.
void Store::add_channel(const StoredChannel& channel, std::int64_t now) {
  Statement(*this, "INSERT INTO channels(id, name, owner_id, created_at) VALUES(?, ?, ?, ?)")
      .bind(channel.id)
      .bind(channel.name)
      .bind(channel.owner_id)
      .bind(now)
      .run();
  add_member(channel.id, channel.owner_id);
}

std::optional<StoredChannel> Store::channel(std::string_view id) {
  Statement s(*this, "SELECT id, name, owner_id FROM channels WHERE id = ?");
  s.bind(id);
  if (!s.step()) {
    return std::nullopt;
  }
  return StoredChannel{.id = s.text(0), .name = s.text(1), .owner_id = s.text(2)};
}

// all lists every channel and binds nothing, since that query has no placeholder; both lists are
// in creation order.
std::vector<StoredChannel> Store::channels(std::string_view user_id, bool all) {
  Statement s(*this, all ? "SELECT id, name, owner_id FROM channels ORDER BY seq"
                         : "SELECT c.id, c.name, c.owner_id FROM channels c "
                           "JOIN members m ON m.channel_id = c.id "
                           "WHERE m.user_id = ? ORDER BY c.seq");
  if (!all) {
    s.bind(user_id);
  }
  std::vector<StoredChannel> list;
  while (s.step()) {
    list.push_back({.id = s.text(0), .name = s.text(1), .owner_id = s.text(2)});
  }
  return list;
}

void Store::delete_channel(std::string_view id) {
  Statement(*this, "DELETE FROM channels WHERE id = ?").bind(id).run();
}

std::int64_t Store::channel_count() {
  Statement s(*this, "SELECT COUNT(*) FROM channels");
  return s.step() ? s.integer(0) : 0;
}

std::int64_t Store::membership_count(std::string_view user_id) {
  Statement s(*this, "SELECT COUNT(*) FROM members WHERE user_id = ?");
  s.bind(user_id);
  return s.step() ? s.integer(0) : 0;
}

bool Store::is_member(std::string_view channel_id, std::string_view user_id) {
  Statement s(*this, "SELECT 1 FROM members WHERE channel_id = ? AND user_id = ?");
  s.bind(channel_id).bind(user_id);
  return s.step();
}

// Adding an existing member does nothing, because of the UNIQUE pair and OR IGNORE.
void Store::add_member(std::string_view channel_id, std::string_view user_id) {
  Statement(*this, "INSERT OR IGNORE INTO members(channel_id, user_id) VALUES(?, ?)")
      .bind(channel_id)
      .bind(user_id)
      .run();
}

void Store::remove_member(std::string_view channel_id, std::string_view user_id) {
  Statement(*this, "DELETE FROM members WHERE channel_id = ? AND user_id = ?")
      .bind(channel_id)
      .bind(user_id)
      .run();
}

// The owner comes first, then the other members in the order they joined.
std::vector<StoredMember> Store::members(std::string_view channel_id) {
  Statement s(*this,
              "SELECT u.id, u.nickname, u.id = c.owner_id FROM members m "
              "JOIN users u ON u.id = m.user_id JOIN channels c ON c.id = m.channel_id "
              "WHERE m.channel_id = ? ORDER BY u.id = c.owner_id DESC, m.seq");
  s.bind(channel_id);
  std::vector<StoredMember> list;
  while (s.step()) {
    list.push_back({.id = s.text(0), .nickname = s.text(1), .is_owner = s.integer(2) != 0});
  }
  return list;
}

std::int64_t Store::member_count(std::string_view channel_id) {
  Statement s(*this, "SELECT COUNT(*) FROM members WHERE channel_id = ?");
  s.bind(channel_id);
  return s.step() ? s.integer(0) : 0;
}

std::optional<StoredMessage> Store::message_by_client_id(std::string_view channel_id,
                                                         std::string_view user_id,
                                                         std::string_view client_id) {
  Statement s(*this,
              "SELECT m.seq, m.user_id, u.nickname, m.body, m.client_id, m.created_at "
              "FROM messages m JOIN users u ON u.id = m.user_id "
              "WHERE m.channel_id = ? AND m.user_id = ? AND m.client_id = ?");
  s.bind(channel_id).bind(user_id).bind(client_id);
  if (!s.step()) {
    return std::nullopt;
  }
  return read_message(s);
}

// Returns the new message's seq. A repeat of the same channel, user and client_id breaks the
// UNIQUE rule and throws StoreError from step; message_by_client_id finds the earlier message.
std::int64_t Store::add_message(std::string_view channel_id, std::string_view user_id,
                                std::string_view client_id, std::string_view body,
                                std::int64_t now) {
  Statement s(*this,
              "INSERT INTO messages(channel_id, user_id, client_id, body, created_at) "
              "VALUES(?, ?, ?, ?, ?) RETURNING seq");
  s.bind(channel_id).bind(user_id).bind(client_id).bind(body).bind(now);
  if (!s.step()) {
    fail(db_, "insert message");
  }
  const std::int64_t seq = s.integer(0);
  s.run();
  return seq;
}

std::optional<StoredMessage> Store::message(std::int64_t seq) {
  Statement s(*this,
              "SELECT m.seq, m.user_id, u.nickname, m.body, m.client_id, m.created_at "
              "FROM messages m JOIN users u ON u.id = m.user_id WHERE m.seq = ?");
  s.bind(seq);
  if (!s.step()) {
    return std::nullopt;
  }
  return read_message(s);
}

// Takes the newest limit messages and returns them oldest first: seqs 1 to 10 with limit 3 give 8,
// 9, 10. A negative limit means no limit in SQLite.
std::vector<StoredMessage> Store::messages(std::string_view channel_id, std::int64_t limit) {
  Statement s(*this,
              "SELECT * FROM (SELECT m.seq, m.user_id, u.nickname, m.body, m.client_id, "
              "m.created_at FROM messages m JOIN users u ON u.id = m.user_id "
              "WHERE m.channel_id = ? ORDER BY m.seq DESC LIMIT ?) ORDER BY seq");
  s.bind(channel_id).bind(limit);
  std::vector<StoredMessage> list;
  while (s.step()) {
    list.push_back(read_message(s));
  }
  return list;
}

// revoked is stored as 1 or 0, the way read_invite reads it back.
void Store::add_invite(const StoredInvite& invite, std::string_view code_hash) {
  Statement(*this,
            "INSERT INTO invites(id, channel_id, code_hash, created_by, max_uses, uses, "
            "created_at, expires_at, revoked) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind(invite.id)
      .bind(invite.channel_id)
      .bind(code_hash)
      .bind(invite.created_by)
      .bind(invite.max_uses)
      .bind(invite.uses)
      .bind(invite.created_at)
      .bind(invite.expires_at)
      .bind(std::int64_t{invite.revoked ? 1 : 0})
      .run();
}

// Lists only redeemable invites; kRedeemable's placeholder takes now, bound after the channel id
// because it comes later in the text.
std::vector<StoredInvite> Store::invites(std::string_view channel_id, std::int64_t now) {
  Statement s(*this, std::string("SELECT ") + std::string(kInviteColumns) +
                         " FROM invites WHERE channel_id = ? AND " + std::string(kRedeemable) +
                         " ORDER BY seq");
  s.bind(channel_id).bind(now);
  std::vector<StoredInvite> list;
  while (s.step()) {
    list.push_back(read_invite(s));
  }
  return list;
}

// Counts the same invites that invites() lists.
std::int64_t Store::active_invite_count(std::string_view channel_id, std::int64_t now) {
  Statement s(*this,
              "SELECT COUNT(*) FROM invites WHERE channel_id = ? AND " + std::string(kRedeemable));
  s.bind(channel_id).bind(now);
  return s.step() ? s.integer(0) : 0;
}

// Counts invites created at or after since, including revoked and used-up ones.
std::int64_t Store::invites_created_since(std::string_view user_id, std::int64_t since) {
  Statement s(*this, "SELECT COUNT(*) FROM invites WHERE created_by = ? AND created_at >= ?");
  s.bind(user_id).bind(since);
  return s.step() ? s.integer(0) : 0;
}

std::optional<StoredInvite> Store::invite(std::string_view channel_id, std::string_view id) {
  Statement s(*this, std::string("SELECT ") + std::string(kInviteColumns) +
                         " FROM invites WHERE channel_id = ? AND id = ?");
  s.bind(channel_id).bind(id);
  if (!s.step()) {
    return std::nullopt;
  }
  return read_invite(s);
}

// Looks the invite up by the hash of its code; the UNIQUE column means at most one invite matches.
std::optional<StoredInvite> Store::invite_by_code(std::string_view code_hash) {
  Statement s(*this, std::string("SELECT ") + std::string(kInviteColumns) +
                         " FROM invites WHERE code_hash = ?");
  s.bind(code_hash);
  if (!s.step()) {
    return std::nullopt;
  }
  return read_invite(s);
}

void Store::revoke_invite(std::string_view id) {
  Statement(*this, "UPDATE invites SET revoked = 1 WHERE id = ?").bind(id).run();
}

// Adds one use; once uses reaches max_uses, the invite no longer meets kRedeemable.
void Store::use_invite(std::string_view id) {
  Statement(*this, "UPDATE invites SET uses = uses + 1 WHERE id = ?").bind(id).run();
}

}  // namespace qm::devserver
