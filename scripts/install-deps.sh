#!/usr/bin/env bash
# Installs every build, test and run dependency on a fresh Debian 12 machine.
# Safe to run again: apt and npm skip what is already in place.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
  qt6-webengine-dev qt6-webengine-dev-tools qt6-webchannel-dev
  qt6-multimedia-dev
  # Video: Qt Multimedia's GStreamer backend (in libqt6multimedia6) and the
  # plugin sets that decode old AVI codecs (Cinepak, MS Video 1, MS RLE, MJPEG,
  # MPEG-4, PCM/ADPCM/MP3 sound); ffmpeg makes the demo and test videos.
  libqt6multimedia6 gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-bad gstreamer1.0-libav ffmpeg
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libjpeg62-turbo-dev zlib1g-dev liblzma-dev
  xvfb xauth openbox x11-utils libxcb1-dev
  # Screen captures as other X clients take them (xwd), and a compositing
  # manager to check our windows under one.
  x11-apps xcompmgr
  libgl1-mesa-dri
  haxe
  poppler-utils
  # The layer check over the sources.
  python3
  # The .deb: cpack's dependency scan (dpkg-shlibdeps), its checks and tests.
  dpkg-dev file lintian
  # The lab server mode: libpq to build against, the server for the tests.
  libpq-dev postgresql
)

# Node.js and npm only fetch pinned sources; any installed copy will do.
command -v npm >/dev/null 2>&1 || APT_PACKAGES+=(nodejs npm)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# npm packages are pinned in package-lock.json; the SQL engine's C sources come
# from one of them, so no install script of theirs may run.
if [ ! -f node_modules/.package-lock.json ] || ! cmp -s package-lock.json node_modules/.velorix-lock; then
  npm ci --ignore-scripts --no-audit --no-fund
  cp package-lock.json node_modules/.velorix-lock
fi
