#!/bin/bash
# render_frames when the system refuses a thread: a render worker refused, or
# every thread (the one that finishes the frames too). Either ends the run
# with status 3 and one line that says which, as the demo and bench_frame end,
# and without a crash or a frame file. Pinned to one processor it makes no
# worker thread at all.
# Usage: test_render_frames_threads.sh RENDER_FRAMES NO_WORKERS_LIBRARY NO_THREADS_LIBRARY
set -u
render=$1
no_workers=$2
no_threads=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# preloaded library | the line expected on standard error
cases=(
  "$no_workers|render_frames: Could not create a render worker thread"
  "$no_threads|render_frames: Could not create the thread that finishes the frames"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r library line <<<"$entry"
  rm -rf "$work/out"
  LD_PRELOAD=$library "$render" --to 3 --out "$work/out" >/dev/null 2>"$work/err.txt"
  got=$?
  [ "$got" = 3 ] || fail "$(basename "$library"): status $got, expected 3"
  tr '\r' '\n' <"$work/err.txt" | grep -qxF "$line" || fail "$(basename "$library"): stderr lacks '$line': $(cat "$work/err.txt")"
  [ -z "$(ls -A "$work/out" 2>/dev/null)" ] || fail "$(basename "$library"): frames were written: $(ls "$work/out")"
done

# It makes one render worker per processor it may use: pinned to one, the
# calling thread is the only worker, so a refusal of every worker thread
# changes nothing.
rm -rf "$work/out"
LD_PRELOAD=$no_workers taskset -c "$(taskset -pc $$ | sed 's/.*: //; s/[,-].*//')" "$render" --to 3 --out "$work/out" \
  >/dev/null 2>"$work/err.txt" || fail "pinned to one processor it still made a worker thread: $(cat "$work/err.txt")"
[ "$(ls "$work/out" | wc -l)" = 4 ] || fail "pinned to one processor: $(ls "$work/out" | wc -l) frames written, expected 4"

[ "$failures" = 0 ] || exit 1
echo "ok: a refused render worker and a refused finishing thread each end render_frames with status 3 and their line; on one processor no worker thread"
