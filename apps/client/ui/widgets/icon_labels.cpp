#include "client/ui/widgets/icon_labels.h"

#include <array>
#include <utility>

namespace qm::client {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kLabels{{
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
}};

// The channel list's button has the hash icon, and every name the table lacks.
constexpr std::string_view kFallbackLabel = "Каналы";

}  // namespace

std::string_view icon_label(std::string_view icon_name) {
  for (const auto& [name, label] : kLabels) {
    if (name == icon_name) {
      return label;
    }
  }
  return kFallbackLabel;
}

}  // namespace qm::client
