// Every screen as a user and a screen reader meet it, compared pixel for pixel and node for node
// with the recorded images and trees under golden/. A change to how the screens are built must
// leave both as they are; a change meant to be seen is recorded again with
// QUILLMOOR_RECORD_GOLDEN=1 and reviewed as a change of the recorded files.

#include <gtest/gtest.h>

#include <QImage>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "client/src/network/workspace.h"
#include "client/src/window/snapshot_rows.h"
#include "client/ui/testing/main_window_fixture.h"
#include "ui/a11y/accessible_tree.h"

namespace qm::client {
namespace {

namespace fs = std::filesystem;

// The directory comes from a compile-time definition; both the recorded images and the trees are
// read and written under it.
const fs::path kGoldenDir{QUILLMOOR_GOLDEN_DIR};

// Recording is switched on by the variable being present, whatever value it holds.
bool recording() { return std::getenv("QUILLMOOR_RECORD_GOLDEN") != nullptr; }

// A small community as the reference server seeds it: three channels, a conversation of a few
// authors, members of both kinds and a voice room with someone muted.
network::WorkspaceSnapshot seeded_workspace() {
  network::WorkspaceSnapshot s;
  s.user_id = "u-anna";
  s.channels = {
      {"c-1", "общий", "u-anna"}, {"c-2", "музыка", "u-boris"}, {"c-3", "игры", "u-anna"}};
  // The first channel is also the current one, so the workspace opens on it.
  s.current_channel = s.channels.front();
  const std::int64_t noon = 1'765'713'600;  // 2025-12-14 12:00 UTC
  // The times step from noon by 1, 60 and 61 minutes, so the list shows several distinct times
  // from fixed epoch seconds that do not depend on when the test runs.
  s.messages = {
      {"u-boris", "Борис", "Привет! Кто сегодня в голосовом?", noon},
      {"u-anna", "Анна", "Я буду после восьми.", noon + 60},
      {"u-vera", "Вера",
       "Захвачу ноутбук. Длинное сообщение, чтобы проверить перенос строк в списке: оно должно "
       "занять несколько строк в узком окне и не вылезти за край колонки.",
       noon + 3'600},
      {"u-boris", "Борис", "👍 договорились", noon + 3'660},
  };
  s.members = {{"u-anna", "Анна", true}, {"u-boris", "Борис", false}, {"u-vera", "Вера", false}};
  s.voice_members = {{"u-anna", "Анна", false, true},
                     {"u-boris", "Борис", true, true},
                     {"u-vera", "Вера", false, false}};
  // This single per-user volume matches the user_volume scene, which opens that dialog for the
  // same user with the same value of 80.
  s.user_volumes = {{"u-boris", 80}};
  return s;
}

// The accessible tree from the window down, one item per line, indented by depth: node number,
// role, every text the bridge can ask for, a dialog's name, the actions, the place in the
// window and whether it is in view.
void dump_accessible(ui::Component& component, std::int32_t index, int depth,
                     std::ostringstream& out) {
  // index is the parent node inside component; the test passes -1 to start from the window's
  // top-level children.
  for (const ui::AccessibleNode& node : ui::accessible_children(component, index)) {
    const ui::ComponentRc child = node.component.lock();
    // A child whose component is gone is skipped along with its subtree, so no dead node reaches
    // the recorded tree.
    if (!child) continue;
    // Two spaces per level of depth make the nesting visible when two trees are compared as text.
    out << std::string(2 * static_cast<std::size_t>(depth), ' ') << node.index << " role "
        << static_cast<int>(node.role);
    for (const ui::A11yTextKind kind :
         {ui::A11yTextKind::Label, ui::A11yTextKind::Value, ui::A11yTextKind::Enabled,
          ui::A11yTextKind::Expandable, ui::A11yTextKind::Expanded, ui::A11yTextKind::PositionInSet,
          ui::A11yTextKind::Selectable, ui::A11yTextKind::Selected, ui::A11yTextKind::Orientation,
          ui::A11yTextKind::ReadOnly, ui::A11yTextKind::ValueMaximum,
          ui::A11yTextKind::ValueMinimum, ui::A11yTextKind::ValueStep}) {
      // Only the kinds an item answers are written, keyed by the enum's integer value, so
      // renumbering a kind changes every recorded tree.
      if (auto text = child->item_a11y_text(node.index, kind)) {
        out << " [" << static_cast<int>(kind) << "]=\"" << *text << '"';
      }
    }
    if (auto dialog = child->item_dialog_name(node.index)) out << " dialog \"" << *dialog << '"';
    // The action bits, the rectangle and the view flag are written as plain numbers and words, so
    // any shift in layout or in the actions shows up in the diff.
    out << " actions " << child->item_actions(node.index).bits() << " at " << node.rect.x << ','
        << node.rect.y << ' ' << node.rect.width << 'x' << node.rect.height
        << (ui::item_in_view(child, node.index) ? "" : " out of view") << '\n';
    // The walk recurses into the child's own component, with this node's index as the parent.
    dump_accessible(*child, static_cast<std::int32_t>(node.index), depth + 1, out);
  }
}

std::string read_file(const fs::path& path) {
  // Binary mode keeps the bytes exactly as the recorder wrote them through a binary ofstream. An
  // absent file yields an empty string, so the tree comparison fails instead of throwing.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A scene is a window size plus a set-up step run after the first render. Its name also names the
// golden files and the test instance.
struct Scene {
  const char* name;
  int width;
  int height;
  std::function<void(MainWindow&)> set_up;
};

void open_dialog(MainWindow& window, Dialog dialog) { window.dialogs().active_dialog.set(dialog); }

// Scenes differ only in size or in the state set after the snapshot. Some repeat a screen at
// 700x640 to record how it looks in a narrow window.
std::vector<Scene> scenes() {
  std::vector<Scene> all{
      {"workspace_1280x800", 1280, 800, [](MainWindow&) {}},
      {"workspace_900x700", 900, 700, [](MainWindow&) {}},
      {"workspace_700x640", 700, 640, [](MainWindow&) {}},
      {"workspace_700x640_sidebar", 700, 640,
       [](MainWindow& w) { w.channel().sidebar_open.set(true); }},
      {"workspace_voice_1280x800", 1280, 800,
       [](MainWindow& w) {
         w.voice().voice_connected.set(true);
         w.voice().voice_status.set("В голосовом канале");
         w.voice().muted.set(true);
       }},
      {"workspace_offline_1280x800", 1280, 800,
       [](MainWindow& w) {
         w.connection().online.set(false);
         w.connection().connection_status.set("Нет связи");
         // Empty row models clear the channels, messages, members and voice roster on top of the
         // seeded snapshot.
         w.channel().channels.set(make_row_model(std::vector<ChannelEntry>{}));
         w.channel().messages.set(make_row_model(std::vector<MessageEntry>{}));
         w.channel().members.set(make_row_model(std::vector<MemberEntry>{}));
         w.voice().voice_roster.set(make_row_model(std::vector<VoiceRosterEntry>{}));
       }},
      {"settings_1280x800", 1280, 800,
       [](MainWindow& w) {
         w.account().nickname.set("Анна");
         w.connection().server_url.set("http://127.0.0.1:8080");
         w.account().account_id_short.set("a1b2c3d4");
         w.settings().app_version.set("1.0.0");
         open_dialog(w, Dialog::settings);
       }},
      {"new_channel", 1280, 800, [](MainWindow& w) { open_dialog(w, Dialog::new_channel); }},
      {"invite", 1280, 800,
       [](MainWindow& w) {
         w.dialogs().invite_link.set("quillmoor://invite/abcdef");
         w.dialogs().invite_uses.set(5);
         open_dialog(w, Dialog::invite);
       }},
      {"join_link", 1280, 800, [](MainWindow& w) { open_dialog(w, Dialog::join_link); }},
      {"channel_management", 1280, 800,
       [](MainWindow& w) { open_dialog(w, Dialog::channel_management); }},
      {"confirm_delete_channel", 1280, 800,
       [](MainWindow& w) { open_dialog(w, Dialog::confirm_delete_channel); }},
      {"confirm_remove_member", 1280, 800,
       [](MainWindow& w) {
         w.channel().pending_member_id.set("u-vera");
         open_dialog(w, Dialog::confirm_remove_member);
       }},
      {"confirm_revoke_invites", 1280, 800,
       [](MainWindow& w) { open_dialog(w, Dialog::confirm_revoke_invites); }},
      {"user_volume", 1280, 800,
       [](MainWindow& w) {
         w.dialogs().user_volume_name.set("Борис");
         w.dialogs().user_volume_user_id.set("u-boris");
         w.dialogs().user_volume_value.set(80);
         open_dialog(w, Dialog::user_volume);
       }},
      {"new_channel_700x640", 700, 640, [](MainWindow& w) { open_dialog(w, Dialog::new_channel); }},
      {"onboarding_name_1280x800", 1280, 800,
       [](MainWindow& w) {
         w.onboarding_state().onboarding_active.set(true);
         w.onboarding_state().onboarding_step.set(0);
       }},
      {"onboarding_sequence_1280x800", 1280, 800,
       [](MainWindow& w) {
         w.onboarding_state().onboarding_active.set(true);
         w.onboarding_state().onboarding_step.set(1);
         w.onboarding_state().onboarding_progress.set(0.5F);
         w.onboarding_state().identity_preview.set("a1b2 c3d4 e5f6");
       }},
      {"onboarding_name_700x640", 700, 640,
       [](MainWindow& w) {
         w.onboarding_state().onboarding_active.set(true);
         w.onboarding_state().onboarding_step.set(0);
       }},
  };
  return all;
}

class GoldenTest : public testing::MainWindowFixture, public ::testing::WithParamInterface<Scene> {
 protected:
  // TZ is set and tzset is called before the snapshot is applied and before any render. tzset
  // makes the C library re-read the variable for later local-time conversions.
  GoldenTest() {
    // Message times are shown in local time.
    setenv("TZ", "UTC", 1);
    tzset();
    apply_state_snapshot(*window_, seeded_workspace());
  }
};

TEST_P(GoldenTest, LooksAndReadsAsRecorded) {
  const Scene& scene = GetParam();
  resize(scene.width, scene.height);
  // The window takes the snapshot in first, as it would before anyone could open a dialog.
  render();
  // The set-up changes state on an already rendered window, so dialogs open over a workspace that
  // holds the snapshot.
  scene.set_up(*window_);
  // Converting to one pixel format lets pixel values compare equal with the loaded recording,
  // whatever format either image came in.
  const QImage image = frame().convertToFormat(QImage::Format_ARGB32);
  std::ostringstream tree;
  dump_accessible(*window_, -1, 0, tree);

  const fs::path png = kGoldenDir / (std::string(scene.name) + ".png");
  const fs::path txt = kGoldenDir / (std::string(scene.name) + ".tree");
  // A recording run writes both files and compares nothing. It fails only if the image cannot be
  // saved.
  if (recording()) {
    fs::create_directories(kGoldenDir);
    ASSERT_TRUE(image.save(QString::fromStdString(png.string())));
    std::ofstream(txt, std::ios::binary) << tree.str();
    return;
  }

  // The tree is checked with EXPECT before the image's ASSERTs, so a tree difference is still
  // reported when the image sizes differ.
  EXPECT_EQ(tree.str(), read_file(txt)) << scene.name;
  const QImage expected =
      QImage(QString::fromStdString(png.string())).convertToFormat(QImage::Format_ARGB32);
  // An absent or unreadable recording loads as a null image.
  ASSERT_FALSE(expected.isNull()) << png;
  ASSERT_EQ(image.size(), expected.size()) << scene.name;
  // Pixels must match exactly; there is no tolerance, so a single changed pixel fails the scene.
  int differing = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) differing += image.pixel(x, y) != expected.pixel(x, y);
  }
  // The actual frame is written to the working directory only when something differs.
  if (differing != 0) {
    (void)image.save(QString::fromStdString(std::string(scene.name) + ".actual.png"));
  }
  EXPECT_EQ(differing, 0) << scene.name << ": the frame is saved beside the test as " << scene.name
                          << ".actual.png";
}

// Each instance is named after its scene, so scene names must be unique and hold only characters
// allowed in test names.
INSTANTIATE_TEST_SUITE_P(Screens, GoldenTest, ::testing::ValuesIn(scenes()),
                         [](const ::testing::TestParamInfo<Scene>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace qm::client
