#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: headless ones
# on the offscreen platform, engine/GL/video ones on a private Xvfb display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j"$(nproc)"
exec scripts/with-xvfb.sh ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)" "$@"
