#!/usr/bin/env bash
# Installs what is needed, builds everything warning-free and runs every test; then builds the engine and its
# tests again, the GTK backend and the GUI tests included, with AddressSanitizer + UndefinedBehaviorSanitizer
# and runs them once more; then the certificate service client's tests under ThreadSanitizer, and the fuzz
# targets over their seeds.
# KIVO_SKIP_INSTALL=1 skips the package installation (for repeated local runs).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${KIVO_SKIP_INSTALL:-0}" != 1 ]; then
  bash scripts/install-deps.sh
fi

jobs=$(nproc)
# The GUI tests need a display; without one, the whole test run goes under a virtual X server.
run_tests() {
  local dir=$1
  if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$dir" --output-on-failure -j "$jobs"
  else
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
  fi
}

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_WERROR=ON
cmake --build build -j "$jobs"
run_tests build

# The GTK backend and the GUI tests run under the sanitizers too. GLib's slice allocator hands out memory
# through malloc, so a widget used after it was freed is caught. A GUI program's leaks are counted by
# scripts/toolkit_leaks.py: it records whole allocation stacks (slower than the sanitizer's frame-pointer walk,
# which GLib and GTK cut short) and leaves out only what the toolkit allocated for itself
# (scripts/toolkit-leaks.supp), so an object, text or table that the application drops is caught.
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DKIVO_WERROR=ON -DKIVO_SANITIZE=ON
cmake --build build-sanitize -j "$jobs"
G_SLICE=always-malloc ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_tests build-sanitize

# The transport's threads (its own name lookups, which a transfer may leave behind, and the tests' watchers)
# under ThreadSanitizer: the certificate service client and its tests only.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_WERROR=ON -DKIVO_TSAN=ON
cmake --build build-tsan -j "$jobs" --target certservice_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --test-dir build-tsan -L certservice --output-on-failure -j "$jobs"

KIVO_FUZZ_JOBS=$jobs bash scripts/fuzz.sh replay
