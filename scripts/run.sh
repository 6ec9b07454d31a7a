#!/usr/bin/env bash
# Installs what is needed, builds the application and starts it (under a virtual X server when there is no
# display). Arguments are passed to the application.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${KIVO_SKIP_INSTALL:-0}" != 1 ]; then
  bash scripts/install-deps.sh
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target kivo
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" build/app/kivo "$@"
fi
exec build/app/kivo "$@"
