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
  mkdir -p "$samples/files" "$samples/service"
  rm -f "$samples/service/ready"
  printf 'sample update package\n' >"$samples/files/KIVO.pkg"
  /usr/bin/python3 testkit/certservice/certservice.py --certs "$samples/certs" --files "$samples/files" \
    --ready-file "$samples/service/ready" --workdir "$samples/service" --parent-pid $$ --idle-timeout 86400 \
    >/dev/null 2>&1 &
  for _ in $(seq 300); do [ -s "$samples/service/ready" ] && break; sleep 0.1; done
  base=$(sed -n 's/^base=//p' "$samples/service/ready")
  # Written anew each time: the update sample names this run's service address.
  /usr/bin/python3 tests/app/kivo_samples.py "$samples" --update-url "$base/files/KIVO.pkg"
  export KIVO_CERT_SERVICE_URL="$base/KIVOService/QueryCertificate.service"
  export KIVO_CA_BUNDLE=$(sed -n 's/^ca=//p' "$samples/service/ready")
  export XDG_CACHE_HOME="$samples/cache"
  echo "Sample documents in $samples (password of encrypted.pdf: kivo)"
fi

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" build/app/kivo "$@"
fi
exec build/app/kivo "$@"
