#!/usr/bin/env bash
# Installs the Debian 12 packages the build needs (apt-get, only the missing ones); clang and its
# sanitizer runtime let the test of the fuzz build run (it is skipped without them).
set -euo pipefail
pkgs="cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev qt6-svg-dev libtiff-dev python3 clang-format clang libclang-rt-14-dev"
missing=""
for p in $pkgs; do dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"; done
if [ -n "$missing" ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
fi
