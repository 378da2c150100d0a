/*
 * Drives the settings page inside a full main-window fixture: it opens the settings dialog, reads
 * the page's node array, roles, accessible texts, geometry and pixels, and sends it keys, clicks,
 * wheel turns and accessibility actions. A Recorder hooks every window callback the page can
 * raise, so each test compares the exact calls in order; open() clears the calls raised while the
 * page is built. Node numbers are indices into the page's 161-node array as declare_tree lays it
 * out, so changing the tree means changing them. A parameterised subclass repeats pixel checks at
 * two window sizes.
 */
#include "client/ui/settings/settings_page.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/ui/testing/main_window_fixture.h"
#include "expect_fatal.h"
#include "platform/testing/heap.h"
#include "ui/input/input_dispatcher.h"
#include "ui/model/item_walk.h"
#include "ui/model/teardown_trace.h"

namespace qm::client {
namespace {

using P = SettingsPage;

// The node accessibility sees for a member of the page.
template <auto... Path>
std::uint32_t node() {
  // Resolves a member path to its index in the page's node array, so the tests need not write that
  // number out.
  return ui::accessible_node_of<Path...>();
}

// The callbacks the page raises, in order, with their arguments.
struct Recorder {
  // One entry per callback raised: its name, followed by its arguments when it has any.
  std::vector<std::string> calls;

  void attach(MainWindow& w) {
    // Builds a handler for a callback with no arguments that records only its name. The name is
    // captured by value because the handler is called long after note returns.
    const auto note = [this](std::string name) { return [this, name] { calls.push_back(name); }; };
    w.settings().check_for_updates.set_handler(note("check_for_updates"));
    w.account().change_nickname.set_handler(
        [this](std::string text) { calls.push_back("change_nickname " + text); });
    w.connection().change_server.set_handler(
        [this](std::string text) { calls.push_back("change_server " + text); });
    w.settings().reduce_motion_changed.set_handler(
        [this](bool on) { calls.push_back(on ? "reduce_motion true" : "reduce_motion false"); });
    w.settings().refresh_devices.set_handler(note("refresh_devices"));
    w.settings().apply_audio_devices.set_handler(
        [this](std::string in, std::string out) { calls.push_back("apply " + in + " / " + out); });
    w.settings().start_microphone_test.set_handler(note("start_microphone_test"));
    w.settings().cancel_microphone_test.set_handler(note("cancel_microphone_test"));
    w.account().export_account_backup.set_handler(note("export_account_backup"));
    w.account().restore_account_backup.set_handler(note("restore_account_backup"));
  }
  // Hands back everything recorded and leaves the list empty, so each check sees only the calls
  // made since the previous take.
  std::vector<std::string> take() { return std::exchange(calls, {}); }
};

class SettingsPageTest : public testing::MainWindowFixture {
 protected:
  // Sets the version and the two device lists before any page exists, so the first render already
  // shows them. In both lists the first entry is the one the boxes start on, which is why apply
  // reports that entry for input and output.
  explicit SettingsPageTest(int width = 1280, int height = 800) : MainWindowFixture(width, height) {
    recorder_.attach(*window_);
    window_->settings().app_version.set("0.2.7");
    window_->settings().input_devices.set(make_row_model<std::string>({"По умолчанию", "Mic A"}));
    window_->settings().output_devices.set(
        make_row_model<std::string>({"По умолчанию", "Speakers"}));
  }

  SettingsPage& open() {
    // The page instance exists only once a render has built the dialog, so the instance is read
    // after render.
    window_->dialogs().active_dialog.set(Dialog::settings);
    render();
    page_ = window_->workspace()->settings_page.instance();
    EXPECT_TRUE(page_);
    // Discards any callbacks raised while the page was being built.
    recorder_.take();
    return *page_;
  }

  std::string a11y(std::uint32_t node, ui::A11yTextKind kind = ui::A11yTextKind::Label) {
    return page_->item_a11y_text(node, kind).value_or("<none>");
  }

  // Sends both the press and the release, ignores whether they were accepted, and renders so that
  // bindings settle.
  void press(std::string_view text, ui::KeyboardModifiers modifiers = {}) {
    (void)input().key_pressed(ui::KeyEvent{std::string(text), modifiers});
    (void)input().key_released(ui::KeyEvent{std::string(text), modifiers});
    render();
  }

  // Gives focus to the node that holds the given item inside the page.
  void focus(const void* item) {
    input().set_focus(page_, ui::item_node(*page_, item));
    render();
  }

  // Scrolls the page so that row `node` stands at its top, or as near as the range allows.
  void reveal(std::uint32_t node) {
    // Row tops are in column coordinates, and scrolling down is a negative viewport_y.
    const float top = page_->item_rect(node).y;
    // Clamps to the scroll range. For example, a row at y 900 with a range of 700 leaves
    // viewport_y at −700, not −900.
    page_->scroll.content.viewport_y.set(-std::min(top, page_->scroll.vertical_range()));
    render();
  }

  Recorder recorder_;
  std::shared_ptr<SettingsPage> page_;
};

TEST_F(SettingsPageTest, TreeHasItsNodesAndDynamicNodes) {
  SettingsPage& page = open();
  const ui::ItemArray nodes = page.item_array();
  ASSERT_EQ(nodes.size(), 161U);
  // Entry k is the node of dynamic slot k, in dynamic_parts order. The two ring nodes, 76 and 99,
  // come last even though their indices are lower.
  const std::uint32_t dynamic[] = {40, 51, 62, 71, 94, 107, 111, 115, 126, 127, 131, 76, 99};
  std::size_t dynamic_count = 0;
  for (std::uint32_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].kind != ui::NodeKind::Dynamic) continue;
    ASSERT_LT(dynamic_count, std::size(dynamic));
    // Checks that each dynamic node's slot index points back at that same node.
    EXPECT_EQ(i, dynamic[nodes[i].dynamic_index]) << nodes[i].dynamic_index;
    ++dynamic_count;
  }
  EXPECT_EQ(dynamic_count, 13U);
  // The content column holds the 34 rows; the bars hang from the two clips.
  EXPECT_EQ(nodes[4].first_child, 5U);
  EXPECT_EQ(nodes[4].child_count, 34U);
  // The bars' nodes, 137 onward and 149 onward, hang from clip nodes 2 and 3.
  EXPECT_EQ(nodes[2].first_child, 137U);
  EXPECT_EQ(nodes[3].first_child, 149U);
  const std::pair<std::uint32_t, ui::ItemKind> kinds[] = {
      {1, ui::ItemKind::Flickable},   {2, ui::ItemKind::Clip},
      {5, ui::ItemKind::Opacity},     {39, ui::ItemKind::Rectangle},
      {42, ui::ItemKind::TouchArea},  {47, ui::ItemKind::TextInput},
      {58, ui::ItemKind::TextInput},  {122, ui::ItemKind::TextInput},
      {66, ui::ItemKind::Empty},      {78, ui::ItemKind::TouchArea},
      {80, ui::ItemKind::Image},      {90, ui::ItemKind::FocusScope},
      {129, ui::ItemKind::TouchArea}, {134, ui::ItemKind::Image},
      {137, ui::ItemKind::Rectangle}, {145, ui::ItemKind::Image},
      {160, ui::ItemKind::Image}};
  for (const auto& [node, kind] : kinds) {
    EXPECT_EQ(ui::item_kind(page.item_at(node)), kind) << node;
  }
  // A dynamic node has no static item to hand out, and an index past the end fails on the bounds
  // check.
  EXPECT_FATAL((void)page.item_at(40), "get_item_ref called on dynamic tree");
  EXPECT_FATAL((void)page.item_at(161), "index out of bounds: the len is 161 but the index is 161");

  // Every label lives while the page does; the rings only with their box's focus.
  for (std::uint32_t d = 0; d <= 10; ++d) {
    EXPECT_FALSE(page.instance_at(d, 0).expired()) << d;
  }
  // The microphone ring is created only once its box takes focus. The output ring stays expired
  // because that box is never focused.
  EXPECT_TRUE(page.instance_at(11, 0).expired());
  focus(&page.microphone_box.focus);
  EXPECT_FALSE(page.instance_at(11, 0).expired());
  EXPECT_TRUE(page.instance_at(12, 0).expired());
  EXPECT_FATAL((void)page.instance_at(13, 0), "invalid dyn_index 13");
  EXPECT_EQ(page.size_limits(ui::Orientation::Vertical), (ui::SizeLimits{.min = 50}));
}

TEST_F(SettingsPageTest, RolesAndAccessibleTexts) {
  // These values go into the window before the page is built; nothing here goes through open(), so
  // the recorder is not cleared.
  window_->account().account_id_short.set("qm_0123456789ab…");
  window_->connection().connection_status.set("В сети");
  window_->account().nickname.set("Nova");
  window_->states().open_settings_dialog();
  render();
  page_ = window_->workspace()->settings_page.instance();
  ASSERT_TRUE(page_);
  SettingsPage& page = *page_;
  // Text is put straight into the field so the checks below can show that its value is never
  // exposed.
  page.password_field.field.replace_text("correct horse battery");

  using R = ui::ItemRole;
  struct Case {
    std::uint32_t node;
    ui::ItemRole role;
    const char* label;
  };
  // Each field's input carries the same label as the text node just before it (45 and 47, 56 and
  // 58, 120 and 122). The volume reset button reads "100%", and the motion toggle reads its
  // current label.
  const Case cases[] = {
      {6, R::Text, "Quillmoor 0.2.7 · аккаунт сохраняется при обновлении"},
      {7, R::Text, "КАК ТЕБЯ НАЗЫВАТЬ"},
      {11, R::Text, "ПОДКЛЮЧЕНИЕ"},
      {17, R::Text, "МИКРОФОН И НАУШНИКИ"},
      {18, R::Text, "Микрофон"},
      {19, R::ComboBox, "Микрофон"},
      {21, R::Slider, "Громкость микрофона от 0 до 1000 процентов"},
      {23, R::Text, "Наушники или динамики"},
      {24, R::ComboBox, "Наушники или динамики"},
      {26, R::Text,
       "Шумоподавление RNNoise включено в звонке. Для защиты от эха используйте наушники."},
      {28, R::Text, "Запишите 5 секунд и послушайте свой голос."},
      {29, R::Text,
       "Запись хранится только в памяти и удаляется после прослушивания. На сервер не "
       "отправляется."},
      {30, R::Text, "ПРОФИЛЬ И ОБНОВЛЕНИЯ"},
      {31, R::Text, "Пароль резервной копии (от 12 символов)"},
      {34, R::Text, "Профиль привязан к ключу, а не к версии приложения."},
      {36, R::Text, "О ПРИЛОЖЕНИИ"},
      {37, R::Text, "Quillmoor 0.2.7 beta"},
      {39, R::Button, "Проверить обновления"},
      {45, R::Text, "Твой ник"},
      {47, R::TextInput, "Твой ник"},
      {48, R::Text, "qm_0123456789ab…"},
      {50, R::Button, "Сохранить ник"},
      {56, R::Text, "Адрес сервера"},
      {58, R::TextInput, "Адрес сервера"},
      {59, R::Text, "В сети"},
      {61, R::Button, "Подключиться"},
      {68, R::Text, "Уменьшить движение"},
      {69, R::Text, "Мгновенные переходы без анимации"},
      {70, R::Button, "Вкл."},
      {81, R::Text, "Громкость микрофона"},
      {82, R::Text, "100%"},
      {91, R::Text, "100% — исходный уровень. Если голос тихий, увеличьте усиление."},
      {93, R::Button, "100%"},
      {106, R::Button, "Обновить список"},
      {110, R::Button, "Применить звук"},
      {114, R::Button, "Проверить микрофон · 5 секунд"},
      {120, R::Text, "Пароль для экспорта или восстановления"},
      {122, R::TextInput, "Пароль для экспорта или восстановления"},
      {125, R::Button, "Сохранить ключ"},
      {130, R::Button, "Восстановить"},
  };
  std::vector<std::uint32_t> with_role;
  for (const Case& c : cases) {
    EXPECT_EQ(page.item_role(c.node), c.role) << c.node;
    EXPECT_EQ(a11y(c.node), c.label) << c.node;
  }
  // Nothing else answers, apart from the about panel's logo and text.
  for (std::uint32_t node = 0; node < 161; ++node) {
    if (page.item_array()[node].kind == ui::NodeKind::Dynamic) continue;
    const bool listed = std::any_of(std::begin(cases), std::end(cases),
                                    [node](const Case& c) { return c.node == node; });
    if (!listed && node != 134 && node != 135) {
      EXPECT_EQ(page.item_role(node), R::None) << node;
    }
  }
  EXPECT_EQ(page.item_role(node<&P::about_panel, &ui::AboutToolkitPanel::logo>()), R::Image);
  EXPECT_EQ(page.item_role(node<&P::about_panel, &ui::AboutToolkitPanel::text>()), R::Text);
  // Node 38 is the last row, the one holding the about panel; the row node itself reports no role.
  EXPECT_EQ(page.item_role(38), R::None);

  // The fields: the nickname tells its text; the password tells nothing of it.
  EXPECT_EQ(a11y(node<&P::nickname_field, &OneLineField::field>(), ui::A11yTextKind::Value),
            "Nova");
  EXPECT_EQ(a11y(node<&P::server_field, &OneLineField::field>(), ui::A11yTextKind::Value),
            "http://127.0.0.1:8080");
  EXPECT_EQ(a11y(node<&P::password_field, &OneLineField::field>(), ui::A11yTextKind::Value),
            "<none>");
  EXPECT_EQ(a11y(node<&P::password_field, &OneLineField::field>(), ui::A11yTextKind::Enabled),
            "true");
  // A combo box reports its selected entry as its value and says it can expand.
  EXPECT_EQ(a11y(node<&P::microphone_box>(), ui::A11yTextKind::Value), "По умолчанию");
  EXPECT_EQ(a11y(node<&P::microphone_box>(), ui::A11yTextKind::Expandable), "true");
  EXPECT_EQ(a11y(node<&P::volume_slider>(), ui::A11yTextKind::ValueMaximum), "1000");
  EXPECT_EQ(a11y(node<&P::volume_slider>(), ui::A11yTextKind::ValueMinimum), "0");
  EXPECT_EQ(page.item_accessible_id(node<&P::update_button>()), "quillmoor-check-updates");
  EXPECT_EQ(page.item_accessible_id(node<&P::save_nickname_button>()), std::nullopt);

  // A screen reader meets the accessible nodes in the column's order.
  std::vector<std::uint32_t> walk;
  // Nodes are collected in index order. The twelve accessible nodes that sit directly in the
  // column (6 to 29) come before any control inside a row, because row contents are numbered after
  // all 34 rows.
  for (std::uint32_t node = 0; node < 161; ++node) {
    if (page.item_array()[node].accessible) walk.push_back(node);
  }
  const std::vector<std::uint32_t> first = {6, 7, 11, 17, 18, 19, 21, 23, 24, 26, 28, 29};
  EXPECT_EQ(std::vector<std::uint32_t>(walk.begin(), walk.begin() + 12), first);
}

TEST_F(SettingsPageTest, ActionsReachTheWindowThroughTheControls) {
  SettingsPage& page = open();
  // Each kind of control offers its own set of actions; plain text offers none.
  EXPECT_EQ(page.item_actions(node<&P::update_button>()), ui::kButtonActions);
  EXPECT_EQ(page.item_actions(node<&P::nickname_field, &OneLineField::field>()),
            ui::kTextInputActions);
  EXPECT_EQ(page.item_actions(node<&P::microphone_box>()), ui::kComboBoxActions);
  EXPECT_EQ(page.item_actions(node<&P::volume_slider>()), ui::kSliderActions);
  EXPECT_EQ(page.item_actions(node<&P::version_caption>()), ui::ActionSet{});

  // Setting a field's value through accessibility writes the window property directly, with no key
  // events in between.
  page.perform_item_action(node<&P::server_field, &OneLineField::field>(),
                           ui::ActionSetValue{"https://chat.example.invalid"});
  EXPECT_EQ(window_->settings().server_edit.get(), "https://chat.example.invalid");
  page.perform_item_action(node<&P::password_field, &OneLineField::field>(),
                           ui::ActionSetValue{"a long enough secret"});
  EXPECT_EQ(window_->account().backup_password.get(), "a long enough secret");
  page.perform_item_action(node<&P::password_field, &OneLineField::field>(),
                           ui::ActionSetSelection{0, 3});
  // A selection action moves the anchor to 0 and the cursor to 3.
  EXPECT_EQ(page.password_field.field.input.anchor_position.get(), 0);
  EXPECT_EQ(page.password_field.field.input.cursor_position.get(), 3);

  // Set to 250, one increment gives 251 and two decrements give 249, so each step is 1. The
  // percent text shows the new value after a render.
  page.perform_item_action(node<&P::volume_slider>(), ui::ActionSetValue{"250"});
  EXPECT_EQ(window_->settings().microphone_volume.get(), 250);
  page.perform_item_action(node<&P::volume_slider>(), ui::ActionIncrement{});
  EXPECT_EQ(window_->settings().microphone_volume.get(), 251);
  page.perform_item_action(node<&P::volume_slider>(), ui::ActionDecrement{});
  page.perform_item_action(node<&P::volume_slider>(), ui::ActionDecrement{});
  EXPECT_EQ(window_->settings().microphone_volume.get(), 249);
  render();
  EXPECT_EQ(page.volume_value.text.get(), "249%");

  page.perform_item_action(node<&P::microphone_box>(), ui::ActionExpand{});
  render();
  EXPECT_TRUE(page.microphone_box.popup_open());
  EXPECT_EQ(a11y(node<&P::microphone_box>(), ui::A11yTextKind::Expanded), "true");
  page.microphone_box.close_popup();

  // While an update is busy, the default action does nothing, and the button reads its busy label
  // and reports itself disabled.
  window_->settings().update_busy.set(true);
  page.perform_item_action(node<&P::update_button>(), ui::ActionDefault{});
  EXPECT_EQ(a11y(node<&P::update_button>()), "Проверка и загрузка…");
  EXPECT_EQ(a11y(node<&P::update_button>(), ui::A11yTextKind::Enabled), "false");
  window_->settings().update_busy.set(false);
  // Once busy is cleared, the same action raises check_for_updates. The motion toggle reports
  // "false" because motion was reduced on opening. The volume reset sets 100 directly and raises
  // no callback, which is why it is missing from the list below.
  page.perform_item_action(node<&P::update_button>(), ui::ActionDefault{});
  page.perform_item_action(node<&P::motion_button>(), ui::ActionDefault{});
  page.perform_item_action(node<&P::refresh_button>(), ui::ActionDefault{});
  page.perform_item_action(node<&P::apply_button>(), ui::ActionDefault{});
  page.perform_item_action(node<&P::volume_reset_button>(), ui::ActionDefault{});
  EXPECT_EQ(window_->settings().microphone_volume.get(), 100);
  EXPECT_EQ(recorder_.take(),
            (std::vector<std::string>{"check_for_updates", "reduce_motion false", "refresh_devices",
                                      "apply По умолчанию / По умолчанию"}));
}

TEST_F(SettingsPageTest, ButtonsFollowTheirEnabledRules) {
  SettingsPage& page = open();
  struct State {
    bool busy;
    const char* nickname;
    const char* server;
    const char* password;
    bool test_running;
    bool voice_connected;
    bool voice_connecting;
    // Save nickname, connect, toggle, 100%, refresh, apply, test, save key, restore.
    std::vector<bool> enabled;
  };
  // Reading across the cases: with empty nickname, server and password, or while the connection is
  // busy, save nickname, connect, save key and restore are disabled. A running test locks the 100%
  // reset. Being connected or connecting to voice disables the test button unless a test is
  // already running, in which case it stays enabled so the test can be cancelled.
  const State states[] = {
      {false,
       "Nova",
       "https://a",
       "x",
       false,
       false,
       false,
       {true, true, true, true, true, true, true, true, true}},
      {false,
       "",
       "",
       "",
       false,
       false,
       false,
       {false, false, true, true, true, true, true, false, false}},
      {true,
       "Nova",
       "https://a",
       "secret",
       false,
       false,
       false,
       {false, false, true, true, true, true, true, false, false}},
      {false,
       "Nova",
       "https://a",
       "x",
       true,
       false,
       false,
       {true, true, true, false, true, true, true, true, true}},
      {false,
       "Nova",
       "https://a",
       "x",
       false,
       true,
       false,
       {true, true, true, true, true, true, false, true, true}},
      {false,
       "Nova",
       "https://a",
       "x",
       false,
       false,
       true,
       {true, true, true, true, true, true, false, true, true}},
      {false,
       "Nova",
       "https://a",
       "x",
       true,
       false,
       true,
       {true, true, true, false, true, true, true, true, true}},
  };
  // The node of each button's face, in the same order as State::enabled.
  const std::uint32_t faces[] = {50, 61, 70, 93, 106, 110, 114, 125, 130};
  for (const State& s : states) {
    window_->connection().busy.set(s.busy);
    window_->settings().nickname_edit.set(s.nickname);
    window_->settings().server_edit.set(s.server);
    window_->account().backup_password.set(s.password);
    window_->settings().microphone_test_running.set(s.test_running);
    window_->voice().voice_connected.set(s.voice_connected);
    window_->voice().voice_connecting.set(s.voice_connecting);
    render();
    for (std::size_t i = 0; i < std::size(faces); ++i) {
      EXPECT_EQ(a11y(faces[i], ui::A11yTextKind::Enabled), s.enabled[i] ? "true" : "false")
          << faces[i] << " busy " << s.busy << " test " << s.test_running;
    }
    // The pickers and the slider lock with the test alone.
    EXPECT_EQ(page.microphone_box.enabled.get(), !s.test_running);
    EXPECT_EQ(page.output_box.enabled.get(), !s.test_running);
    EXPECT_EQ(page.volume_slider.enabled.get(), !s.test_running);
    // The save-key button shows its enabled state through opacity: 1 when enabled, 0.48 when
    // disabled.
    EXPECT_FLOAT_EQ(page.save_key_button.root.opacity.get(), s.enabled[7] ? 1.0F : 0.48F);
  }
  // Disabled buttons ignore accessibility too.
  window_->connection().busy.set(true);
  page.perform_item_action(node<&P::save_nickname_button>(), ui::ActionDefault{});
  page.perform_item_action(node<&P::save_key_button>(), ui::ActionDefault{});
  EXPECT_TRUE(recorder_.take().empty());
}

TEST_F(SettingsPageTest, LabelsFollowTheirStatesWithoutBeingRebuilt) {
  SettingsPage& page = open();
  // Locks dynamic slot d as it is at this moment, so the checks below can compare instances.
  const auto label = [&page](std::uint32_t dynamic) { return page.instance_at(dynamic, 0).lock(); };
  const std::shared_ptr<ui::Component> update = label(0);
  const std::shared_ptr<ui::Component> connect = label(2);
  const std::shared_ptr<ui::Component> motion = label(3);
  const std::shared_ptr<ui::Component> test = label(7);
  // Each label is a text component: its one node is its text.
  const auto text = [](const std::shared_ptr<ui::Component>& c) {
    return c->item_a11y_text(ui::node_of<&SettingsUpdateLabel::text>(), ui::A11yTextKind::Label)
        .value_or("");
  };
  EXPECT_EQ(text(update), "Проверить обновления");
  EXPECT_EQ(text(connect), "Подключиться");
  EXPECT_EQ(text(motion), "Вкл.");
  EXPECT_EQ(text(test), "Проверить микрофон · 5 секунд");
  window_->settings().update_busy.set(true);
  window_->connection().online.set(true);
  window_->settings().reduce_motion.set(false);
  window_->settings().microphone_test_running.set(true);
  render();
  // The same instances survive the state changes, so the labels change their text in place rather
  // than being rebuilt.
  EXPECT_EQ(label(0), update);
  EXPECT_EQ(label(2), connect);
  EXPECT_EQ(label(3), motion);
  EXPECT_EQ(label(7), test);
  EXPECT_EQ(text(update), "Проверка и загрузка…");
  EXPECT_EQ(text(connect), "Переподключить");
  EXPECT_EQ(text(motion), "Выкл.");
  EXPECT_EQ(text(test), "Остановить тест");
  EXPECT_EQ(*page.connection_status.color.get().color(), ui::Color::from_rgb(0x74E1BB));
  // The key icon keeps 20 x 20 at y 7 in its 34-px cell.
  const auto key = page.save_key_button.icon.instance();
  ASSERT_TRUE(key);
  // The icon is 20 high in a 34-high cell, so (34 − 20) / 2 = 7 centres it.
  EXPECT_EQ(key->item_rect(1), (ui::ItemRect{0, 7, 20, 20}));
  EXPECT_EQ(key->item_rect(0).width, 20);
}

TEST_F(SettingsPageTest, TextsFollowTheWindow) {
  SettingsPage& page = open();
  struct Volume {
    float value;
    const char* shown;
  };
  for (const Volume v :
       {Volume{37.6F, "38%"}, Volume{99.5F, "100%"}, Volume{0, "0%"}, Volume{1000, "1000%"}}) {
    window_->settings().microphone_volume.set(v.value);
    EXPECT_EQ(page.volume_value.text.get(), v.shown);
  }
  window_->settings().app_version.set("");
  // With an empty version the text keeps both spaces around the empty spot.
  EXPECT_EQ(page.about_line.text.get(), "Quillmoor  beta");
  window_->settings().microphone_test_status.set("Идёт запись…");
  EXPECT_EQ(page.test_status.text.get(), "Идёт запись…");
  // While joining voice, a fixed warning replaces the test status. It goes back to the stored
  // status as soon as joining stops.
  window_->voice().voice_connecting.set(true);
  EXPECT_EQ(page.test_status.text.get(),
            "Для проверки микрофона сначала выйдите из голосовой комнаты.");
  window_->voice().voice_connecting.set(false);
  EXPECT_EQ(page.test_status.text.get(), "Идёт запись…");
  // Whatever stands in the status line is shown in the alert colour, a success too.
  window_->dialogs().dialog_status.set(
      "Настройки сохранены. Переподключение нужно только при смене устройства.");
  // Any non-empty status is shown in the alert colour; only an empty status gets the other colour.
  EXPECT_EQ(*page.backup_status.color.get().color(), ui::Color::from_rgb(0xFF8A99));
  window_->dialogs().dialog_status.set("");
  EXPECT_EQ(*page.backup_status.color.get().color(), ui::Color::from_rgb(0xAAA3BD));
}

TEST_F(SettingsPageTest, ColumnGeometry) {
  SettingsPage& page = open();
  // The page is 410 by 512 in its parent. The column inside is 402 wide, kVisibleWidth less
  // kColumnPadding, and more than 1180 high, so it scrolls.
  EXPECT_EQ(page.item_rect(0), (ui::ItemRect{25, 73, 410, 512}));
  EXPECT_EQ(page.column_width.get(), 402);
  EXPECT_EQ(page.scroll.content.viewport_width.get(), 410);
  EXPECT_GT(page.scroll.content.viewport_height.get(), 1180);
  // Rows 1 to 17 are fixed: each starts 7 below the one above.
  const float heights[] = {34, 22, 16, 44, 34, 1, 16, 44, 34, 1, 45, 1, 20, 18, 34, 22, 32};
  float y = 0;
  for (std::uint32_t row = 0; row < std::size(heights); ++row) {
    const ui::ItemRect rect = page.item_rect(5 + row);
    EXPECT_EQ(rect.y, y) << row + 1;
    EXPECT_EQ(rect.height, heights[row]) << row + 1;
    EXPECT_EQ(rect.width, 402) << row + 1;
    y += heights[row] + 7;
  }
  // Node 38 is row 34, the about panel. Its height, 110, must be at least the panel's own vertical
  // minimum.
  EXPECT_EQ(page.item_rect(38).height, 110);
  EXPECT_LE(page.about_panel.size_limits(ui::Orientation::Vertical).min, 110);
  // The toggle is 65 wide at the row's end; a row's buttons are never under 64.
  EXPECT_EQ(page.item_rect(67), (ui::ItemRect{337, 0, 65, 34}));
  for (std::uint32_t wrapper : {49U, 60U, 92U, 104U, 105U, 123U, 124U}) {
    EXPECT_GE(page.item_rect(wrapper).width, 64) << wrapper;
  }
  // Nodes 104 and 105 share the device row: their widths plus an 8-px gap fill the 402-px row.
  EXPECT_EQ(page.item_rect(104).width + 8 + page.item_rect(105).width, 402);
  // The placeholder and the input sit 13 inside the field.
  EXPECT_EQ(page.item_rect(45), (ui::ItemRect{13, 0, 376, 44}));
  EXPECT_EQ(page.item_rect(44).x, 13);
}

TEST_F(SettingsPageTest, KeysWalkAndActivateTheControls) {
  // These values enable the save, connect, save-key and restore buttons for the Tab walk.
  window_->settings().nickname_edit.set("Nova");
  window_->settings().server_edit.set("https://a");
  window_->account().backup_password.set("secret");
  SettingsPage& page = open();
  focus(&page.update_button.focus);
  std::vector<std::uint32_t> order{ui::item_node(page, &page.update_button.focus)};
  // Fifteen Tabs after the update button give sixteen focus stops. Each must stay inside the page,
  // and the order follows the column from top to bottom.
  for (int step = 0; step < 15; ++step) {
    press(ui::key::kTab);
    const std::optional<ui::ItemHandle> at = input().focus();
    ASSERT_TRUE(at);
    ASSERT_EQ(at->component.lock(), page_) << step;
    order.push_back(at->index);
  }
  const std::vector<std::uint32_t> expected = {41, 47,  52,  58,  63,  72,  77,  90,
                                               95, 100, 108, 112, 116, 122, 128, 132};
  EXPECT_EQ(order, expected);

  // Return, Space and Shift+Space act; other keys travel on.
  focus(&page.refresh_button.focus);
  // Return, Space, Shift+Space and Ctrl+Return each activate the focused button, which gives the
  // four refresh calls below.
  press(ui::key::kReturn);
  press(" ");
  press(" ", {.shift = true});
  press("\n", {.control = true});
  // Other keys are rejected, so they travel on to the focused item's parents.
  EXPECT_EQ(input().key_pressed(ui::KeyEvent{"a", {}}), ui::EventResult::Reject);
  EXPECT_EQ(input().key_pressed(ui::KeyEvent{std::string(ui::key::kDown), {}}),
            ui::EventResult::Reject);
  EXPECT_EQ(recorder_.take(), std::vector<std::string>(4, "refresh_devices"));

  // Return in a field presses nothing.
  for (const OneLineField* field :
       {&page.nickname_field, &page.server_field, &page.password_field}) {
    // Return inside a one-line field activates nothing.
    focus(&field->field.input);
    press(ui::key::kReturn);
  }
  EXPECT_TRUE(recorder_.take().empty());

  // A disabled button takes neither keys nor clicks.
  window_->connection().busy.set(true);
  render();
  focus(&page.save_nickname_button.focus);
  press(ui::key::kReturn);
  // Node 53 is a spot on the save-nickname button. Once the connection is busy, neither the key
  // nor a click there raises anything.
  const auto at = ui::item_window_position(page_, 53);
  ASSERT_TRUE(at);
  input().pointer_pressed(at->first + 5, at->second + 5, ui::PointerButton::Left);
  input().pointer_released(at->first + 5, at->second + 5, ui::PointerButton::Left);
  render();
  EXPECT_TRUE(recorder_.take().empty());
}

TEST_F(SettingsPageTest, ClickFocusesThenActsAndTheToggleFlipsAtOnce) {
  window_->settings().reduce_motion.set(false);
  SettingsPage& page = open();
  const auto click = [this](std::uint32_t node) {
    const auto at = ui::item_window_position(page_, node);
    ASSERT_TRUE(at);
    // The pointer is moved before it is pressed, so the press lands on a hovered item.
    input().pointer_moved(at->first + 5, at->second + 5);
    input().pointer_pressed(at->first + 5, at->second + 5, ui::PointerButton::Left);
    input().pointer_released(at->first + 5, at->second + 5, ui::PointerButton::Left);
    render();
  };
  click(73);
  EXPECT_TRUE(window_->settings().reduce_motion.get());
  EXPECT_TRUE(page.motion_button.focus.has_focus.get());
  // The click both toggles the setting and focuses the toggle, and the focused face gets a border
  // of 2.
  EXPECT_EQ(page.motion_button.face.border_width.get(), 2);
  // Motion went off with this very click: the face is switched on without a fade.
  EXPECT_EQ(*page.motion_button.face.background.get().color(), ui::Color::from_rgb(0x3B2E5B));
  click(73);
  EXPECT_FALSE(window_->settings().reduce_motion.get());
  EXPECT_EQ(recorder_.take(),
            (std::vector<std::string>{"reduce_motion true", "reduce_motion false"}));

  // The test button starts or cancels by the state at the moment of activation.
  reveal(22);
  click(117);
  window_->settings().microphone_test_running.set(true);
  window_->voice().voice_connecting.set(true);
  render();
  // The test is now running and voice is joining, so the button stays enabled and this click
  // cancels the test instead of starting one.
  click(117);
  EXPECT_EQ(recorder_.take(),
            (std::vector<std::string>{"start_microphone_test", "cancel_microphone_test"}));
  // Locked during the test: the reset button; refresh and apply still work.
  click(96);
  click(109);
  click(113);
  EXPECT_EQ(window_->settings().microphone_volume.get(), 100);
  EXPECT_EQ(recorder_.take(),
            (std::vector<std::string>{"refresh_devices", "apply По умолчанию / По умолчанию"}));
  window_->settings().microphone_test_running.set(false);
  render();
  // With the test stopped while voice is still joining, the button is disabled: the click raises
  // nothing and the opacity shows 0.48.
  click(114);
  EXPECT_FLOAT_EQ(page.test_button.root.opacity.get(), 0.48F);
  EXPECT_TRUE(recorder_.take().empty());
}

TEST_F(SettingsPageTest, ThePasswordNeverLeavesTheField) {
  SettingsPage& page = open();
  focus(&page.password_field.field.input);
  // The letters reach the window's backup_password with no Return and no other commit step.
  for (const char* letter : {"s", "e", "c", "r", "e", "t"}) {
    (void)input().key_pressed(ui::KeyEvent{letter, {}});
  }
  render();
  EXPECT_EQ(window_->account().backup_password.get(), "secret");
  clipboard_.set_text("before");
  press("a", {.control = true});
  // Select-all followed by Ctrl+C, Ctrl with the Cyrillic letter on the same key, Ctrl+Insert and
  // Ctrl+X. The clipboard keeps its earlier text throughout, and even cut leaves the password
  // unchanged.
  for (const ui::KeyEvent& copy :
       {ui::KeyEvent{"c", {.control = true}}, ui::KeyEvent{"с", {.control = true}},
        ui::KeyEvent{std::string(ui::key::kInsert), {.control = true}},
        ui::KeyEvent{"x", {.control = true}}}) {
    (void)input().key_pressed(copy);
    render();
    EXPECT_EQ(clipboard_.text(), "before") << copy.text;
  }
  EXPECT_EQ(window_->account().backup_password.get(), "secret");
  EXPECT_EQ(a11y(node<&P::password_field, &OneLineField::field>(), ui::A11yTextKind::Value),
            "<none>");

  // Closing by the backdrop forgets it; the page built again starts empty and locked.
  std::weak_ptr<SettingsPage> first = page_;
  // Drops the test's strong reference, so that closing the dialog can free the page.
  page_.reset();
  // A click at (5, 5) lands on the backdrop outside the dialog and closes it.
  input().pointer_pressed(5, 5, ui::PointerButton::Left);
  input().pointer_released(5, 5, ui::PointerButton::Left);
  render();
  EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog::none);
  EXPECT_TRUE(first.expired());
  // Closing clears the stored password. The page built next starts with an empty field, and that
  // is why save key and restore open disabled.
  EXPECT_EQ(window_->account().backup_password.get(), "");
  window_->dialogs().active_dialog.set(Dialog::settings);
  open();
  EXPECT_EQ(page_->password_field.field.input.text.get(), "");
  EXPECT_EQ(a11y(node<&P::save_key_button>(), ui::A11yTextKind::Enabled), "false");
  EXPECT_EQ(a11y(node<&P::restore_button>(), ui::A11yTextKind::Enabled), "false");
}

TEST_F(SettingsPageTest, ADeviceNameMissingFromTheListStaysSelected) {
  window_->settings().input_device.set("USB Mic");
  SettingsPage& page = open();
  EXPECT_EQ(page.microphone_box.current_value.get(), "USB Mic");
  // A stored name missing from the list stays the box's value with index −1. Replacing the list
  // leaves both the stored name and the −1 unchanged until the name appears, here at index 1.
  EXPECT_EQ(page.microphone_box.current_index.get(), -1);
  window_->settings().input_devices.set(make_row_model<std::string>({"По умолчанию", "Headset"}));
  render();
  EXPECT_EQ(window_->settings().input_device.get(), "USB Mic");
  EXPECT_EQ(page.microphone_box.current_index.get(), -1);
  window_->settings().input_devices.set(make_row_model<std::string>({"По умолчанию", "USB Mic"}));
  render();
  EXPECT_EQ(page.microphone_box.current_index.get(), 1);
  // A choice by the user writes the window's property.
  page.output_box.select_index(1);
  EXPECT_EQ(window_->settings().output_device.get(), "Speakers");
}

TEST_F(SettingsPageTest, ScrollBarsFollowTheColumn) {
  SettingsPage& page = open();
  ui::ScrollView& s = page.scroll;
  const float d = s.content.viewport_height.get();
  // m is how far the view can scroll: content height less the 512-px viewport.
  const float m = d - 512;
  EXPECT_GT(m, 0);
  EXPECT_TRUE(s.vertical_bar_visible());
  EXPECT_FALSE(s.horizontal_bar_visible());
  // The thumb's length is 512 / d of a 480-px track (512 less 16 at each end, matching the thumb's
  // starting y of 16), and never less than 16.
  const float thumb = std::max(512 / d * 480, 16.0F);
  EXPECT_NEAR(s.vertical.thumb.height.get(), thumb, 0.01);
  EXPECT_EQ(s.vertical.thumb.y.get(), 16);

  // Hover widens the thumb over 150 ms and shows the arrows and the track.
  const auto bar = [this](float y) {
    const auto at = ui::item_window_position(page_, 0);
    // x 400 is near the page's right edge, over the vertical bar; y is measured from the page's
    // top.
    return std::pair(at->first + 400, at->second + y);
  };
  const auto [bx, by] = bar(200);
  input().pointer_moved(bx, by);
  render();
  // Hovering grows the thumb from 2 to 6 over 150 ms; halfway through, at 75 ms, it is strictly
  // between the two.
  EXPECT_EQ(s.vertical.thumb.width.get(), 2);
  advance(std::chrono::milliseconds(75));
  EXPECT_GT(s.vertical.thumb.width.get(), 2);
  EXPECT_LT(s.vertical.thumb.width.get(), 6);
  advance(std::chrono::milliseconds(75));
  render();
  EXPECT_EQ(s.vertical.thumb.width.get(), 6);
  EXPECT_EQ(s.vertical.start_button.opacity.get(), 1);
  EXPECT_EQ(*s.vertical.background.background.get().color(), ui::Color::from_rgb(0x2C2C2C));

  // Wheel over the bar; a delta under 1e-6 is not taken.
  EXPECT_EQ(input().wheel(bx, by, 0, -50), ui::EventResult::Accept);
  EXPECT_EQ(s.content.viewport_y.get(), -50);
  (void)input().wheel(bx, by, 0, 1e-7F);
  EXPECT_EQ(s.content.viewport_y.get(), -50);
  EXPECT_EQ(input().wheel(bx, by, 0, 100), ui::EventResult::Accept);
  EXPECT_EQ(s.content.viewport_y.get(), 0);
  // The wheel over the rows scrolls the column as well.
  const auto [cx, cy] = bar(-100 + 300);
  EXPECT_EQ(input().wheel(cx - 200, cy, 0, -30), ui::EventResult::Accept);
  EXPECT_EQ(s.content.viewport_y.get(), -30);
  s.content.viewport_y.set(0);
  // Drags past either end clamp to [-M, 0].
  input().pointer_pressed(bx, by, ui::PointerButton::Left);
  // Dragging far past either end stops at −m and at 0.
  input().pointer_moved(bx, by + 5000);
  EXPECT_EQ(s.content.viewport_y.get(), -m);
  input().pointer_moved(bx, by - 5000);
  EXPECT_EQ(s.content.viewport_y.get(), 0);
  input().pointer_released(bx, by - 5000, ui::PointerButton::Left);
  render();
  // The arrows step by 10.
  const auto [ex, ey] = bar(512 - 7);
  input().pointer_moved(ex, ey);
  input().pointer_pressed(ex, ey, ui::PointerButton::Left);
  input().pointer_released(ex, ey, ui::PointerButton::Left);
  EXPECT_EQ(s.content.viewport_y.get(), -10);
  // Scrolled to the end, the thumb ends 16 above the bar's end.
  s.content.viewport_y.set(-m);
  advance(std::chrono::milliseconds(300));
  EXPECT_NEAR(s.vertical.thumb.y.get() + s.vertical.thumb.height.get(), 512 - 16, 0.01);
}

TEST_F(SettingsPageTest, AShortPageDoesNotScrollByDrag) {
  SettingsPage& page = open();
  // With the page only 40 high, the thumb sits at its 16-px minimum, and a drag on the bar leaves
  // the view at the top.
  page.scroll.root.height.set(40);
  render();
  advance(std::chrono::milliseconds(300));
  ui::ScrollView& s = page.scroll;
  EXPECT_EQ(s.vertical.thumb.height.get(), 16);
  const auto at = ui::item_window_position(page_, 0);
  input().pointer_moved(at->first + 400, at->second + 20);
  input().pointer_pressed(at->first + 400, at->second + 20, ui::PointerButton::Left);
  input().pointer_moved(at->first + 400, at->second + 30);
  EXPECT_EQ(s.content.viewport_y.get(), 0);
  input().pointer_released(at->first + 400, at->second + 30, ui::PointerButton::Left);
}

TEST_F(SettingsPageTest, AWideRowBringsTheHorizontalBar) {
  SettingsPage& page = open();
  EXPECT_FALSE(page.scroll.horizontal_bar_visible());
  // A device name that makes its box a few pixels wider than the page.
  std::string name = "USB";
  // Grows the device name one letter at a time until the box's minimum width passes 404. That
  // widens the content past 410, the visible width, which brings the horizontal bar.
  while (page.microphone_box.size_limits(ui::Orientation::Horizontal).min <= 404) {
    name += "m";
    window_->settings().input_device.set(name);
  }
  render();
  EXPECT_GT(page.scroll.content.viewport_width.get(), 410);
  EXPECT_LT(page.scroll.content.viewport_width.get(), 420);
  EXPECT_TRUE(page.scroll.horizontal_bar_visible());
}

TEST_F(SettingsPageTest, TearsDownItsStatesThenItsLabels) {
  ui::TeardownTrace trace;
  // Logs every teardown step of the components, so the order of release can be checked below.
  context_->teardown_trace = &trace;
  SettingsPage& page = open();
  focus(&page.microphone_box.focus);
  // Opens the microphone popup, a separate window, so that its release after the page can be
  // checked too.
  page.microphone_box.show_popup();
  render();
  std::weak_ptr<ui::ComboBoxPopup> popup = page.microphone_box.popup();
  ASSERT_FALSE(popup.expired());
  std::weak_ptr<SettingsPage> weak = page_;
  page_.reset();
  trace.clear();
  window_->dialogs().active_dialog.set(Dialog::none);
  render();
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(popup.expired());
  // The page's entries end with its own links; the popup, a window of its own, goes after
  // it, its rows first to last.
  const std::vector<ui::TeardownTrace::Entry>& entries = trace.entries();
  // page_at is the page's own unregister entry and page_end its last entry of any kind; there must
  // be exactly one unregister, and the last entry must be a shared link.
  std::size_t page_at = entries.size();
  std::size_t page_end = 0;
  std::size_t unregistered = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].name != "SettingsPage") continue;
    if (entries[i].step == ui::TeardownTrace::Step::Unregister) {
      page_at = std::min(page_at, i);
      ++unregistered;
    }
    page_end = i;
  }
  ASSERT_LT(page_at, entries.size());
  EXPECT_EQ(unregistered, 1U);
  EXPECT_EQ(entries[page_end].step, ui::TeardownTrace::Step::SharedLink);
  std::vector<std::string> below;
  // Collects only the page's direct children, one level deeper than the page, that unregister
  // between those two points. They follow teardown_order, with only the microphone ring present.
  for (std::size_t i = page_at + 1; i < page_end; ++i) {
    if (entries[i].depth == entries[page_at].depth + 1 &&
        entries[i].step == ui::TeardownTrace::Step::Unregister) {
      below.push_back(entries[i].name);
    }
  }
  const std::vector<std::string> expected = {
      "ComboBoxFocusRing",           "SettingsUpdateLabel",       "SettingsSaveNicknameLabel",
      "SettingsConnectLabel",        "SettingsMotionToggleLabel", "SettingsMicVolumeLabel",
      "SettingsRefreshDevicesLabel", "SettingsApplyAudioLabel",   "SettingsMicTestLabel",
      "SettingsBackupKeyIcon",       "SettingsSaveKeyLabel",      "SettingsRestoreLabel"};
  EXPECT_EQ(below, expected);
  std::vector<std::string> after;
  for (std::size_t i = page_end + 1; i < entries.size(); ++i) {
    if (entries[i].step == ui::TeardownTrace::Step::Unregister) after.push_back(entries[i].name);
  }
  // The popup goes after the page: first the popup itself, then one item for each device row.
  EXPECT_EQ(after,
            (std::vector<std::string>{"ComboBoxPopup", "ComboBoxPopupItem", "ComboBoxPopupItem"}));
  context_->teardown_trace = nullptr;
}

TEST_F(SettingsPageTest, FiveHundredOpeningsLeaveTheHeapFlat) {
  // Whether the page was built and, once closed, released.
  const auto cycle = [this] {
    window_->dialogs().active_dialog.set(Dialog::settings);
    render();
    const std::weak_ptr<SettingsPage> page = window_->workspace()->settings_page.instance();
    const bool built = !page.expired();
    window_->dialogs().active_dialog.set(Dialog::none);
    render();
    // Delivers posted Qt events, so anything released through the event queue is gone before the
    // check.
    QCoreApplication::sendPostedEvents();
    return built && page.expired();
  };
  // Warms the text caches, which fill during the first drawings.
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(cycle()) << i;
  const std::size_t before = platform::testing::heap_in_use();
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(cycle()) << i;
  const std::size_t after = platform::testing::heap_in_use();
  // Five hundred later rounds may grow the heap by less than 1 MiB.
  EXPECT_LT(after, before + 1024 * 1024) << "before " << before << ", after " << after;
}

// Colours in content coordinates: the panel's content starts at `origin` in the window.
class SettingsPageSnapshotTest : public SettingsPageTest,
                                 public ::testing::WithParamInterface<std::pair<int, int>> {
 protected:
  // Builds the window at the size given as the test parameter.
  SettingsPageSnapshotTest() : SettingsPageTest(GetParam().first, GetParam().second) {}

  ui::Color at(const QImage& image, int x, int y) {
    const auto origin = ui::item_window_position(page_, 0);
    // Pixel positions are given in page coordinates and converted here using the page's window
    // position.
    return pixel(image, static_cast<int>(origin->first) + x, static_cast<int>(origin->second) + y);
  }
};

TEST_P(SettingsPageSnapshotTest, ShowsItsControls) {
  window_->settings().reduce_motion.set(false);
  open();
  const auto origin = ui::item_window_position(page_, 0);
  ASSERT_TRUE(origin);
  EXPECT_EQ(*origin,
            GetParam().first == 620 ? std::pair(105.0F, 88.0F) : std::pair(435.0F, 168.0F));
  QImage image = frame();
  EXPECT_TRUE(near(at(image, 10, 17), 0x3B2E5B));
  EXPECT_TRUE(near(at(image, 100, 185), 0x302B3E));
  EXPECT_TRUE(near(at(image, 6, 115), 0x15131E));
  EXPECT_TRUE(near(at(image, 342, 333), 0x211C2D));
  EXPECT_TRUE(near(at(image, 404, 17), 0x322E3D));
  EXPECT_TRUE(near(at(image, 404, 100), 0x322E3D));
  // Switching motion on and marking an update busy changes the colour of the toggle face at (342,
  // 333) and of the update button at (10, 17).
  window_->settings().reduce_motion.set(true);
  window_->settings().update_busy.set(true);
  image = frame();
  EXPECT_TRUE(near(at(image, 342, 333), 0x3B2E5B));
  EXPECT_TRUE(near(at(image, 10, 17), 0x231E2F));

  // The microphone box reached by Tab shows its ring.
  focus(&page_->motion_button.focus);
  // Tab from the motion toggle lands on the microphone box, and its ring shows at the left edge.
  press(ui::key::kTab);
  image = frame();
  EXPECT_TRUE(near(at(image, 0, 445), 0xFFFFFF));

  // Scrolled to the end: the thumb ends 16 above the page's bottom.
  page_->scroll.content.viewport_y.set(-page_->scroll.vertical_range());
  image = frame();
  EXPECT_TRUE(near(at(image, 404, 512 - 19), 0x322E3D));
  EXPECT_TRUE(near(at(image, 404, 512 - 15), 0x211C2D));
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, SettingsPageSnapshotTest,
                         ::testing::Values(std::pair(620, 640), std::pair(1280, 800)));

}  // namespace
}  // namespace qm::client
