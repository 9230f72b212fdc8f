#!/usr/bin/env bash
# Installs what the build needs on Debian 12, builds a Release build and starts the measurement
# application Vorn-USB. Without camera hardware the simulator attaches one USB camera (K20946)
# unless VORN_CAMSIM names another camera list.
set -euo pipefail
cd "$(dirname "$0")/.."

pkgs="cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev libtiff-dev"
missing=""
for p in $pkgs; do dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"; done
if [ -n "$missing" ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
fi

build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target Vorn-USB
exec "$build/bin/Vorn-USB" "$@"
