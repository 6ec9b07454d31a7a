#!/usr/bin/env bash
# Installs what is needed, builds the application and starts it (under a virtual X server when there is no
# display). Arguments are passed to the application.
#
# KIVO_SAMPLES=1 also makes the test kit's sample documents in build/samples/ (see tests/app/kivo_samples.py;
# the password of encrypted.pdf is "kivo"), starts the test kit's local certificate service for them and
# points the application at it, with a certificate cache of its own in build/samples/cache/.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${KIVO_SKIP_INSTALL:-0}" != 1 ]; then
  bash scripts/install-deps.sh
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target kivo

if [ "${KIVO_SAMPLES:-0}" = 1 ]; then
  samples=$(pwd)/build/samples
  mkdir -p "$samples/files"
  printf 'sample update package\n' >"$samples/files/KIVO.pkg"
  source testkit/certservice/lib-certservice.sh
  start_cert_service "$samples/certs" "$samples/service" --files "$samples/files" --idle-timeout 86400
  # Written anew each time: the update sample names this run's service address.
  /usr/bin/python3 tests/app/kivo_samples.py "$samples" --update-url "$cert_service_base/files/KIVO.pkg"
  export XDG_CACHE_HOME="$samples/cache"
  echo "Sample documents in $samples (password of encrypted.pdf: kivo)"
fi

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" build/app/kivo "$@"
fi
exec build/app/kivo "$@"
