#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/model/list_model.h"
#include "ui/property/property.h"

namespace qm::client {

// The rows of the workspace's lists, as each server snapshot gives them.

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

// Puts `rows` into a list: a model made by `make_row_model` is updated row by row, so the lists
// showing it keep the rows that stayed (a snapshot that repeats the roster rebuilds nothing, and
// the row under the pointer keeps its hover); any other model is replaced. UI thread only.
template <class Row>
void put_rows(ui::Property<RowModel<Row>>& list, std::vector<Row> rows) {
  if (auto held = std::dynamic_pointer_cast<ui::VectorModel<Row>>(list.get_untracked())) {
    held->assign(std::move(rows));
  } else {
    list.set(make_row_model(std::move(rows)));
  }
}

}  // namespace qm::client
