# Imported targets for the Debian libraries the project builds on.
# scripts/setup.sh installs all of them.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
  libavformat libavcodec libavutil libswscale libswresample)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo pangocairo librsvg-2.0)
# The interface loads its own fonts through fontconfig.
pkg_check_modules(UI_FONTS REQUIRED IMPORTED_TARGET fontconfig pangoft2)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl glesv2)
pkg_check_modules(GSTREAMER REQUIRED IMPORTED_TARGET gstreamer-1.0 gstreamer-app-1.0 gstreamer-video-1.0)
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0 gio-2.0)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(XML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(SQLITE REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(AVAHI REQUIRED IMPORTED_TARGET avahi-client)
pkg_check_modules(MHD REQUIRED IMPORTED_TARGET libmicrohttpd)
# The UPnP AV control point: discovery, descriptions, actions and events
# (GUPnP) and DIDL-Lite (GUPnP-AV).
pkg_check_modules(GUPNP REQUIRED IMPORTED_TARGET gupnp-1.6 gupnp-av-1.0)
find_package(nlohmann_json REQUIRED)

# libsonic ships no pkg-config file.
find_path(SONIC_INCLUDE_DIR sonic.h REQUIRED)
find_library(SONIC_LIBRARY sonic REQUIRED)
add_library(Sonic::sonic UNKNOWN IMPORTED)
set_target_properties(Sonic::sonic PROPERTIES
  IMPORTED_LOCATION "${SONIC_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${SONIC_INCLUDE_DIR}")

# Standalone Asio is header-only.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(Asio::asio INTERFACE IMPORTED)
set_target_properties(Asio::asio PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${ASIO_INCLUDE_DIR}"
  INTERFACE_COMPILE_DEFINITIONS "ASIO_STANDALONE")

# Item pictures: decoding (JPEG, PNG) and their EXIF orientation.
pkg_check_modules(IMAGE_IO REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0 libexif)

# The web view's engine and its shared-memory back end (WPE WebKit).
pkg_check_modules(WPE REQUIRED IMPORTED_TARGET wpe-webkit-1.1 wpebackend-fdo-1.0 wayland-server)
