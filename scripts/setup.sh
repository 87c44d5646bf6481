#!/usr/bin/env bash
# Installs every Debian package Petrel needs to build, test and run.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git
  lld  # a faster linker for the many test executables
  clang libclang-rt-14-dev  # the fuzz build (libFuzzer), which CI compiles too
  # codec libraries and the command-line tool used for fixtures
  ffmpeg libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  ca-certificates  # the system CA file the engine verifies TLS peers against
  # speed change, text encodings and regular expressions
  libsonic-dev libicu-dev
  # window, drawing, text, images
  libsdl2-dev libx11-dev libcairo2-dev libpango1.0-dev libfontconfig-dev librsvg2-dev
  # OpenGL ES through EGL (Mesa; llvmpipe for the surfaceless platform)
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  # the window's GL through GLX (shared-memory presents with a software GL)
  libglx-dev libglx-mesa0
  # system player
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-libav
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # GLib / D-Bus, property lists, hashing, URL loading, XML, JSON, SQLite, sockets, Bonjour
  libglib2.0-dev libplist-dev libsodium-dev libcurl4-openssl-dev libxml2-dev
  nlohmann-json3-dev libsqlite3-dev libasio-dev libavahi-client-dev
  # embedded HTTP server for the Wi-Fi upload page
  libmicrohttpd-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # fonts the drawing tests rely on, a display server and a message bus for headless runs
  fonts-dejavu-core fonts-wqy-microhei xvfb xauth dbus
  # real pointer input for the whole-program tests (the XTest extension)
  libxtst-dev
  # the slanted faces italic subtitles are drawn in
  fonts-dejavu-extra
  # colour emoji in file names, last in the text's font chain
  fonts-noto-color-emoji
  # peers the tests run: python3 (http.server, plistlib), openssl (a test certificate)
  python3 openssl
  # real peers of the upload server tests: curl, Chromium for the upload page, an
  # Avahi daemon and browser in a private network namespace (ip), nginx for the bench
  curl chromium avahi-daemon avahi-utils iproute2 nginx
  # the desktop's media-controls client the MPRIS tests call (gdbus)
  libglib2.0-bin
  # FTP peers: lftp for the server's client tests, vsftpd for its benchmark
  lftp vsftpd
  # subtitle fixtures and the Mac encoding tables are made with Perl's Encode
  perl
  # locale sources, so tests can build a decimal-comma locale of their own
  locales
  # WebDAV peer, picture orientation tags and their reference rotation
  nginx libnginx-mod-http-dav-ext libexif-dev libgdk-pixbuf-2.0-dev imagemagick libimage-exiftool-perl
  # the stream page's web engine (WPE WebKit) and its shared-memory back end
  libwpewebkit-1.1-dev libwpebackend-fdo-1.0-dev
  # the UPnP AV control point (GUPnP, with its AV helpers)
  libgupnp-1.6-dev libgupnp-av-1.0-dev
  # UPnP media server peer of the UPnP browser tests (run in a private network namespace)
  minidlna
)

missing=()
for p in "${packages[@]}"; do
  # dpkg-query answers "install ok installed" only for a fully installed package
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "setup: installing ${#missing[@]} package(s): ${missing[*]}"
if [[ $(id -u) -ne 0 ]]; then
  SUDO=sudo
else
  SUDO=
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
