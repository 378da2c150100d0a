/*
 * Tells accessibility which of the page's members it sees and what they are called. Most members
 * are listed as they are; the two combo boxes take their names from the captions above them, the
 * volume slider gets a fixed text label, and the update button is given kUpdateId.
 */
#include "client/ui/settings/settings_page.h"

// What the settings page tells accessibility clients.
namespace qm::client {
namespace {

using P = SettingsPage;

// The slider's spoken label; it names the same 0 to 1000 range the slider reports as its minimum
// and maximum values.
constexpr char kVolumeSliderLabel[] = "Громкость микрофона от 0 до 1000 процентов";

}  // namespace

// Any static node not reached from this list answers with role None. The test checks that for
// every node except the about panel's logo and text, which the panel's own entry supplies.
ui::A11yList SettingsPage::accessible_parts() {
  using ui::a11y;
  return ui::accessible(
      a11y<&P::version_caption>(), a11y<&P::name_heading>(), a11y<&P::connection_heading>(),
      a11y<&P::audio_heading>(), a11y<&P::microphone_caption>(),
      ui::labelled_by<&P::microphone_caption>(a11y<&P::microphone_box>()),
      ui::labelled(a11y<&P::volume_slider>(), kVolumeSliderLabel), a11y<&P::output_caption>(),
      ui::labelled_by<&P::output_caption>(a11y<&P::output_box>()), a11y<&P::noise_note>(),
      a11y<&P::test_status>(), a11y<&P::recording_note>(), a11y<&P::backup_heading>(),
      a11y<&P::password_caption>(), a11y<&P::backup_status>(), a11y<&P::about_heading>(),
      a11y<&P::about_line>(), ui::with_id(a11y<&P::update_button>(), kUpdateId),
      a11y<&P::nickname_field>(), a11y<&P::account_id>(), a11y<&P::save_nickname_button>(),
      a11y<&P::server_field>(), a11y<&P::connection_status>(), a11y<&P::connect_button>(),
      a11y<&P::motion_title>(), a11y<&P::motion_subtitle>(), a11y<&P::motion_button>(),
      a11y<&P::volume_caption>(), a11y<&P::volume_value>(), a11y<&P::volume_hint>(),
      a11y<&P::volume_reset_button>(), a11y<&P::refresh_button>(), a11y<&P::apply_button>(),
      a11y<&P::test_button>(), a11y<&P::password_field>(), a11y<&P::save_key_button>(),
      a11y<&P::restore_button>(), a11y<&P::about_panel>());
}

}  // namespace qm::client
