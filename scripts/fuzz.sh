#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, ASan + UBSan, leak detection on) in build-fuzz/ and runs them.
#
#   scripts/fuzz.sh replay              every target once over every input of its corpus, no new inputs (CI)
#   scripts/fuzz.sh run TARGET [ARGS]   one target fuzzing its corpus; ARGS go to libFuzzer (-max_total_time=60)
#
# New inputs of a run go to build-fuzz/found/TARGET/; add the ones worth keeping to fuzz/corpus/TARGET/.
# KIVO_FUZZ_JOBS sets the build's parallel jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-fuzz
jobs=${KIVO_FUZZ_JOBS:-$(nproc)}
mode=${1:-replay}

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_WERROR=ON -DKIVO_FUZZ=ON \
  >/dev/null
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# -close_fd_mask=2: the engine's own messages on standard error stay out of the log; libFuzzer and the
# sanitizers keep reporting there.
common=(-rss_limit_mb=2048 -close_fd_mask=2)

case "$mode" in
  replay)
    failed=0
    passed=0
    while read -r target; do
      corpus=fuzz/corpus/$target
      count=$(find "$corpus" -type f | wc -l)
      if "$build/fuzz/$target" "${common[@]}" -timeout=10 -runs=0 "$corpus" >"$build/$target.log" 2>&1; then
        echo "fuzz replay: $target passed ($count inputs)"
        passed=$((passed + 1))
      else
        echo "fuzz replay: $target FAILED ($count inputs); log:"
        tail -n 60 "$build/$target.log"
        failed=$((failed + 1))
      fi
    done <"$build/fuzz/targets.txt"
    echo "fuzz replay: $passed of $((passed + failed)) targets passed"
    [ "$failed" -eq 0 ]
    ;;
  run)
    target=${2:?usage: scripts/fuzz.sh run TARGET [LIBFUZZER ARGS]}
    shift 2
    mkdir -p "$build/found/$target"
    args=("$@")
    [ ${#args[@]} -gt 0 ] || args=(-max_total_time=60)
    exec "$build/fuzz/$target" "${common[@]}" -timeout=1 "${args[@]}" "$build/found/$target" "fuzz/corpus/$target"
    ;;
  *)
    echo "usage: scripts/fuzz.sh [replay | run TARGET [LIBFUZZER ARGS]]" >&2
    exit 2
    ;;
esac
