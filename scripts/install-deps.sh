#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and runs with.
# Idempotent and non-interactive; a fresh Debian 12 machine needs nothing else.
set -euo pipefail

packages=(
  # toolchain
  build-essential g++ cmake ninja-build ccache pkg-config git
  clang-19 libclang-rt-19-dev llvm-19 clang-format lld
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # engine libraries
  nlohmann-json3-dev librust-blake3-dev libre2-dev
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
  libebur128-dev libfftw3-dev librubberband-dev
  librtaudio-dev librtmidi-dev libasound2-dev libjack-jackd2-dev
  libcurl4-openssl-dev libboost1.81-dev libspdlog-dev libfmt-dev libssl-dev
  libreaderwriterqueue-dev libconcurrentqueue-dev
  # test oracles and fixture makers
  b3sum sox libsox-fmt-all ffmpeg jackd2 openssl curl
  # the sounds service's integration peer (static files and ranges behind rewrites)
  lighttpd
  # the audible tests' sound server, started with only a null sink, and its recorder (parec)
  pulseaudio pulseaudio-utils
  # HTTP load for the MCP server's benchmarks; the peers the import and export benchmarks time
  wrk aubio-tools ecasound
  # the catalogue import benchmark's peak-memory reading of its curl peer
  time
  # the library file benchmarks' peers: a JSON filter and an embedded database shell
  jq sqlite3
  # user interface
  qt6-base-dev qt6-declarative-dev qt6-declarative-dev-tools qt6-multimedia-dev qt6-charts-dev
  qtkeychain-qt6-dev qt6-tools-dev qt6-svg-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-shapes qml6-module-qtquick-dialogs
  qml6-module-qtquick-window qml6-module-qtqml-workerscript qml6-module-qttest
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qt-labs-folderlistmodel
  xvfb xauth
  # the chat row's window test reads the copied text back from the X clipboard
  xclip
  # artwork formats beyond Qt's built-in ones (WebP, TIFF), and the artwork benchmark's JPEG peer
  qt6-image-formats-plugins libjpeg-turbo-progs
  # the symbols the interface writes beyond the default fonts (the download and set-up marks)
  fonts-noto-color-emoji
  # the studio's fit test: the desktop's accessibility bus and its Python reader, screenshots
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0 imagemagick
  # the player bar's window test clicks as a person would; the smoke run reads the window's icon
  xdotool x11-utils
  # the desktop entry's check
  desktop-file-utils
  # the keychain test's secret service
  gnome-keyring libsecret-tools dbus
  # the back-end bridge's peer: Debian's interpreter over a stand-in package
  python3
)

# The MCP server's test peer runs on Node with npm. A Node that brings its own
# npm conflicts with Debian's, so Debian's are added only where npm is missing.
if ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "[deps] all ${#packages[@]} packages present"
  exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
echo "[deps] installing ${#missing[@]} packages: ${missing[*]}"
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
