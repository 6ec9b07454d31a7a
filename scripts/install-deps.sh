#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the application needs.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

packages=(
  # build tools and test framework
  build-essential cmake pkg-config git libgtest-dev libgmock-dev
  # the fuzz targets: clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-14-dev
  # libraries the application links
  zlib1g-dev libmbedtls-dev libssl-dev libcurl4-openssl-dev libzxing-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libgcr-3-dev
  # fonts so the Traditional Chinese texts render
  fonts-wqy-microhei
  # test tooling: fixture producers, independent oracles, the headless display
  python3 python3-cryptography python3-pil
  openssl qrencode qpdf poppler-utils zxing-cpp-tools time
  xvfb xauth xdotool imagemagick dbus-x11 at-spi2-core desktop-file-utils
  # the real-input GUI tests: a window manager, and xprop to see it running
  openbox x11-utils
  ca-certificates tzdata
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${packages[@]}"
