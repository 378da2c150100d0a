/*
 * Turns a WorkspaceSnapshot into the window's list models and properties, and formats message
 * times in local time. Each row helper maps one snapshot list to its row type, marking the user's
 * own rows by comparing ids with snapshot.user_id. A message time passes a calendar range check
 * before the C library converts it.
 */
#include "client/src/window/snapshot_rows.h"

#include <ctime>
#include <vector>

namespace qm::client {
namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;

// Days from 1970-01-01 to the given proleptic Gregorian date.
constexpr std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  // Years are counted from March, so the leap day ends a year. An era is 400 years of 146097 days,
  // and 719468 is the day number of 1970-01-01 counted from the era start. Worked for 1970-01-01:
  // year becomes 1969, era 4, year_of_era 369, day_of_year 306, day_of_era 135080, and 4 × 146097
  // + 135080 − 719468 = 0.
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146'097 + static_cast<std::int64_t>(day_of_era) - 719'468;
}

// These are the day numbers of the first and last supported dates; local_message_time rejects any
// instant outside them before calling localtime_r.
constexpr std::int64_t kFirstDay = days_from_civil(-262'144, 1, 1);
constexpr std::int64_t kLastDay = days_from_civil(262'143, 12, 31);

std::int64_t floor_div(std::int64_t value, std::int64_t divisor) {
  const std::int64_t quotient = value / divisor;
  // Rounds toward negative infinity. For example, −1 / 86400 gives day −1 (1969-12-31), where
  // plain division would give 0.
  return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

std::vector<ChannelEntry> channel_rows(const network::WorkspaceSnapshot& snapshot) {
  std::vector<ChannelEntry> rows;
  for (const auto& channel : snapshot.channels) {
    rows.push_back({channel.id, channel.name, channel.owner_id == snapshot.user_id});
  }
  return rows;
}

std::vector<MessageEntry> message_rows(const network::WorkspaceSnapshot& snapshot) {
  std::vector<MessageEntry> rows;
  for (const auto& message : snapshot.messages) {
    rows.push_back({message.nickname, message.body, local_message_time(message.created_at),
                    message.user_id == snapshot.user_id});
  }
  return rows;
}

std::vector<VoiceRosterEntry> roster_rows(const network::WorkspaceSnapshot& snapshot) {
  std::vector<VoiceRosterEntry> rows;
  for (const auto& member : snapshot.voice_members) {
    // Members not marked individual get kNoOwnStream instead of a volume, and
    // refresh_roster_volumes later leaves those rows alone.
    std::int32_t volume = VoiceRosterEntry::kNoOwnStream;
    if (member.individual) {
      auto saved = snapshot.user_volumes.find(member.id);
      // An individual member without a saved volume shows 100.
      volume = saved == snapshot.user_volumes.end() ? 100 : saved->second;
    }
    rows.push_back(
        {member.id, member.nickname, volume, member.id == snapshot.user_id, member.muted});
  }
  return rows;
}

std::vector<MemberEntry> member_rows(const network::WorkspaceSnapshot& snapshot) {
  std::vector<MemberEntry> rows;
  for (const auto& member : snapshot.members) {
    rows.push_back({member.id, member.nickname, member.is_owner ? "Владелец" : "Участник"});
  }
  return rows;
}

}  // namespace

std::string local_message_time(std::int64_t seconds_since_epoch) {
  // For example, 86399 falls on day 0 and 86400 on day 1.
  const std::int64_t day = floor_div(seconds_since_epoch, kSecondsPerDay);
  if (day < kFirstDay || day > kLastDay) return {};
  const auto instant = static_cast<std::time_t>(seconds_since_epoch);
  std::tm local{};
  // If localtime_r fails, the time is left empty rather than shown wrong.
  if (localtime_r(&instant, &local) == nullptr) return {};
  // "HH:MM" needs five characters plus the terminator. strftime returns 0 when the text does not
  // fit, and that also gives an empty string.
  char text[8];
  if (std::strftime(text, sizeof text, "%H:%M", &local) == 0) return {};
  return text;
}

void apply_state_snapshot(MainWindow& window, network::WorkspaceSnapshot snapshot) {
  window.connection().online.set(true);
  window.connection().connection_status.set("На связи");
  window.channel().is_admin.set(snapshot.is_admin);
  // Clearing busy here is how a command marked busy ends when its outcome is a snapshot.
  window.connection().busy.set(false);
  put_rows(window.channel().channels, channel_rows(snapshot));
  if (snapshot.current_channel) {
    const auto& channel = *snapshot.current_channel;
    window.channel().channel_id.set(channel.id);
    window.channel().channel_name.set(channel.name);
    // Owner or administrator: either may manage the channel.
    window.channel().owns_channel.set(channel.owner_id == snapshot.user_id || snapshot.is_admin);
  } else {
    // With no current channel, the channel fields that the destructive handlers read are emptied.
    window.channel().channel_id.set({});
    window.channel().channel_name.set({});
    window.channel().owns_channel.set(false);
  }
  window.channel().messages.set(make_row_model(message_rows(snapshot)));
  put_rows(window.voice().voice_roster, roster_rows(snapshot));
  put_rows(window.channel().members, member_rows(snapshot));
}

}  // namespace qm::client
