#!/usr/bin/env bash
# Installs what the build needs on Debian 12, builds a Release build and starts the measurement
# application Vorn-USB. Without camera hardware the simulator attaches one USB camera (K20946)
# unless VORN_CAMSIM names another camera list.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install_deps.sh

build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target Vorn-USB
exec "$build/bin/Vorn-USB" "$@"
