#!/usr/bin/env bash
# Installs what is missing, builds the host and the demo course, makes a demo
# installation and starts the host on it. The host takes its installation from
# its working directory, so it is started from inside the installation folder.
#
# Usage: scripts/run-demo.sh            (BUILD_DIR and DEMO_DIR may be set)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir" -j"$(nproc)" --target velorix velorix-db velorix_demo_shell velorix_demo_media
build=$(cd "$build_dir" && pwd)

demo_dir=${DEMO_DIR:-$build/demo-install}
scripts/make-demo-install.sh "$build" "$demo_dir"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run-demo: no display to show the host on (DISPLAY is not set)." >&2
  echo "run-demo: the demo installation is ready in $demo_dir; start $build/src/app/velorix from there," >&2
  echo "run-demo: or run it on a virtual display: scripts/with-xvfb.sh scripts/run-demo.sh" >&2
  exit 1
fi

# Chromium refuses to start its sandbox for the root user; the sandbox stays on
# for everybody else.
if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi

cd "$demo_dir"
echo "run-demo: starting the host in $demo_dir"
exec "$build/src/app/velorix"
