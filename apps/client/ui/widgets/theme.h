#pragma once

#include "ui/style/brush.h"

// The client's look declared once: the palette, the type scale and the lengths the screens
// share. A colour is named for what it does, so two uses that merely share a value have two
// names and can part without a search through the screens.
namespace qm::client::theme {

// The workspace's palette: what most screens are painted with.
inline constexpr ui::Color kWindowFill = ui::Color::from_rgb(0x111019);
inline constexpr ui::Color kPanelFill = ui::Color::from_rgb(0x191722);
// Lines and borders.
inline constexpr ui::Color kRule = ui::Color::from_rgb(0x302B3E);
inline constexpr ui::Color kPrimaryText = ui::Color::from_rgb(0xF5F2FF);
inline constexpr ui::Color kSecondaryText = ui::Color::from_rgb(0xAAA3BD);
// The accent, which is also the focus ring.
inline constexpr ui::Color kAccent = ui::Color::from_rgb(0xAC92FF);
inline constexpr ui::Color kHoverFill = ui::Color::from_rgb(0x2F293E);
inline constexpr ui::Color kPressedFill = ui::Color::from_rgb(0x332C45);
// Online, and in the voice room.
inline constexpr ui::Color kOnline = ui::Color::from_rgb(0x74E1BB);
// Offline, errors, and every status line (successes included).
inline constexpr ui::Color kAlert = ui::Color::from_rgb(0xFF8A99);

// Buttons. A switched-on or outlined face is violet, a disabled one dimmed.
inline constexpr ui::Color kActiveFill = ui::Color::from_rgb(0x3B2E5B);
inline constexpr ui::Color kActiveBorder = ui::Color::from_rgb(0x7050A9);
inline constexpr ui::Color kDimmedFill = ui::Color::from_rgb(0x252131);
inline constexpr ui::Color kPrimaryFill = ui::Color::from_rgb(0x7855F6);
inline constexpr ui::Color kPrimaryHoverFill = ui::Color::from_rgb(0x8B69FF);
inline constexpr ui::Color kPrimaryPressedFill = ui::Color::from_rgb(0x6341D7);
inline constexpr ui::Color kPrimaryBorder = ui::Color::from_argb(0x669D7EFF);
inline constexpr ui::Color kDangerFill = ui::Color::from_rgb(0x392631);
inline constexpr ui::Color kDangerHoverFill = ui::Color::from_rgb(0x56303F);
inline constexpr ui::Color kDangerText = ui::Color::from_rgb(0xFFB2BC);

// Single-line text fields; a focused field takes the accent as its border.
inline constexpr ui::Color kFieldFill = ui::Color::from_rgb(0x15131E);
inline constexpr ui::Color kFieldBorder = ui::Color::from_rgb(0x3B344B);
inline constexpr ui::Color kSelectionFill = ui::Color::from_rgb(0x6F4AB4);
inline constexpr ui::Color kSelectionText = ui::Color::from_rgb(0xFFFFFF);

// The workspace around the columns: the channel header, the notice banner, the composer's
// hints, the modal frame and the narrow window's sidebar drawer.
namespace workspace {
inline constexpr ui::Color kConversationFill = ui::Color::from_rgb(0x1D1B29);
inline constexpr ui::Color kHeaderFill = ui::Color::from_rgb(0x1B1925);
inline constexpr ui::Color kHeaderBadgeFill = ui::Color::from_rgb(0x302742);
inline constexpr ui::Color kBannerFill = ui::Color::from_rgb(0x302638);
inline constexpr ui::Color kBannerText = ui::Color::from_rgb(0xE1C9E6);
inline constexpr ui::Color kModalBackdrop = ui::Color::from_argb(0xBB07050D);
inline constexpr ui::Color kModalFill = ui::Color::from_rgb(0x211C2D);
inline constexpr ui::Color kModalBorder = ui::Color::from_rgb(0x534163);
inline constexpr ui::Color kModalIconFill = ui::Color::from_rgb(0x3B2C51);
inline constexpr ui::Color kComposerHint = ui::Color::from_rgb(0x8B819B);
inline constexpr ui::Color kDrawerBackdrop = ui::Color::from_argb(0xAA08060D);
}  // namespace workspace

namespace sidebar {
inline constexpr ui::Color kWelcomeFill = ui::Color::from_rgb(0x2A233C);
inline constexpr ui::Color kWelcomeTitle = ui::Color::from_rgb(0xDFD1FF);
inline constexpr ui::Color kWelcomeText = ui::Color::from_rgb(0xA89BBB);
inline constexpr ui::Color kCountFill = ui::Color::from_rgb(0x312344);
inline constexpr ui::Color kCountText = ui::Color::from_rgb(0xC6A5FF);
inline constexpr ui::Color kVoiceCardFill = ui::Color::from_rgb(0x24202F);
inline constexpr ui::Color kVoiceCardBorder = ui::Color::from_rgb(0x3A3149);
// The voice card's green tints while the user is in the room.
inline constexpr ui::Color kVoiceCardLiveFill = ui::Color::from_rgb(0x263833);
inline constexpr ui::Color kVoiceCardLiveBorder = ui::Color::from_rgb(0x416655);
}  // namespace sidebar

namespace members {
inline constexpr ui::Color kCountFill = ui::Color::from_rgb(0x31283F);
inline constexpr ui::Color kCountText = ui::Color::from_rgb(0xC8B0E9);
inline constexpr ui::Color kFooterText = ui::Color::from_rgb(0x968BA7);
inline constexpr ui::Color kInviteCardFill = ui::Color::from_rgb(0x2C243B);
inline constexpr ui::Color kInviteCardBorder = ui::Color::from_rgb(0x42334F);
}  // namespace members

namespace conversation {
inline constexpr ui::Color kComposerFill = ui::Color::from_rgb(0x292435);
inline constexpr ui::Color kComposerBorder = ui::Color::from_rgb(0x42364F);
inline constexpr ui::Color kComposerFocusBorder = ui::Color::from_rgb(0x8D6BCD);
inline constexpr ui::Color kComposerPlaceholder = ui::Color::from_rgb(0xA095B3);
inline constexpr ui::Color kMessageHoverFill = ui::Color::from_rgb(0x272232);
// The hover colour with no cover, so the fade changes only how much of it shows.
inline constexpr ui::Color kMessageRestFill = ui::Color::from_argb(0x00272232);
inline constexpr ui::Color kOwnAuthor = ui::Color::from_rgb(0xC8ADFF);
inline constexpr ui::Color kMessageTime = ui::Color::from_rgb(0x91889F);
inline constexpr ui::Color kMessageText = ui::Color::from_rgb(0xDDD6E8);
inline constexpr ui::Color kPillFill = ui::Color::from_rgb(0x39304F);
inline constexpr ui::Color kPillText = ui::Color::from_rgb(0xB8A2DB);
inline constexpr ui::Color kIntroText = ui::Color::from_rgb(0xD7C5E8);
inline constexpr ui::Color kIntroLabel = ui::Color::from_rgb(0x8D829E);
inline constexpr ui::Color kHeroFill = ui::Color::from_rgb(0x493264);
inline constexpr ui::Color kHeroBorder = ui::Color::from_argb(0x29B69BD3);
inline constexpr ui::Color kHeroKicker = ui::Color::from_rgb(0xD1BCE9);
inline constexpr ui::Color kHeroTitle = ui::Color::from_rgb(0xFFFFFF);
inline constexpr ui::Color kEmptyIconFill = ui::Color::from_rgb(0x2C253B);
inline constexpr ui::Color kEmptyIconBorder = ui::Color::from_rgb(0x48355D);
}  // namespace conversation

namespace voice {
inline constexpr ui::Color kMicStatusText = ui::Color::from_rgb(0xA8C3B8);
}  // namespace voice

// The generated face of a member without a picture.
namespace avatar {
inline constexpr ui::Color kFill = ui::Color::from_rgb(0x4B5574);
inline constexpr ui::Color kHighlightFill = ui::Color::from_rgb(0x7956BD);
inline constexpr ui::Color kBorder = ui::Color::from_argb(0x18FFFFFF);
inline constexpr ui::Color kEyes = ui::Color::from_rgb(0xF7F0FF);
inline constexpr ui::Color kMouth = ui::Color::from_rgb(0xEDE2FF);
}  // namespace avatar

// The onboarding screen, its name step and its identity creation sequence: a darker,
// warmer violet than the workspace's.
namespace onboarding {
inline constexpr ui::Color kBackdrop = ui::Color::from_rgb(0x100D1B);
inline constexpr ui::Color kGlow = ui::Color::from_argb(0x5545206A);
// The backdrop with no alpha, where the glow fades out.
inline constexpr ui::Color kGlowEdge = ui::Color::from_argb(0x00100D1B);
inline constexpr ui::Color kMark = ui::Color::from_rgb(0xB991FF);
inline constexpr ui::Color kDimMark = ui::Color::from_rgb(0x66428B);
inline constexpr ui::Color kBrand = ui::Color::from_rgb(0xBCB0D3);
inline constexpr ui::Color kTagline = ui::Color::from_rgb(0x7D718E);
inline constexpr ui::Color kSlogan = ui::Color::from_rgb(0x736382);
inline constexpr ui::Color kPanelFill = ui::Color::from_rgb(0x211A2D);
inline constexpr ui::Color kPanelBorder = ui::Color::from_argb(0x66695080);
inline constexpr ui::Color kLogoFill = ui::Color::from_rgb(0x8057EF);
inline constexpr ui::Color kKicker = ui::Color::from_rgb(0xC5AAFF);
inline constexpr ui::Color kStepPath = ui::Color::from_rgb(0x8E809E);
inline constexpr ui::Color kSubtitle = ui::Color::from_rgb(0xB0A2C1);
// The key note under the panel and the name step's hint while it shows no error.
inline constexpr ui::Color kNote = ui::Color::from_rgb(0x8C7D9F);
inline constexpr ui::Color kNameCaption = ui::Color::from_rgb(0xC4B4D8);
inline constexpr ui::Color kSequenceStage = ui::Color::from_rgb(0xC7B4DF);
inline constexpr ui::Color kSequenceCardFill = ui::Color::from_rgb(0x110C1B);
inline constexpr ui::Color kSequenceCardBorder = ui::Color::from_rgb(0x694199);
inline constexpr ui::Color kSequenceHeader = ui::Color::from_rgb(0x9375B9);
inline constexpr ui::Color kSequenceDigits = ui::Color::from_rgb(0xC79AFF);
inline constexpr ui::Color kProgressTrack = ui::Color::from_rgb(0x2D1C42);
inline constexpr ui::Color kProgressFill = ui::Color::from_rgb(0xB188FF);
}  // namespace onboarding

// The type scale, in pixels, smallest first.
namespace text_size {
inline constexpr float kBadge = 7;
inline constexpr float kTiny = 8;
inline constexpr float kLabel = 9;
inline constexpr float kCaption = 10;
inline constexpr float kSmall = 11;
inline constexpr float kDetail = 12;
// The window's default, and what a field is typed in.
inline constexpr float kBody = 13;
inline constexpr float kMessage = 14;
inline constexpr float kHeading = 15;
inline constexpr float kLargeHeading = 16;
inline constexpr float kSmallTitle = 18;
inline constexpr float kTitle = 19;
inline constexpr float kLargeTitle = 21;
inline constexpr float kDisplay = 23;
inline constexpr float kLargeDisplay = 26;
inline constexpr float kReadout = 30;
}  // namespace text_size

// The outline of panels, cards and fields.
inline constexpr float kBorderWidth = 1;
inline constexpr float kFieldRadius = 12;

}  // namespace qm::client::theme
