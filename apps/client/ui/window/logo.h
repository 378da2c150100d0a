#pragma once

#include <QIcon>
#include <string_view>

namespace qm::client {

// The program's logo, for the window and the tray: three stacked layers on a violet tile.
inline constexpr std::string_view kLogoSvg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">
<defs><linearGradient id="tile" x1="0" y1="0" x2="64" y2="64" gradientUnits="userSpaceOnUse">
<stop offset="0" stop-color="#B393FF"/><stop offset="1" stop-color="#7855F6"/></linearGradient></defs>
<rect width="64" height="64" rx="21" fill="url(#tile)"/>
<polygon points="15,22 32,14 49,22 32,31" fill="#FFFFFF"/>
<polygon points="15,31 32,39 49,31 49,38 32,46 15,38" fill="#E5DAFF"/>
<polyline points="15,43 32,51 49,43" fill="none" stroke="#CBB7FF" stroke-width="4" stroke-linecap="round" stroke-linejoin="round"/>
</svg>)svg";

// The logo at the sizes a window and a tray ask for. Rasterising it costs milliseconds: it is
// made after the first frame.
[[nodiscard]] QIcon logo_icon();

}  // namespace qm::client
