/*
 * Supplies the UI toolkit's credit details and opens web addresses in the desktop's default
 * handler. The credit record combines a version line built at run time, a fixed web address and
 * two logo SVGs, one for a dark ground and one for a light ground.
 */
#include "ui/widgets/qt_credits.h"

#include <QDesktopServices>
#include <QUrl>
#include <QtGlobal>

namespace qm::ui {
namespace {

// A plain wordmark in the toolkit's green, on a dark and on a light ground.
constexpr char kLogoDark[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 212 97">)"
    R"(<rect x="2" y="2" width="93" height="93" rx="18" fill="#41cd52"/>)"
    R"(<text x="48" y="66" font-family="Inter" font-size="48" font-weight="700" fill="#fff" )"
    R"(text-anchor="middle">Qt</text>)"
    R"(<text x="108" y="44" font-family="Inter" font-size="18" fill="#fff">Made with</text>)"
    R"(<text x="108" y="70" font-family="Inter" font-size="22" font-weight="700" )"
    R"(fill="#fff">Qt</text></svg>)";
// Same mark as the dark variant; only the caption's fill changes, so the text stays readable on a
// light ground.
constexpr char kLogoLight[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 212 97">)"
    R"(<rect x="2" y="2" width="93" height="93" rx="18" fill="#41cd52"/>)"
    R"(<text x="48" y="66" font-family="Inter" font-size="48" font-weight="700" fill="#fff" )"
    R"(text-anchor="middle">Qt</text>)"
    R"(<text x="108" y="44" font-family="Inter" font-size="18" fill="#222">Made with</text>)"
    R"(<text x="108" y="70" font-family="Inter" font-size="22" font-weight="700" )"
    R"(fill="#222">Qt</text></svg>)";
constexpr char kAddress[] = "https://www.qt.io";

}  // namespace

ToolkitCredits qt_toolkit_credits() {
  // `qVersion()` reports the library loaded at run time, not the one compiled against. The line is
  // therefore "Qt " followed by that runtime version string.
  return ToolkitCredits{.version_line = std::string("Qt ") + qVersion(),
                        .web_address = kAddress,
                        .logo_dark = kLogoDark,
                        .logo_light = kLogoLight};
}

// The boolean from `openUrl` is dropped, so the caller gets no signal whether any handler opened
// the address.
void open_web_address(const std::string& address) {
  (void)QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
}

}  // namespace qm::ui
