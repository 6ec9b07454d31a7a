#!/usr/bin/env bash
# Benchmark (not a test): a 100-page KIVO document with 3 QR codes per page, verified end to end by
# kivo-check with its signer certificate already cached, against zxing-cpp's own ZXingReader decoding the
# same 300 QR images alone. Prints wall times and peak memory (GNU time's maximum resident set size).
#
# usage: testkit/bench_e2e.sh BUILD_DIR [ROUNDS]
#   BUILD_DIR  a build folder holding testkit/kivo-check (cmake --build BUILD_DIR --target kivo-check)
#   ROUNDS     timed runs of each command (default 5); the best and the median are reported
set -euo pipefail

build=${1:?usage: bench_e2e.sh BUILD_DIR [ROUNDS]}
rounds=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
check="$build/testkit/kivo-check"
python=/usr/bin/python3
[ -x "$check" ] || { echo "no kivo-check in $build/testkit" >&2; exit 2; }
command -v ZXingReader > /dev/null || { echo "ZXingReader (Debian zxing-cpp-tools) is missing" >&2; exit 2; }

work=$(mktemp -d)
service_pid=""
cleanup() {
  [ -n "$service_pid" ] && kill "$service_pid" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "making the document and its QR images ..."
"$python" "$here/kivo_corpus.py" --ca "$work/ca" --certs "$work/certs" --out "$work/out" \
  --images "$work/images" bench
pdf="$work/out/bench.pdf"
images=$(ls "$work/images" | wc -l)
echo "document: $(stat -c %s "$pdf") bytes, $images QR images"

# Warm the private cache once through the local certificate service, then stop the service.
export XDG_CACHE_HOME="$work/cache"
source "$here/certservice/lib-certservice.sh"
start_cert_service "$work/certs" "$work/service"
service_pid=$cert_service_pid
"$check" "$pdf" > "$work/warm.txt" || true
grep -E '^(pages|outcome):' "$work/warm.txt"
kill "$service_pid"; wait "$service_pid" 2> /dev/null || true; service_pid=""
export KIVO_CERT_SERVICE_URL="https://127.0.0.1:1/KIVOService/QueryCertificate.service"  # service stopped

# measure NAME COMMAND...: runs COMMAND $rounds times under GNU time; prints best, median, peak memory.
measure() {
  local name=$1; shift
  local times=() rss=0
  for _ in $(seq 1 "$rounds"); do
    /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" > "$work/cmd.out" 2> /dev/null || true
    read -r secs kb < "$work/time.txt"
    times+=("$secs")
    [ "$kb" -gt "$rss" ] && rss=$kb
  done
  local sorted; sorted=$(printf '%s\n' "${times[@]}" | sort -n)
  local best median
  best=$(echo "$sorted" | head -1)
  median=$(echo "$sorted" | sed -n "$(( (rounds + 1) / 2 ))p")
  printf '%-44s best %6.2f s  median %6.2f s  peak RSS %7.1f MiB\n' "$name" "$best" "$median" \
    "$(echo "$rss / 1024" | bc -l)"
}

measure "kivo-check (end to end, cache)" "$check" "$pdf"
grep -E '^(result|pages|message|outcome):' "$work/cmd.out"
measure "ZXingReader -format QRCode (300 images)" ZXingReader -format QRCode "$work"/images/*.png
echo "ZXingReader decoded: $(grep -c '^Text:' "$work/cmd.out" || true) of $images"
measure "ZXingReader -format QRCode -fast -norotate" ZXingReader -format QRCode -fast -norotate \
  "$work"/images/*.png
echo "ZXingReader decoded: $(grep -c '^Text:' "$work/cmd.out" || true) of $images"
