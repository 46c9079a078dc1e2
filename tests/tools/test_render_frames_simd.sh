#!/bin/bash
# render_frames --simd: a bad or missing instruction set is refused with the
# usage, and the frames of every path are the same bytes (one frame with
# depth of field and one without, raytraced and final).
# Usage: test_render_frames_simd.sh RENDER_FRAMES
set -u
render=$1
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
  "--simd neon|2|bad value 'neon' for --simd"
  "--simd AVX2|2|bad value 'AVX2' for --simd"
  "--simd|2|option --simd needs a value"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r args status text <<<"$entry"
  # shellcheck disable=SC2086
  "$render" $args >out.txt 2>err.txt
  got=$?
  [ "$got" = "$status" ] || fail "render_frames $args: status $got, expected $status"
  grep -qF -- "$text" err.txt || fail "render_frames $args: stderr lacks '$text': $(cat err.txt)"
  grep -q "usage: render_frames" err.txt || fail "render_frames $args: no usage line"
done

# Every path the processor has renders the bytes of the SSE2 path; a path it
# lacks is refused with its name.
paths=(sse2)
for simd in avx2 avx512; do
  if "$render" --simd "$simd" --to 0 --out "probe-$simd" 2>err.txt; then
    paths+=("$simd")
  else
    grep -q "this processor has no $simd" err.txt || fail "--simd $simd failed: $(cat err.txt)"
    echo "this processor has no $simd: only its refusal is checked"
  fi
done
for stage in render final; do
  for simd in "${paths[@]}"; do
    "$render" --simd "$simd" --from 1500 --to 4500 --step 3000 --stage "$stage" --out "$simd-$stage" 2>/dev/null ||
      fail "render_frames --simd $simd --stage $stage failed"
  done
  [ "$(ls sse2-"$stage" | wc -l)" = 2 ] || fail "$stage: $(ls sse2-"$stage" | wc -l) frames instead of 2"
  for simd in "${paths[@]:1}"; do
    for f in sse2-"$stage"/framedump_*.tga; do
      cmp -s "$f" "$simd-$stage/$(basename "$f")" || fail "$stage $(basename "$f"): $simd differs from sse2"
    done
  done
done
echo "paths compared: ${paths[*]}"
[ "$failures" = 0 ] || exit 1
echo "ok: render_frames --simd"
