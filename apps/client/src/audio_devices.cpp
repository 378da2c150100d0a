/*
 * Builds one drop-down's entries. It sorts the names and drops repeats, appends the saved name
 * when it is absent, and puts "По умолчанию" first.
 */
#include "audio_devices.h"

#include <algorithm>

namespace qm::client {

std::vector<std::string> build_device_entries(std::vector<std::string> names,
                                              const std::optional<std::string>& saved) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  if (saved && !std::binary_search(names.begin(), names.end(), *saved)) names.push_back(*saved);
  names.insert(names.begin(), "По умолчанию");
  return names;
}

}  // namespace qm::client
