/*
 * Checks that the workspace's small buttons keep their icons on their faces. shown_faces walks the
 * shown item tree, opening a Face at each button item and giving the images and texts below it to
 * the innermost open face. The first test checks icon bounds and the centring of faces with one
 * icon and no text across offline, seeded, emoji picker, dialog and narrow states. The second pins
 * where two composer icons and the voice title icon sit.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/ui/testing/main_window_fixture.h"
#include "client/ui/window/list_rows.h"
#include "client/ui/workspace/workspace_screen.h"
#include "ui/model/item_walk.h"

namespace qm::client {
namespace {

// A shown button face in window coordinates, with the images and texts drawn on it.
struct Face {
  // The button's accessible label, empty when it has none.
  std::string label;
  ui::ItemRect rect;
  std::vector<ui::ItemRect> icons;
  // Counted only to tell a face showing an icon alone from one with text beside it.
  int texts = 0;
};

std::vector<Face> shown_faces(ui::Component& root) {
  std::vector<Face> faces;
  // The faces the walk is inside of, innermost last.
  std::vector<std::size_t> inside;
  const auto is_face = [](const ui::PlacedItem& placed) {
    return placed.component.item_role(placed.index) == ui::ItemRole::Button;
  };
  ui::walk_items(
      root,
      [&](const ui::PlacedItem& placed) {
        // Hidden subtrees are skipped, and their buttons are never pushed.
        if (ui::hides_subtree(placed.item)) {
          return false;
        }
        const ui::ItemGeometry& g = ui::item_geometry(placed.item);
        const ui::ItemRect rect{placed.x, placed.y, g.width.get(), g.height.get()};
        const ui::ItemRole role = placed.component.item_role(placed.index);
        if (role == ui::ItemRole::Button) {
          const auto label = placed.component.item_a11y_text(placed.index, ui::A11yTextKind::Label);
          faces.push_back({label.value_or(""), rect, {}, 0});
          inside.push_back(faces.size() - 1);
        } else if (role == ui::ItemRole::Image && !inside.empty()) {
          // Nested faces take their own images; the outer face gets only those outside any inner
          // button.
          faces[inside.back()].icons.push_back(rect);
        } else if (role == ui::ItemRole::Text && !inside.empty()) {
          ++faces[inside.back()].texts;
        }
        return true;
      },
      [&](const ui::PlacedItem& placed) {
        // Pops only for a face that was pushed, the same test as on entry, so the stack stays
        // matched.
        if (is_face(placed) && !ui::hides_subtree(placed.item)) {
          inside.pop_back();
        }
      });
  return faces;
}

// The workspace with every kind of small button built: the channel column, the voice card
// in the room, the roster, the members with their remove buttons, the banner.
class ButtonIconsTest : public testing::MainWindowFixture {
 protected:
  // Online, in channel c1 as its admin, with two members and two roster entries in a connected
  // voice room, and a status line that brings up the banner.
  void seed() {
    window_->connection().online.set(true);
    window_->channel().channel_id.set("c1");
    window_->channel().channel_name.set("general");
    window_->account().account_id.set("qm_me");
    window_->channel().is_admin.set(true);
    window_->channel().can_manage_channel.set(true);
    window_->channel().channels.set(make_row_model<ChannelEntry>({{"c1", "general", true}}));
    window_->channel().members.set(make_row_model<MemberEntry>(
        {{"qm_me", "Алиса", "Владелец"}, {"qm_bob", "Боб", "Участник"}}));
    window_->voice().voice_roster.set(make_row_model<VoiceRosterEntry>(
        {{"qm_me", "Алиса", 100, true, false}, {"qm_bob", "Боб", 80, false, false}}));
    window_->voice().voice_connected.set(true);
    window_->dialogs().dialog_status.set("Нет связи с сервером");
  }

  WorkspaceScreen& w() { return *window_->workspace(); }

  // Every icon lies on its face; an icon alone on its face is centred both ways.
  void expect_icons_on_their_faces(const std::string& state) {
    SCOPED_TRACE(state);
    int alone = 0;
    for (const Face& face : shown_faces(w())) {
      SCOPED_TRACE(face.label);
      const ui::ItemRect& f = face.rect;
      for (const ui::ItemRect& icon : face.icons) {
        EXPECT_GE(icon.x, f.x);
        EXPECT_GE(icon.y, f.y);
        EXPECT_LE(icon.x + icon.width, f.x + f.width);
        EXPECT_LE(icon.y + icon.height, f.y + f.height);
      }
      // A face with one icon and no text is the only case checked for centring.
      if (face.icons.size() == 1 && face.texts == 0) {
        ++alone;
        const ui::ItemRect& icon = face.icons.front();
        // The roster's volume chip places its icon from the start padding.
        if (face.label.starts_with("Громкость: ")) {
          // The chip's icon is 9 in from the face's left edge rather than centred.
          EXPECT_FLOAT_EQ(icon.x - f.x, 9);
        } else {
          // Equal left and right margins, e.g. a 32-wide face with a 16-wide icon at 8 leaves 8 on
          // each side.
          EXPECT_FLOAT_EQ(icon.x - f.x, f.x + f.width - icon.x - icon.width);
        }
        EXPECT_FLOAT_EQ(icon.y - f.y, f.y + f.height - icon.y - icon.height);
      }
    }
    // Each state must show at least one lone-icon face, so the centring check is never vacuous.
    EXPECT_GT(alone, 0);
  }

  // The window position of an item of `component`, the workspace unless said otherwise.
  std::pair<float, float> position(const void* item, ui::ComponentRc component = nullptr) {
    // A null component means the workspace itself.
    if (!component) {
      component = window_->workspace();
    }
    return *ui::item_window_position(component, ui::item_node(*component, item));
  }
};

TEST_F(ButtonIconsTest, EveryIconLiesOnItsFaceAndALoneIconIsCentred) {
  render();
  expect_icons_on_their_faces("offline");
  seed();
  render();
  expect_icons_on_their_faces("in a channel and its voice room");
  w().emoji_picker_open.set(true);
  render();
  expect_icons_on_their_faces("with the emoji picker");
  // Opens each of the Dialog values 1 through 9 in turn.
  for (int dialog = 1; dialog <= 9; ++dialog) {
    window_->dialogs().active_dialog.set(Dialog{dialog});
    render();
    expect_icons_on_their_faces("dialog " + std::to_string(dialog));
  }
  window_->dialogs().active_dialog.set(Dialog::none);
  // Narrowed to 700 by 640, where opening the sidebar shows the channel column as an overlay.
  resize(700, 640);
  window_->channel().sidebar_open.set(true);
  render();
  expect_icons_on_their_faces("narrow, with the overlay");
}

TEST_F(ButtonIconsTest, TheComposersIconsAndTheHeadphonesSitWhereTheirRowsPutThem) {
  render();
  WorkspaceScreen& s = w();
  const auto offset = [this](std::pair<float, float> at, const void* within) {
    const auto [left, top] = position(within);
    return std::pair{at.first - left, at.second - top};
  };
  const auto icon_at = [this](const auto& button) {
    const auto icon = button.content.instance();
    return position(&icon->icon.image, icon);
  };
  // Offsets of the icon within its face: 7 by 7 for the emoji button and 8 by 8 for send, while
  // the voice icon sits at its row's origin.
  EXPECT_EQ(offset(icon_at(s.emoji_button), &s.emoji_button.face), std::pair(7.0F, 7.0F));
  EXPECT_EQ(offset(icon_at(s.send_button), &s.send_button.face), std::pair(8.0F, 8.0F));
  EXPECT_EQ(offset(position(&s.channel_column.voice_icon.image), &s.channel_column.voice_title_row),
            std::pair(0.0F, 0.0F));
}

}  // namespace
}  // namespace qm::client
