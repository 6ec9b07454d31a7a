#!/usr/bin/env bash
# Takes a screenshot of the running application with a verified document, for a person to look at.
# Builds the application, makes the test kit's sample documents, starts the local certificate service for
# them, starts the application on a private virtual X server, opens the sample "verified.pdf" through the
# file chooser (xdotool), and saves the screen as a PNG.
#
#   bash scripts/screenshot.sh [OUTPUT.png]        (default: build/screenshot.png)
#
# KIVO_SKIP_INSTALL=1 skips the package installation; KIVO_SKIP_BUILD=1 uses the application already built;
# KIVO_BUILD_DIR names another build folder than build/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib-screenshot.sh
output=$(realpath -m "${1:-$build/screenshot.png}")

install_and_build kivo

work=$(mktemp -d /tmp/kivo-screenshot-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The sample documents and the certificate service that hands out their signer certificate.
/usr/bin/python3 tests/app/kivo_samples.py "$work/samples" --only verified >/dev/null
source testkit/certservice/lib-certservice.sh
start_cert_service "$work/samples/certs" "$work" --idle-timeout 120
pids+=("$cert_service_pid")
export XDG_CACHE_HOME="$work/cache"
export NO_AT_BRIDGE=1
# Without recent files the file chooser opens in the working directory, the samples folder.
mkdir -p "$work/config/gtk-3.0"
printf '[Settings]\ngtk-recent-files-enabled=false\n' >"$work/config/gtk-3.0/settings.ini"
export XDG_CONFIG_HOME="$work/config"

# A private X server, so that the picture does not depend on the desktop it is taken from.
display=:$((100 + RANDOM % 400))
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 100); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

# Started in the samples folder, where the file chooser then opens.
(cd "$work/samples" && exec "$build/app/kivo" >"$work/kivo.log" 2>&1) &
pids+=($!)
window=$(timeout 30 xdotool search --sync --name "KIVO Quintar Reader" | head -1)
sleep 1
# The open item is the second of the toolbar.
xdotool mousemove --window "$window" 150 30 click 1
chooser=$(timeout 30 xdotool search --sync --name "開啟 KIVO 文件" | head -1)
sleep 1
# The chooser lists the samples folder (ca, certs, verified.pdf): select the first row, go to the last one,
# the document, and open it. (Typing a path races with the location field's completion.)
xdotool mousemove --window "$chooser" 400 85 click 1
sleep 0.5
xdotool key End
sleep 0.5
xdotool key Return
sleep 4
import -window "$window" "$output"
echo "screenshot: $output"
