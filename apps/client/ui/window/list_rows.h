#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ui/model/list_model.h"

namespace qm::client {

// The rows of the workspace's lists, rebuilt whole from each server snapshot.

struct ChannelEntry {
  std::string id;
  std::string name;
  bool owned = false;
  friend bool operator==(const ChannelEntry&, const ChannelEntry&) = default;
};

struct MessageEntry {
  std::string author;
  std::string text;
  std::string time;  // "%H:%M" in local time
  bool mine = false;
  friend bool operator==(const MessageEntry&, const MessageEntry&) = default;
};

struct MemberEntry {
  std::string id;
  std::string nickname;
  std::string role;  // "Владелец" or "Участник"
  friend bool operator==(const MemberEntry&, const MemberEntry&) = default;
};

// A participant of the current channel's voice room.
struct VoiceRosterEntry {
  static constexpr std::int32_t kNoOwnStream = -1;  // the volume of a mixed-in participant

  std::string id;
  std::string nickname;
  std::int32_t volume = 100;  // percent, or kNoOwnStream
  bool is_self = false;
  bool muted = false;
  friend bool operator==(const VoiceRosterEntry&, const VoiceRosterEntry&) = default;
};

template <class Row>
using RowModel = std::shared_ptr<ui::ListModel<Row>>;

template <class Row>
[[nodiscard]] RowModel<Row> make_row_model(std::vector<Row> rows) {
  return std::make_shared<ui::VectorModel<Row>>(std::move(rows));
}

}  // namespace qm::client
