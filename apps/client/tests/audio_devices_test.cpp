#include "audio_devices.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

using Entries = std::vector<std::string>;

TEST(DeviceEntries, DefaultFirstThenSortedUniqueNamesThenAnUnpluggedSavedDevice) {
  EXPECT_EQ(build_device_entries({}, std::nullopt), Entries{"По умолчанию"});
  EXPECT_EQ(build_device_entries({}, "USB Mic"), (Entries{"По умолчанию", "USB Mic"}));
  EXPECT_EQ(build_device_entries({"микрофон", "b", "B", "a", "b"}, std::nullopt),
            (Entries{"По умолчанию", "B", "a", "b", "микрофон"}));
  EXPECT_EQ(build_device_entries({"b", "a"}, "Zed"), (Entries{"По умолчанию", "a", "b", "Zed"}));
  EXPECT_EQ(build_device_entries({"b", "a"}, "b"), (Entries{"По умолчанию", "a", "b"}));
}

}  // namespace
}  // namespace qm::client
