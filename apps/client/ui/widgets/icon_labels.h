#pragma once

#include <string_view>

namespace qm::client {

// The accessible label of an icon button that has no text of its own, from its icon's name:
// what a click does ("mic" is labelled "Выключить микрофон"). Names are compared exactly;
// any other name gives "Каналы".
[[nodiscard]] std::string_view icon_label(std::string_view icon_name);

}  // namespace qm::client
