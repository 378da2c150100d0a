/*
 * Marks the connection online, lets a test load a channel's messages and render, and reaches the
 * conversation column, its message list and single rows. numbered builds rows whose text carries
 * their index. window_rect moves a node's local box into window coordinates.
 */
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/ui/testing/main_window_fixture.h"
#include "client/ui/window/list_rows.h"
#include "client/ui/workspace/workspace_screen.h"
#include "ui/model/item_walk.h"

namespace qm::client::testing {

// The workspace online with the conversation column in view, and the ways to fill it.
class ConversationFixture : public MainWindowFixture {
 protected:
  explicit ConversationFixture(int width = 1280, int height = 800)
      : MainWindowFixture(width, height) {
    // Set before any render, so the first render already builds an online workspace.
    window_->connection().online.set(true);
  }

  [[nodiscard]] static RowModel<MessageEntry> numbered(std::size_t count, bool mine = false) {
    std::vector<MessageEntry> rows;
    for (std::size_t i = 0; i < count; ++i) {
      // Three rows give "message 0" to "message 2", all by anna at 12:00, either all mine or none.
      rows.push_back(MessageEntry{
          .author = "anna", .text = "message " + std::to_string(i), .time = "12:00", .mine = mine});
    }
    return make_row_model(std::move(rows));
  }

  // The channel id comes before its messages; render then draws them.
  void open(std::string channel, RowModel<MessageEntry> model) {
    window_->channel().channel_id.set(std::move(channel));
    window_->channel().messages.set(std::move(model));
    render();
  }

  [[nodiscard]] WorkspaceScreen& workspace() { return *window_->workspace(); }
  [[nodiscard]] ConversationArea& chat() { return workspace().chat; }
  [[nodiscard]] std::shared_ptr<MessageList> list() { return chat().message_list.instance(); }
  [[nodiscard]] std::shared_ptr<MessageRow> row(std::size_t index) {
    return list()->rows.row_instance(index);
  }

  // Window rectangle of node `index` of `component`.
  [[nodiscard]] static ui::ItemRect window_rect(const ui::ComponentRc& component,
                                                std::uint32_t index) {
    const ui::ItemRect local = component->item_rect(index);
    const auto at = ui::item_window_position(component, index);
    // Position comes from the window, size from the local box; with no window position, an empty
    // default rectangle.
    return at ? ui::ItemRect{at->first, at->second, local.width, local.height} : ui::ItemRect{};
  }
};

}  // namespace qm::client::testing
