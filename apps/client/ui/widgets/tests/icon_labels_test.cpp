/*
 * Checks icon_label's label for each known icon name, and that a name matched only up to case or
 * whitespace, an unknown name or an empty string falls back to the channel list's label.
 */
#include "client/ui/widgets/icon_labels.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace qm::client {
namespace {

TEST(IconLabels, EveryNameGivesTheActionItStandsFor) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"settings", "Настройки"},
      {"mic", "Выключить микрофон"},
      {"mic-off", "Включить микрофон"},
      {"headphones", "Отключить звук"},
      {"sound-off", "Включить звук"},
      {"plus", "Создать канал"},
      {"link", "Приглашение"},
      {"send", "Отправить сообщение"},
      {"close", "Закрыть"},
      {"smile", "Эмодзи"},
      // Exact comparison: anything else is the channel list's button.
      {"hash", "Каналы"},
      {"Mic", "Каналы"},
      {"mic ", "Каналы"},
      {"", "Каналы"},
  };
  // The quoted name in the message shows trailing spaces and the empty case.
  for (const auto& [name, label] : cases) {
    EXPECT_EQ(icon_label(name), label) << '"' << name << '"';
  }
}

}  // namespace
}  // namespace qm::client
