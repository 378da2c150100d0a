/*
 * Checks the profile record's text format and file handling. serialise_profile must write an exact
 * layout, and parse_profile must read it back. Parsing accepts partial objects and positional
 * arrays, filling the rest from defaults, and refuses malformed or out-of-range input instead of
 * repairing it. The tests also cover how stored per-user volumes are trimmed and capped, and how
 * load_profile and save_profile round-trip through a temporary folder: a missing file gives the
 * defaults and a damaged one is left untouched.
 */
#include "client/src/profile/profile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "client/build_config.h"
#include "platform/testing/temp_folder.h"

namespace qm::client {
namespace {

using namespace std::string_literals;

// A well-formed account id: qm_ followed by 64 copies of one digit.
std::string id_with(char digit) { return "qm_" + std::string(64, digit); }

TEST(Profile, DefaultFileHasNineLinesInFieldOrder) {
  // The opening and closing braces plus seven fields make nine lines. The default output has no
  // user_volumes line, and onboarding_completed is written as null.
  const std::string expected = std::string("{\n") +
                               "  \"nickname\": \"Nova\",\n"
                               "  \"server_url\": \"" +
                               kDefaultServerUrl +
                               "\",\n"
                               "  \"reduce_motion\": false,\n"
                               "  \"input_device\": null,\n"
                               "  \"output_device\": null,\n"
                               "  \"microphone_volume\": 100,\n"
                               "  \"onboarding_completed\": null\n"
                               "}";
  EXPECT_EQ(serialise_profile(default_profile()), expected);
}

TEST(Profile, WritesVolumesInKeyOrderAndReadsBackTheSameRecord) {
  Profile profile = default_profile();
  // The nickname needs escaping for its quote and line feed, and both strings hold non-ASCII
  // letters.
  profile.nickname = "Ёж \"quoted\"\n";
  profile.input_device = "Микрофон (USB)";
  // b is inserted before a, but the volumes are written in key order.
  profile.user_volumes = {{id_with('b'), 200}, {id_with('a'), 0}};
  profile.onboarding_completed = true;
  const std::string text = serialise_profile(profile);
  EXPECT_NE(text.find("  \"microphone_volume\": 100,\n"
                      "  \"user_volumes\": {\n"
                      "    \"" +
                      id_with('a') +
                      "\": 0,\n"
                      "    \"" +
                      id_with('b') +
                      "\": 200\n"
                      "  },\n"
                      "  \"onboarding_completed\": true\n}"),
            std::string::npos)
      << text;
  // Reading the text back gives an equal record, escapes included.
  EXPECT_EQ(*parse_profile(text), profile);
}

TEST(Profile, ReadsPartialObjectsAndArraysWithDefaults) {
  // An empty object with surrounding whitespace gives exactly the defaults.
  auto empty = parse_profile(" {} \n");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(*empty, default_profile());

  // An array is read by position: nickname, server_url, reduce_motion, input_device,
  // output_device, microphone_volume. Fields past its end keep their defaults.
  auto array = parse_profile(R"(["Ann", "https://x.org", true, null, "Out", 5000])");
  ASSERT_TRUE(array.has_value()) << array.error();
  EXPECT_EQ(array->nickname, "Ann");
  EXPECT_TRUE(array->reduce_motion);
  EXPECT_EQ(array->output_device, "Out");
  EXPECT_EQ(array->microphone_volume, 5000);  // capped only at start-up
  EXPECT_FALSE(array->onboarding_completed.has_value());

  // Unknown keys are skipped, however deeply their values nest.
  auto extra = parse_profile(R"({"theme": {"a": [1, {"b": 2}]}, "nickname": "Bo"})");
  ASSERT_TRUE(extra.has_value()) << extra.error();
  EXPECT_EQ(extra->nickname, "Bo");

  // Inside user_volumes a repeated key takes the last value, whereas a repeated top-level key is
  // refused below.
  auto volumes = parse_profile(R"({"user_volumes": {"k": 1, "k": 2}})");
  ASSERT_TRUE(volumes.has_value());
  EXPECT_EQ(volumes->user_volumes.at("k"), 2);
  // null for user_volumes means no entries.
  EXPECT_TRUE(parse_profile(R"({"user_volumes": null})")->user_volumes.empty());
}

TEST(Profile, RefusesDamagedFilesInsteadOfRepairingThem) {
  // Each of these must fail: empty or blank text, trailing data, a bare string, wrong types,
  // volumes outside 0 to 65535 or not whole, an array one element longer than the fields, data
  // hidden after a NUL, and bytes before the opening brace.
  const std::string cases[] = {
      "",
      "  ",
      "{} x",
      "[]]",
      "\"Nova\"",
      R"({"nickname": "a", "nickname": "b"})",
      R"({"nickname": 5})",
      R"({"reduce_motion": "yes"})",
      R"({"microphone_volume": -1})",
      R"({"microphone_volume": 1.5})",
      R"({"microphone_volume": 65536})",
      R"({"microphone_volume": null})",
      R"({"user_volumes": {"k": 70000}})",
      R"({"user_volumes": []})",
      R"({"onboarding_completed": 1})",
      R"({"input_device": ["a"]})",
      R"(["a", "b", false, null, null, 1, null, null, "extra"])",
      "{}\0{\"nickname\": 5}"s,
      "\xEF\xBB\xBF{}",
  };
  for (const std::string& text : cases) {
    EXPECT_FALSE(parse_profile(text).has_value()) << testing::PrintToString(text);
  }
}

TEST(Profile, SanitisesStoredVolumes) {
  std::map<std::string, std::uint16_t> volumes;
  // 250 ids made of qm_ plus the numbers 0 to 249 as 64 hex digits, each with a volume above the
  // 200 cap.
  for (int i = 0; i < 250; ++i) {
    char id[68];
    std::snprintf(id, sizeof id, "qm_%064x", i);
    volumes[id] = 300;
  }
  // One id is a digit short and one has no prefix: both are dropped, not just capped.
  volumes["qm_" + std::string(63, 'a')] = 50;
  volumes["alice"] = 50;
  sanitize_user_volumes(volumes);
  // Of the 250 valid ids, only the first 200 in key order remain (0 to 199), each capped to 200.
  ASSERT_EQ(volumes.size(), 200u);
  EXPECT_EQ(volumes.begin()->first, "qm_" + std::string(64, '0'));
  // 199 is 0xc7, so the greatest kept id ends in 0c7; substr(64) of the 67-character id gives its
  // last three characters.
  EXPECT_EQ(volumes.rbegin()->first.substr(64), "0c7");  // entry 199 is the greatest kept
  for (const auto& entry : volumes) EXPECT_EQ(entry.second, 200);
}

class ProfileFile : public ::testing::Test {
 protected:
  platform::testing::TempFolder temp_;
  // A reference into temp_, which is declared first and so is alive for as long as the reference.
  const std::filesystem::path& folder_ = temp_.path();
};

TEST_F(ProfileFile, MissingFileGivesDefaultsAndSavesRoundTrip) {
  const auto path = folder_ / "profile.json";
  // A missing file is not an error: it loads as the defaults.
  EXPECT_EQ(*load_profile(path), default_profile());

  Profile profile = default_profile();
  profile.nickname = "Mira";
  ASSERT_TRUE(save_profile(path, profile).has_value());
  EXPECT_EQ(*load_profile(path), profile);
  // A successful save leaves no profile.json.pending beside the file.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "profile.json.pending"));
}

TEST_F(ProfileFile, DamagedFileIsReportedAndLeftAsItIs) {
  const auto path = folder_ / "profile.json";
  platform::testing::write_text(path, R"({"microphone_volume": -5})");
  // -5 is out of range, so loading fails and the text on disk stays unchanged.
  EXPECT_FALSE(load_profile(path).has_value());
  EXPECT_EQ(platform::testing::read_text(path), R"({"microphone_volume": -5})");
}

}  // namespace
}  // namespace qm::client
