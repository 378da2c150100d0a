#pragma once

#include <string>

#include "client/ui/window/list_rows.h"
#include "ui/property/callback.h"
#include "ui/property/property.h"

namespace qm::client {

// The workspace's channels and the one shown: its conversation, its members, the composer.
// UI thread only.
struct ChannelState {
  ChannelState() {
    can_manage_channel.set_binding([this] { return is_admin.get() || owns_channel.get(); });
  }
  ChannelState(const ChannelState&) = delete;
  ChannelState& operator=(const ChannelState&) = delete;

  ui::Property<std::string> channel_id;
  ui::Property<std::string> channel_name;
  // Owner of the current channel or server administrator.
  ui::Property<bool> owns_channel{false};
  ui::Property<RowModel<ChannelEntry>> channels;
  ui::Property<std::string> composer_text;
  ui::Property<bool> is_admin{false};
  ui::Property<RowModel<MemberEntry>> members;
  ui::Property<RowModel<MessageEntry>> messages;
  ui::Property<bool> sidebar_open{false};
  ui::Property<bool> can_manage_channel;
  // The member a removal confirmation names.
  ui::Property<std::string> pending_member_id;

  ui::Callback<void(std::string)> create_channel;
  ui::Callback<void()> delete_channel;
  ui::Callback<void(std::string)> remove_member;
  ui::Callback<void(std::string)> select_channel;
  ui::Callback<void(std::string)> send_message;
};

}  // namespace qm::client
