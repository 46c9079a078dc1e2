#!/usr/bin/env bash
# Renders the whole show offline — all 9,820 frames, final stage, TGA files —
# in an AddressSanitizer + UndefinedBehaviorSanitizer build, then checks the
# number of frame files and the exact size and header of every one.
# Any sanitizer report stops the run with a non-zero status.
#
# Usage: scripts/long-checks/sanitize_full_show.sh [OUTDIR]   (default: a temporary directory, removed afterwards)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/scripts/build/sanitizer_build.sh"
build=$(sanitizer_build address render_frames)

out=${1:-}
if [ -z "$out" ]; then
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
fi
mkdir -p "$out"

start=$SECONDS
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$build/render_frames" --out "$out"
echo "rendered in $((SECONDS - start)) s" >&2

count=$(find "$out" -name 'framedump_*.tga' | wc -l)
[ "$count" = 9820 ] || { echo "FAIL: $count frame files, expected 9820" >&2; exit 1; }
wrong_size=$(find "$out" -name 'framedump_*.tga' ! -size 153618c | head -n 3)
[ -z "$wrong_size" ] || { echo "FAIL: not 153618 bytes: $wrong_size" >&2; exit 1; }
printf '\0\0\2\0\0\0\0\0\0\0\0\0\100\1\240\0\30\0' >"$out/header.bin"
for ((n = 0; n < 9820; n++)); do
  name=$(printf '%s/framedump_%06d.tga' "$out" "$n")
  cmp -s -n 18 "$out/header.bin" "$name" || { echo "FAIL: $name is missing or has another header" >&2; exit 1; }
done
echo "ok: 9820 frames, each 153618 bytes with the frame header; no sanitizer reports"
