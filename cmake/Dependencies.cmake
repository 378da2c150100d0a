# Libraries found once for the whole tree; modules link the imported targets.
find_package(Threads REQUIRED)
find_package(Boost 1.81 CONFIG REQUIRED COMPONENTS headers url)
find_package(OpenSSL REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(sodium REQUIRED IMPORTED_TARGET GLOBAL libsodium)
add_library(sodium::sodium ALIAS PkgConfig::sodium)
pkg_check_modules(opus REQUIRED IMPORTED_TARGET GLOBAL opus)
add_library(opus::opus ALIAS PkgConfig::opus)
pkg_check_modules(pulse REQUIRED IMPORTED_TARGET GLOBAL libpulse)
add_library(pulse::pulse ALIAS PkgConfig::pulse)
# GStreamer's webrtcbin carries the voice media; its WebRTC library is still marked unstable API.
pkg_check_modules(gstreamer REQUIRED IMPORTED_TARGET GLOBAL
  gstreamer-1.0 gstreamer-app-1.0 gstreamer-rtp-1.0 gstreamer-sdp-1.0 gstreamer-webrtc-1.0)
add_library(gstreamer::webrtc ALIAS PkgConfig::gstreamer)
pkg_check_modules(idn2 REQUIRED IMPORTED_TARGET GLOBAL libidn2)
