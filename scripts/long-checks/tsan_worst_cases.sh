#!/usr/bin/env bash
# Runs 300 frames of every scene in a ThreadSanitizer build of the offline
# renderer: the last 300 frames of each scene, where it is fullest (the
# fountain's particle list is full, the cloud revolves, the room glows), all of
# them raytraced and post-processed. Any data race stops the run.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/scripts/build/sanitizer_build.sh"
build=$(sanitizer_build thread render_frames)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Last frame of each scene: patterns 3, 5, 7, 9, 11, 13, 15, 17 end at
# 8727·(p + 1) − 1 ms; the title card runs to the show's last frame, 9819.
start=$SECONDS
for last in 2094 3141 4188 5236 6283 7330 8377 9425 9819; do
  echo "frames $((last - 299)) to $last" >&2
  if ! TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    "$build/render_frames" --from $((last - 299)) --to "$last" --out "$out" 2>"$out/log.txt"; then
    tr '\r' '\n' <"$out/log.txt" >&2
    echo "FAIL: the run for frames $((last - 299)) to $last failed" >&2
    exit 1
  fi
done
echo "ok: 2700 frames in $((SECONDS - start)) s with no ThreadSanitizer report"
