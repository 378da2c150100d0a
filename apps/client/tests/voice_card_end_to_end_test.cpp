/*
 * Drives a whole client through a voice call using only its sidebar card: it creates a channel,
 * presses the join panel, waits for the denoiser to report speech from the tone, mutes and
 * unmutes, and leaves. The panel, the bar and the status line are looked up again through lambdas
 * on every check. The card creates and removes them as the call state changes, so a held pointer
 * would go stale.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "client/ui/testing/voice_card_nodes.h"
#include "client/ui/workspace/workspace_screen.h"
#include "end_to_end_fixture.h"
#include "network/voice_end_to_end_fixture.h"

namespace qm::client {
namespace {

using namespace std::chrono_literals;
using platform::audio::ConfigRange;
using platform::audio::SampleFormat;

// The status line the card must show while the denoiser reports speech. The tests compare the
// whole string.
constexpr std::string_view kSpeech = "● Речь определяется · RNNoise";

// A whole client with its sound card, joining voice through the sidebar's card against the
// reference server and Janus. Real media flows, so the waits are on real time.
class VoiceCardEndToEndTest : public network::testing::VoiceEndToEndTest {
 protected:
  runtime::UiDispatcher dispatcher_;
  // The microphone source whose tone must count as speech. It takes 440.0 and one ConfigRange of
  // 48000, 48000, 1 and f32.
  network::testing::SoundCard card_{440.0, ConfigRange{48000, 48000, 1, SampleFormat::f32}};
};

TEST_F(VoiceCardEndToEndTest, TheCardJoinsMutesHearsSpeechAndLeavesThroughTheCore) {
  testing::EndToEndClient client(runtime_, dispatcher_, server_.origin(), "Алиса", nullptr,
                                 network::testing::voice_through(runtime_.handle(), card_));
  ASSERT_FALSE(testing::create_channel(client, "Голос").empty());
  SidebarContent& column = client.workspace().channel_column;
  const auto panel = [&] { return testing::join_panel(column); };
  const auto bar = [&] { return testing::voice_bar(column); };
  const auto status = [&] {
    const std::shared_ptr<VoiceMicStatusText> line = testing::microphone_status(column);
    return line ? line->text.text.get() : std::string();
  };
  // The panel must be both present and enabled before it is clicked.
  ASSERT_TRUE(testing::run_until({&client}, [&] { return panel() && panel()->enabled.get(); }));

  const auto pressed = std::chrono::steady_clock::now();
  client.click(*panel(), testing::join_panel_face());
  ASSERT_TRUE(testing::run_until({&client}, [&] { return bar() != nullptr; }));
  // The bar must appear within 5 seconds of the click. The time is measured on the steady clock.
  EXPECT_LE(std::chrono::steady_clock::now() - pressed, 5s);
  EXPECT_EQ(column.voice_title.text.get(), "Вы в разговоре");
  EXPECT_EQ(panel(), nullptr);
  EXPECT_EQ(bar()->first_icon_name.get(), "mic");

  // The microphone's voice-like tone reaches the line through the denoiser's activity.
  EXPECT_TRUE(testing::run_until({&client}, [&] { return status() == kSpeech; })) << status();

  client.click(*bar(), testing::bar_microphone());
  // This is checked straight after the click, before any loop turn. The icon keeps the old state
  // until the core reports the mute.
  EXPECT_EQ(bar()->first_icon_name.get(), "mic") << "the icon waits for the core";
  ASSERT_TRUE(
      testing::run_until({&client}, [&] { return bar()->first_icon_name.get() == "mic-off"; }));
  EXPECT_EQ(bar()->item_a11y_text(testing::bar_microphone(), ui::A11yTextKind::Label),
            "Включить микрофон");
  EXPECT_EQ(status(), "Микрофон выключен");

  // Unmuted, the tone counts as speech again.
  client.click(*bar(), testing::bar_microphone());
  EXPECT_TRUE(testing::run_until({&client}, [&] {
    return bar()->first_icon_name.get() == "mic" && status() == kSpeech;
  })) << status();

  client.click(*bar(), testing::bar_leave());
  // Right after the leave click the bar must still exist. It goes only after the core reports the
  // leave, and then the join panel takes its place.
  ASSERT_NE(bar(), nullptr) << "the bar stays until the core reports the leave";
  ASSERT_TRUE(testing::run_until({&client}, [&] { return panel() != nullptr; }));
  EXPECT_EQ(bar(), nullptr);
  EXPECT_EQ(testing::microphone_status(column), nullptr);
  EXPECT_EQ(panel()->text.get(), "Присоединиться");
  EXPECT_TRUE(panel()->enabled.get());
}

}  // namespace
}  // namespace qm::client
