#!/usr/bin/env bash
# Takes screenshots of the signature-information sheet and of the certificate viewer, for a person to look
# at. Builds the sheet's GUI test, which opens a verified sample document in the application on a private
# virtual X server (with the test kit's local certificate service), opens the sheet from the toolbar,
# chooses the certification authority's row and opens the certificate viewer; the test saves the screen at
# both moments.
#
#   bash scripts/screenshot-sheet.sh [OUTPUT_FOLDER]     (default: build/screenshots)
#
# Writes OUTPUT_FOLDER/sheet.png and OUTPUT_FOLDER/viewer.png. KIVO_SKIP_INSTALL=1 skips the package
# installation; KIVO_SKIP_BUILD=1 uses the test already built; KIVO_BUILD_DIR names another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib-screenshot.sh
output=$(realpath -m "${1:-$build/screenshots}")

install_and_build cert_sheet_gui_tests

mkdir -p "$output"
rm -f "$output/sheet.png" "$output/viewer.png"
export NO_AT_BRIDGE=1
# The engine prints every decoded QR text on standard output; only the test's verdict is of interest.
xvfb-run -a -s "-screen 0 1280x900x24 -nolisten tcp" env KIVO_SHEET_SCREENSHOTS="$output" \
  "$build/app/gtk/cert_sheet_gui_tests" | grep -a -E '^\[ *(OK|FAILED|PASSED) *\]' || true
for name in sheet viewer; do
  if [ ! -s "$output/$name.png" ]; then
    echo "no $name screenshot" >&2
    exit 1
  fi
  echo "screenshot: $output/$name.png"
done
