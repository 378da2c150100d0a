#pragma once

#include <cstdint>

#include "client/ui/window/ui_state.h"

namespace qm::client {

// The requests the chat column's parts raise; the column's holder opens the matching dialog.
enum class ConversationRequest : std::uint8_t { Settings, CreateChannel, JoinLink, Invite };

// What the parts of the chat column (the start marker, the intro text, the empty state and
// the message list) read from the column that shows them, and what they ask of it. The
// column attaches itself to each part before the part's `init` and outlives the part's use
// of it; a part checks that its parent still lives before it reads.
class ConversationHost {
 public:
  [[nodiscard]] virtual const UiState& ui() const = 0;
  // Tracked: the column's width, whether a channel is selected, the network, and whether an
  // action sent to the server is under way.
  [[nodiscard]] virtual float column_width() const = 0;
  [[nodiscard]] virtual bool channel_selected() const = 0;
  [[nodiscard]] virtual bool connected() const = 0;
  [[nodiscard]] virtual bool action_pending() const = 0;
  // Tracked: where the column places the start marker, and the card's intro text.
  [[nodiscard]] virtual float start_marker_y() const = 0;
  [[nodiscard]] virtual float intro_y() const = 0;
  [[nodiscard]] virtual float intro_width() const = 0;
  // Reports that the selected channel is shown now; true when it is another channel than the
  // last one reported (or the first): the list then opens at the channel's newest message.
  virtual bool note_selected_channel_shown() = 0;
  virtual void request(ConversationRequest request) = 0;

 protected:
  ConversationHost() = default;
  ConversationHost(const ConversationHost&) = default;
  ConversationHost& operator=(const ConversationHost&) = default;
  ~ConversationHost() = default;
};

}  // namespace qm::client
