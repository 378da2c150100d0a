/*
 * Tests the settings page through its flat item tree: node indexes, dynamic nodes, roles,
 * accessible texts, actions, enabled rules, bound texts and geometry. Recorder hooks every window
 * callback the page can raise and keeps each call as a string, and take() returns and empties that
 * list, so a test sees only the calls made since the last take. open() sets active_dialog to 1,
 * renders, keeps the page instance and drops the calls made while opening. The a11y, press and
 * focus helpers work on that kept page, so open() or an equivalent must run before them. Node
 * numbers are fixed positions in the page's item array, so any change to the page's tree shifts
 * them.
 */
#include "settings_page.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "expect_fatal.h"
#include "main_window_fixture.h"
#include "ui/input/input_dispatcher.h"
#include "ui/model/item_walk.h"
#include "ui/model/teardown_trace.h"

namespace qm::client {
namespace {

// The callbacks the page raises, in order, with their arguments.
struct Recorder {
  std::vector<std::string> calls;

  void attach(MainWindow& w) {
    // note builds a handler that records a fixed name. It captures name by value, because the
    // outer lambda's parameter ends when it returns.
    const auto note = [this](std::string name) { return [this, name] { calls.push_back(name); }; };
    w.check_for_updates().set_handler(note("check_for_updates"));
    w.change_nickname().set_handler(
        [this](std::string text) { calls.push_back("change_nickname " + text); });
    w.change_server().set_handler(
        [this](std::string text) { calls.push_back("change_server " + text); });
    w.reduce_motion_changed().set_handler(
        [this](bool on) { calls.push_back(on ? "reduce_motion true" : "reduce_motion false"); });
    w.refresh_devices().set_handler(note("refresh_devices"));
    w.apply_audio_devices().set_handler(
        [this](std::string in, std::string out) { calls.push_back("apply " + in + " / " + out); });
    w.start_microphone_test().set_handler(note("start_microphone_test"));
    w.cancel_microphone_test().set_handler(note("cancel_microphone_test"));
    w.export_account_backup().set_handler(note("export_account_backup"));
    w.restore_account_backup().set_handler(note("restore_account_backup"));
  }
  // std::exchange hands back the recorded calls and leaves the list empty in one step.
  std::vector<std::string> take() { return std::exchange(calls, {}); }
};

class SettingsPageTest : public testing::MainWindowFixture {
 protected:
  // The size defaults to 1280x800 and goes to the fixture, which creates the window at that size.
  explicit SettingsPageTest(int width = 1280, int height = 800) : MainWindowFixture(width, height) {
    recorder_.attach(*window_);
    window_->app_version().set("0.2.7");
    // Both device lists start with the same first entry. With no choice made, that entry is what
    // apply reports for both boxes.
    window_->input_devices().set(make_row_model<std::string>({"По умолчанию", "Mic A"}));
    window_->output_devices().set(make_row_model<std::string>({"По умолчанию", "Speakers"}));
  }

  SettingsPage& open() {
    window_->active_dialog().set(1);
    render();
    page_ = window_->workspace()->settings_page.instance();
    EXPECT_TRUE(page_);
    // Calls raised while the page was being built are dropped here.
    recorder_.take();
    return *page_;
  }

  std::string a11y(std::uint32_t node, ui::A11yTextKind kind = ui::A11yTextKind::Label) {
    return page_->item_a11y_text(node, kind).value_or("<none>");
  }

  // Each key goes in as a press and then a release, followed by a render.
  void press(std::string_view text, ui::KeyboardModifiers modifiers = {}) {
    (void)input().key_pressed(ui::KeyEvent{std::string(text), modifiers});
    (void)input().key_released(ui::KeyEvent{std::string(text), modifiers});
    render();
  }

  // The focus is set on the page's own node for the item's address, and the render brings in
  // anything that depends on the focus.
  void focus(const void* item) {
    input().set_focus(page_, ui::item_node(*page_, item));
    render();
  }

  Recorder recorder_;
  std::shared_ptr<SettingsPage> page_;
};

// The page has 161 nodes, 13 of them dynamic. The table maps each dynamic_index to the node where
// it must sit; for example, dynamic_index 11 is node 76 and 12 is node 99.
TEST_F(SettingsPageTest, TreeHasItsNodesAndDynamicNodes) {
  SettingsPage& page = open();
  const ui::ItemArray nodes = page.item_array();
  ASSERT_EQ(nodes.size(), 161U);
  const std::uint32_t dynamic[] = {40, 51, 62, 71, 94, 107, 111, 115, 126, 127, 131, 76, 99};
  std::size_t dynamic_count = 0;
  for (std::uint32_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].kind != ui::NodeKind::Dynamic) continue;
    // This ASSERT stops the loop before it reads past the table if more than 13 dynamic nodes
    // appear.
    ASSERT_LT(dynamic_count, std::size(dynamic));
    EXPECT_EQ(i, dynamic[nodes[i].dynamic_index]) << nodes[i].dynamic_index;
    ++dynamic_count;
  }
  EXPECT_EQ(dynamic_count, 13U);
  // The content column holds the 34 rows; the bars hang from the two clips.
  EXPECT_EQ(nodes[4].first_child, 5U);
  EXPECT_EQ(nodes[4].child_count, 34U);
  // The two clips' children start at 137 and 149, after the content column's rows.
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
  // item_at rejects a dynamic node and an index equal to the length with fatal errors.
  EXPECT_FATAL((void)page.item_at(40), "get_item_ref called on dynamic tree");
  EXPECT_FATAL((void)page.item_at(161), "index out of bounds: the len is 161 but the index is 161");

  // Every label lives while the page does; the rings only with their box's focus.
  for (std::uint32_t d = 0; d <= 10; ++d) {
    // Dynamic indexes 0 to 10 hold live instances as soon as the page opens. Index 11 lives only
    // while microphone_box has the focus, 12 stays empty here, and 13 is past the end.
    EXPECT_FALSE(page.instance_at(d, 0).expired()) << d;
  }
  EXPECT_TRUE(page.instance_at(11, 0).expired());
  focus(&page.microphone_box.focus);
  EXPECT_FALSE(page.instance_at(11, 0).expired());
  EXPECT_TRUE(page.instance_at(12, 0).expired());
  EXPECT_FATAL((void)page.instance_at(13, 0), "invalid dyn_index 13");
  // Vertically the page demands a minimum of 50 and nothing else.
  EXPECT_EQ(page.size_limits(ui::Orientation::Vertical), (ui::SizeLimits{.min = 50}));
}

TEST_F(SettingsPageTest, RolesAndAccessibleTexts) {
  // These values are set before the page exists, so its first bindings already see them.
  window_->account_id_short().set("qm_0123456789ab…");
  window_->connection_status().set("В сети");
  window_->nickname().set("Nova");
  window_->open_settings_dialog();
  render();
  page_ = window_->workspace()->settings_page.instance();
  ASSERT_TRUE(page_);
  SettingsPage& page = *page_;
  // The password goes straight into the field; further down, its Value text must be absent.
  page.password_field.field.replace_text("correct horse battery");

  using R = ui::ItemRole;
  struct Case {
    std::uint32_t node;
    ui::ItemRole role;
    const char* label;
  };
  // Each listed node pairs its role with its Label text; several labels repeat on both a text node
  // and its control, such as 18 and 19.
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
  EXPECT_EQ(page.item_role(134), R::Image);
  EXPECT_EQ(page.item_role(135), R::Text);
  EXPECT_EQ(page.item_role(38), R::None);

  // The fields: the nickname tells its text; the password tells nothing of it.
  EXPECT_EQ(a11y(47, ui::A11yTextKind::Value), "Nova");
  EXPECT_EQ(a11y(58, ui::A11yTextKind::Value), "http://127.0.0.1:8080");
  // The password field answers Enabled but never a Value.
  EXPECT_EQ(a11y(122, ui::A11yTextKind::Value), "<none>");
  EXPECT_EQ(a11y(122, ui::A11yTextKind::Enabled), "true");
  EXPECT_EQ(a11y(19, ui::A11yTextKind::Value), "По умолчанию");
  EXPECT_EQ(a11y(19, ui::A11yTextKind::Expandable), "true");
  EXPECT_EQ(a11y(21, ui::A11yTextKind::ValueMaximum), "1000");
  EXPECT_EQ(a11y(21, ui::A11yTextKind::ValueMinimum), "0");
  // Only some buttons carry an accessible id; the save-nickname button at 50 has none.
  EXPECT_EQ(page.item_accessible_id(39), "quillmoor-check-updates");
  EXPECT_EQ(page.item_accessible_id(50), std::nullopt);

  // A screen reader meets the accessible nodes in the column's order.
  std::vector<std::uint32_t> walk;
  // The accessible flag in the item array decides the walk, and the first twelve nodes must come
  // in column order.
  for (std::uint32_t node = 0; node < 161; ++node) {
    if (page.item_array()[node].accessible) walk.push_back(node);
  }
  const std::vector<std::uint32_t> first = {6, 7, 11, 17, 18, 19, 21, 23, 24, 26, 28, 29};
  EXPECT_EQ(std::vector<std::uint32_t>(walk.begin(), walk.begin() + 12), first);
}

TEST_F(SettingsPageTest, ActionsReachTheWindowThroughTheControls) {
  SettingsPage& page = open();
  // Each control kind answers its own fixed action set, and a text node answers none.
  EXPECT_EQ(page.item_actions(39), ui::kButtonActions);
  EXPECT_EQ(page.item_actions(47), ui::kTextInputActions);
  EXPECT_EQ(page.item_actions(19), ui::kComboBoxActions);
  EXPECT_EQ(page.item_actions(21), ui::kSliderActions);
  EXPECT_EQ(page.item_actions(6), ui::ActionSet{});

  // A set-value action on a text input writes through to the window property bound to that field.
  page.perform_item_action(58, ui::ActionSetValue{"https://chat.example.invalid"});
  EXPECT_EQ(window_->server_edit().get(), "https://chat.example.invalid");
  page.perform_item_action(122, ui::ActionSetValue{"a long enough secret"});
  EXPECT_EQ(window_->backup_password().get(), "a long enough secret");
  // Selecting 0 to 3 puts the anchor at 0 and the cursor at 3.
  page.perform_item_action(122, ui::ActionSetSelection{0, 3});
  EXPECT_EQ(page.password_field.field.input.anchor_position.get(), 0);
  EXPECT_EQ(page.password_field.field.input.cursor_position.get(), 3);

  // Worked steps: 250, then 251 after an increment, then 249 after two decrements, so each step is
  // 1.
  page.perform_item_action(21, ui::ActionSetValue{"250"});
  EXPECT_EQ(window_->microphone_volume().get(), 250);
  page.perform_item_action(21, ui::ActionIncrement{});
  EXPECT_EQ(window_->microphone_volume().get(), 251);
  page.perform_item_action(21, ui::ActionDecrement{});
  page.perform_item_action(21, ui::ActionDecrement{});
  EXPECT_EQ(window_->microphone_volume().get(), 249);
  render();
  // After a render the label shows the value as a whole percent.
  EXPECT_EQ(page.volume_value.text.get(), "249%");

  page.perform_item_action(19, ui::ActionExpand{});
  render();
  EXPECT_TRUE(page.microphone_box.popup_open());
  EXPECT_EQ(a11y(19, ui::A11yTextKind::Expanded), "true");
  page.microphone_box.close_popup();

  // While update_busy is on, the check button changes its label and reports itself disabled, so
  // the default action at 784 records nothing.
  window_->update_busy().set(true);
  page.perform_item_action(39, ui::ActionDefault{});
  EXPECT_EQ(a11y(39), "Проверка и загрузка…");
  EXPECT_EQ(a11y(39, ui::A11yTextKind::Enabled), "false");
  window_->update_busy().set(false);
  page.perform_item_action(39, ui::ActionDefault{});
  // 70 is the motion toggle, 106 refreshes, 110 applies and 93 is the 100% button. The 100% button
  // resets the microphone volume to 100 and raises no callback of its own.
  page.perform_item_action(70, ui::ActionDefault{});
  page.perform_item_action(106, ui::ActionDefault{});
  page.perform_item_action(110, ui::ActionDefault{});
  page.perform_item_action(93, ui::ActionDefault{});
  EXPECT_EQ(window_->microphone_volume().get(), 100);
  // Apply reports the entry each box shows, which here is the first of each list.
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
  // Rows in order: all filled; all empty; busy; test running; voice connected; voice connecting;
  // test running while connecting. A running test turns only the 100% button off. Voice connected
  // or connecting turns the test button off unless a test is already running. Busy or empty fields
  // turn off save nickname, connect, save key and restore. A one-character password still enables
  // save key and restore.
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
  // The node order matches the order of State::enabled.
  const std::uint32_t faces[] = {50, 61, 70, 93, 106, 110, 114, 125, 130};
  for (const State& s : states) {
    window_->busy().set(s.busy);
    window_->nickname_edit().set(s.nickname);
    window_->server_edit().set(s.server);
    window_->backup_password().set(s.password);
    window_->microphone_test_running().set(s.test_running);
    window_->voice_connected().set(s.voice_connected);
    window_->voice_connecting().set(s.voice_connecting);
    render();
    for (std::size_t i = 0; i < std::size(faces); ++i) {
      EXPECT_EQ(a11y(faces[i], ui::A11yTextKind::Enabled), s.enabled[i] ? "true" : "false")
          << faces[i] << " busy " << s.busy << " test " << s.test_running;
    }
    // The pickers and the slider lock with the test alone.
    EXPECT_EQ(page.microphone_box.enabled.get(), !s.test_running);
    EXPECT_EQ(page.output_box.enabled.get(), !s.test_running);
    EXPECT_EQ(page.volume_slider.enabled.get(), !s.test_running);
    // The save-key button's opacity follows its enabled state, either 1 or 0.48.
    EXPECT_FLOAT_EQ(page.save_key_button.root.opacity.get(), s.enabled[7] ? 1.0F : 0.48F);
  }
  // Disabled buttons ignore accessibility too.
  window_->busy().set(true);
  page.perform_item_action(50, ui::ActionDefault{});
  page.perform_item_action(125, ui::ActionDefault{});
  EXPECT_TRUE(recorder_.take().empty());
}

TEST_F(SettingsPageTest, LabelsFollowTheirStatesWithoutBeingRebuilt) {
  SettingsPage& page = open();
  // A label is read through its dynamic index's first instance; the lock gives a shared owner to
  // compare with later.
  const auto label = [&page](std::uint32_t dynamic) { return page.instance_at(dynamic, 0).lock(); };
  const std::shared_ptr<ui::Component> update = label(0);
  const std::shared_ptr<ui::Component> connect = label(2);
  const std::shared_ptr<ui::Component> motion = label(3);
  const std::shared_ptr<ui::Component> test = label(7);
  // Each label is its own component, and its node 0 carries the label text.
  const auto text = [](const std::shared_ptr<ui::Component>& c) {
    return c->item_a11y_text(0, ui::A11yTextKind::Label).value_or("");
  };
  EXPECT_EQ(text(update), "Проверить обновления");
  EXPECT_EQ(text(connect), "Подключиться");
  EXPECT_EQ(text(motion), "Вкл.");
  EXPECT_EQ(text(test), "Проверить микрофон · 5 секунд");
  window_->update_busy().set(true);
  window_->online().set(true);
  window_->reduce_motion().set(false);
  window_->microphone_test_running().set(true);
  render();
  // The same instances must come back after the state change, so labels change their text in place
  // instead of being rebuilt.
  EXPECT_EQ(label(0), update);
  EXPECT_EQ(label(2), connect);
  EXPECT_EQ(label(3), motion);
  EXPECT_EQ(label(7), test);
  EXPECT_EQ(text(update), "Проверка и загрузка…");
  EXPECT_EQ(text(connect), "Переподключить");
  EXPECT_EQ(text(motion), "Выкл.");
  EXPECT_EQ(text(test), "Остановить тест");
  // Once online, the connection status uses this colour.
  EXPECT_EQ(*page.connection_status.color.get().color(), ui::Color::from_rgb(0x74E1BB));
  // The key icon keeps 20 x 20 at y 7 in its 34-px cell.
  const auto key = page.save_key_button.icon.instance();
  ASSERT_TRUE(key);
  EXPECT_EQ(key->item_rect(1), (ui::ItemRect{0, 7, 20, 20}));
  EXPECT_EQ(key->item_rect(0).width, 20);
}

TEST_F(SettingsPageTest, TextsFollowTheWindow) {
  SettingsPage& page = open();
  struct Volume {
    float value;
    const char* shown;
  };
  // Volumes round to the nearest whole percent: 37.6 shows 38% and 99.5 shows 100%. No render
  // comes between setting and reading, so these texts follow the window at once.
  for (const Volume v :
       {Volume{37.6F, "38%"}, Volume{99.5F, "100%"}, Volume{0, "0%"}, Volume{1000, "1000%"}}) {
    window_->microphone_volume().set(v.value);
    EXPECT_EQ(page.volume_value.text.get(), v.shown);
  }
  window_->app_version().set("");
  // An empty version leaves two spaces between the words around it.
  EXPECT_EQ(page.about_line.text.get(), "Quillmoor  beta");
  window_->microphone_test_status().set("Идёт запись…");
  EXPECT_EQ(page.test_status.text.get(), "Идёт запись…");
  // While connecting, the test status line shows a fixed notice, and the previous status comes
  // back afterwards.
  window_->voice_connecting().set(true);
  EXPECT_EQ(page.test_status.text.get(),
            "Для проверки микрофона сначала выйдите из голосовой комнаты.");
  window_->voice_connecting().set(false);
  EXPECT_EQ(page.test_status.text.get(), "Идёт запись…");
  // Whatever stands in the status line is shown in the alert colour, a success too.
  window_->dialog_status().set(
      "Настройки сохранены. Переподключение нужно только при смене устройства.");
  EXPECT_EQ(*page.backup_status.color.get().color(), ui::Color::from_rgb(0xFF8A99));
  window_->dialog_status().set("");
  // An empty status line switches back to the other colour.
  EXPECT_EQ(*page.backup_status.color.get().color(), ui::Color::from_rgb(0xAAA3BD));
}

TEST_F(SettingsPageTest, ColumnGeometry) {
  SettingsPage& page = open();
  // The page sits at 25,73 and is 410x512, while its content column is 402 wide inside a 410-wide
  // viewport.
  EXPECT_EQ(page.item_rect(0), (ui::ItemRect{25, 73, 410, 512}));
  EXPECT_EQ(page.column_width.get(), 402);
  EXPECT_EQ(page.scroll.content.viewport_width.get(), 410);
  EXPECT_GT(page.scroll.content.viewport_height.get(), 1180);
  // Rows 1 to 17 are fixed: each starts 7 below the one above.
  const float heights[] = {34, 22, 16, 44, 34, 1, 16, 44, 34, 1, 45, 1, 20, 18, 34, 22, 32};
  // Worked example: rows 1 to 3 start at 0, 0 + 34 + 7 = 41 and 41 + 22 + 7 = 70.
  float y = 0;
  for (std::uint32_t row = 0; row < std::size(heights); ++row) {
    const ui::ItemRect rect = page.item_rect(5 + row);
    EXPECT_EQ(rect.y, y) << row + 1;
    EXPECT_EQ(rect.height, heights[row]) << row + 1;
    EXPECT_EQ(rect.width, 402) << row + 1;
    y += heights[row] + 7;
  }
  // Node 38 is 110 tall, and the about panel must not demand more than that.
  EXPECT_EQ(page.item_rect(38).height, 110);
  EXPECT_LE(page.about_panel.size_limits(ui::Orientation::Vertical).min, 110);
  // The toggle is 65 wide at the row's end; a row's buttons are never under 64.
  EXPECT_EQ(page.item_rect(67), (ui::ItemRect{337, 0, 65, 34}));
  for (std::uint32_t wrapper : {49U, 60U, 92U, 104U, 105U, 123U, 124U}) {
    EXPECT_GE(page.item_rect(wrapper).width, 64) << wrapper;
  }
  // The two buttons at 104 and 105 share the full 402 of the row with an 8-pixel gap between them.
  EXPECT_EQ(page.item_rect(104).width + 8 + page.item_rect(105).width, 402);
  // The placeholder and the input sit 13 inside the field.
  EXPECT_EQ(page.item_rect(45), (ui::ItemRect{13, 0, 376, 44}));
  EXPECT_EQ(page.item_rect(44).x, 13);
}

}  // namespace
}  // namespace qm::client
