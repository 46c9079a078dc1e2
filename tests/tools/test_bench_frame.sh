#!/bin/bash
# bench_frame as a program: its usage errors, the scene list it reads from the
# show's scene table, a block it measures, and a frame it cannot complete,
# which stops it with the renderer's line instead of being timed; the
# processors it reports are those it may use.
# Usage: test_bench_frame.sh BENCH_FRAME NO_WORKERS_LIBRARY
set -u
bench=$1
no_workers=$2
work=$(mktemp -d)
trap 'cd /; rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# arguments | expected status | text expected on standard error
cases=(
  '60 nosuchscene|2|no scene is named "nosuchscene"; the scenes: orbiting cloud, logo wall,'
  'x|2|FRAMES must be a whole number'
  '0 ring|2|FRAMES must be a whole number'
  '3 ring extra|2|too many arguments'
  '--compare|2|--compare takes a step'
  '--compare 0|2|--compare takes a step'
  # More frames than a scene's part of the show holds from its benchmark frame.
  '2000 fountain|2|2000 frames run past the end of a scene'"'"'s part of the show; the frames each scene has from its first benchmark frame: fountain 226'
  '2000 ring|2|ring room 689'
  '227 fountain|2|fountain 226'
  '--simd|2|--simd takes sse2, avx2 or avx512'
  '--simd neon 2 ring|2|--simd takes sse2, avx2 or avx512'
  '--simd sse2 0 ring|2|FRAMES must be a whole number'
)
for entry in "${cases[@]}"; do
  IFS='|' read -r args status text <<<"$entry"
  # shellcheck disable=SC2086
  "$bench" $args >out.txt 2>err.txt
  got=$?
  [ "$got" = "$status" ] || fail "bench_frame $args: status $got, expected $status"
  grep -qF -- "$text" err.txt || fail "bench_frame $args: stderr lacks '$text': $(cat err.txt)"
  grep -q "usage: bench_frame" err.txt || fail "bench_frame $args: no usage line"
  [ ! -s out.txt ] || fail "bench_frame $args: printed $(cat out.txt)"
done

"$bench" --scenes >scenes.txt || fail "--scenes failed"
[ "$(wc -l <scenes.txt)" -ge 2 ] || fail "--scenes listed $(wc -l <scenes.txt) scenes"
awk -F'\t' 'NF != 4 || $2 > $3 { bad = 1 } END { exit bad }' scenes.txt || fail "--scenes lines: $(cat scenes.txt)"
[ "$(head -1 scenes.txt | cut -f2)" = 0 ] || fail "the first scene does not start at pattern 0"

last=$(tail -1 scenes.txt | cut -f1)
"$bench" 2 "$last" >out.txt 2>err.txt || fail "bench_frame 2 '$last' failed: $(cat err.txt)"
grep -q "^$last " out.txt || fail "no line for '$last': $(cat out.txt)"

# A block as long as the fountain's part of the show: the header's count is
# the count timed, and every frame is the fountain's (its objects shown).
"$bench" 226 fountain >fountain.txt 2>err.txt || fail "bench_frame 226 fountain failed: $(cat err.txt)"
grep -q "; 226 consecutive frames per scene;" fountain.txt || fail "header: $(head -1 fountain.txt)"
grep -q "^whole show: median frame .* over 226 frames$" fountain.txt || fail "not 226 timed: $(cat fountain.txt)"
awk '$1 == "fountain" && $3 > 100 { found = 1 } END { exit !found }' fountain.txt ||
  fail "the fountain's line shows another scene's objects: $(grep '^fountain' fountain.txt)"

# The processors it reports (and renders on) are those it may use.
grep -qx "logical processors: $(nproc); 2 consecutive frames per scene; medians in ms" out.txt ||
  fail "the processors reported are not the $(nproc) allowed: $(head -1 out.txt)"
taskset -c "$(taskset -pc $$ | sed 's/.*: //; s/[,-].*//')" "$bench" 1 "$last" >pinned.txt 2>err.txt ||
  fail "bench_frame pinned to one processor failed: $(cat err.txt)"
grep -q "^logical processors: 1;" pinned.txt || fail "pinned to one processor: $(head -1 pinned.txt)"

# --simd picks the instruction set; what follows reads as without it.
"$bench" --simd sse2 1 "$last" >out.txt 2>err.txt || fail "bench_frame --simd sse2 1 '$last' failed: $(cat err.txt)"
grep -q "^$last " out.txt || fail "--simd sse2: no line for '$last': $(cat out.txt)"

first=$(head -1 scenes.txt | cut -f1)
LD_PRELOAD=$no_workers "$bench" 2 "$first" >out.txt 2>err.txt
got=$?
[ "$got" = 3 ] || fail "a frame that cannot be completed: status $got"
[ "$(cat err.txt)" = "bench_frame: Could not create a render worker thread" ] || fail "stderr: $(cat err.txt)"
! grep -q "^$first " out.txt || fail "the incomplete frame was timed: $(cat out.txt)"

[ "$failures" = 0 ] || exit 1
echo "ok: ${#cases[@]} usage errors, $(wc -l <scenes.txt) scenes listed, blocks measured within their scene, a failed frame stops it"
