#!/usr/bin/env bash
# The browser build in Chromium (Debian's), against the native build:
#  1. frames of every scene (the scenes as the show's table lists them,
#     bench_frame --scenes), raytraced and final, from the threaded and the
#     one-thread build: the page's checksums equal those of render_frames;
#  2. a playing page in a real window (Xvfb): the show's clock and the music
#     advance together (tests/support/clock.py: after standing for three
#     reports at most, as a busy machine opens the sound), the picture is
#     2:1, as large as fits, not black and with hard pixel edges;
#  3. a page that waits on its start screen (sound needs a gesture), started
#     by the key e: the show plays and the key did not reach it (edit mode
#     stays off);
#  4. ?bench runs on the real clock and reports every scene of the table, in
#     order, after the build that ran it;
#  5. no page reports or logs an error (each page's reports are kept in a
#     directory of its own and checked right after it);
#  6. the page as viewers meet it (tests/web/test_page.py: a phone's tap, the
#     keyboard, a plain static host, a slow line, the page's defects, no
#     console warning and no failed request).
# Usage: test_web.sh PAGE_DIR RELEASE_BUILD_DIR
set -uo pipefail
page=$(cd "$1" && pwd)
release=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
port=$((20000 + RANDOM % 20000))
reports="$work/reports"  # where the server writes; moved to pages/NAME after each page
pages="$work/pages"
mkdir -p "$reports" "$pages"
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  pkill -f "$work/profile" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

python3 "$here/../../platform/web/serve.py" "$page" "$port" --reports "$reports" >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done

# The show's scenes: name, first pattern, last pattern, first benchmark frame.
"$release/bench_frame" --scenes >"$work/scenes.tsv" || fail "bench_frame --scenes failed"
python3 - "$work/scenes.tsv" <<'PY' || fail "bench_frame --scenes does not list the scenes"
import sys
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1])]
if not rows or any(len(r) != 4 or not all(f.isascii() and f.isdigit() for f in r[1:]) for r in rows):
    sys.exit(f"FAIL: expected lines of name, first pattern, last pattern, frame (tab-separated), got {rows}")
PY

# open_page MODE QUERY SECONDS: loads the page, its reports going to $reports;
# Chromium's console goes to console.log.
#   headless  until the page reports a result or an error (at most SECONDS);
#   headed    a window; once the start screen waits, a click, then SECONDS
#             more and a screenshot (screen.png);
#   gesture   a window in which sound needs a gesture: once the start screen
#             waits (at most SECONDS), the key e, then until three clock
#             reports (at most SECONDS more).
open_page() {
  local mode=$1 query=$2 seconds=$3
  local flags=(--no-sandbox --disable-gpu --no-first-run --user-data-dir="$work/profile"
               --enable-logging=stderr --v=0)
  [ "$mode" = gesture ] || flags+=(--autoplay-policy=no-user-gesture-required)
  if [ "$mode" = headless ]; then
    chromium --headless=new "${flags[@]}" "http://127.0.0.1:$port/?$query" 2>>"$work/console.log" &
  else
    chromium "${flags[@]}" --window-position=0,0 --window-size=1280,720 --kiosk \
      "http://127.0.0.1:$port/?$query" 2>>"$work/console.log" &
  fi
  local browser=$!
  case $mode in
    headless)
      for _ in $(seq $((seconds * 10))); do
        [ -f "$reports/result.txt" ] || [ -f "$reports/error.txt" ] && break
        sleep 0.1
      done ;;
    headed)
      for _ in $(seq 600); do
        grep -qx start "$reports/screen.txt" 2>/dev/null && break
        sleep 0.1
      done
      xdotool mousemove 640 360 click 1
      sleep "$seconds"
      import -window root "$work/screen.png" ;;
    gesture)
      for _ in $(seq $((seconds * 10))); do
        grep -qx start "$reports/screen.txt" 2>/dev/null && break
        sleep 0.1
      done
      if grep -qx start "$reports/screen.txt" 2>/dev/null; then
        xdotool mousemove 640 360 key e
        for _ in $(seq $((seconds * 10))); do
          [ "$(cat "$reports/clock.txt" 2>/dev/null | wc -l)" -ge 3 ] && break
          sleep 0.1
        done
      fi ;;
  esac
  sleep 0.5  # a report the page is still sending
  kill "$browser" 2>/dev/null
  wait "$browser" 2>/dev/null
  pkill -f "$work/profile" 2>/dev/null
  sleep 0.2
}

# run_page NAME MODE QUERY SECONDS: open_page (in its own X server unless
# headless), then the page's reports move to pages/NAME (printed), and an
# error it reported fails the test.
run_page() {
  local name=$1
  shift
  # Only the directory goes to standard output.
  if [ "$1" = headless ]; then
    open_page "$@" >&2
  else
    xvfb-run -a -s "-screen 0 1280x720x24" \
      env work="$work" reports="$reports" port="$port" \
      bash -c "$(declare -f open_page); open_page \"\$@\"" open_page "$@" >&2
  fi
  mkdir -p "$pages/$name"
  mv "$reports"/*.txt "$pages/$name"/ 2>/dev/null
  [ ! -s "$pages/$name/error.txt" ] || fail "the page $name ($2) reported: $(cat "$pages/$name/error.txt")"
  echo "$pages/$name"
}

# 1. One frame of every scene, both stages, both builds.
range="500:9500:1000"
python3 - "$work/scenes.tsv" "$range" <<'PY' || fail "the frames checked miss a scene"
import sys
from fractions import Fraction
PATTERN_MS = 8727  # 16 beats at 110 BPM
first, last, step = map(int, sys.argv[2].split(":"))
# Frame n of a dump run shows TimeMs n * 1000 / 60, rounded half to even.
patterns = {round(Fraction(n * 1000, 60)) // PATTERN_MS for n in range(first, last + 1, step)}
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1])]
missed = [name for name, lo, hi, _ in rows if not any(int(lo) <= p <= int(hi) for p in patterns)]
if missed:
    sys.exit(f"FAIL: frames {sys.argv[2]} (patterns {sorted(patterns)}) show nothing of {missed}")
PY
for stage in render final; do
  rm -rf "$work/native"
  IFS=: read -r from to step <<<"$range"
  "$release/render_frames" --from "$from" --to "$to" --step "$step" --stage "$stage" --out "$work/native" >/dev/null 2>&1 ||
    fail "render_frames failed"
  (cd "$work/native" && sha256sum framedump_*.tga | awk '{print $2 " " $1}') >"$work/expected.txt"
  for threads in 1 0; do
    reported=$(run_page "frames-$stage-$threads" headless "frames=$range&stage=$stage&seed=12345&threads=$threads&report=1" 240) ||
      exit 1
    [ -f "$reported/result.txt" ] || fail "no result from the page ($stage, threads=$threads)"
    grep -q '^done$' "$reported/result.txt" || fail "the page did not finish ($stage, threads=$threads)"
    grep '^framedump_' "$reported/result.txt" >"$work/actual.txt"
    diff "$work/expected.txt" "$work/actual.txt" >&2 ||
      fail "the page's $stage frames differ from render_frames (threads=$threads)"
    echo "ok: $(wc -l <"$work/actual.txt") $stage frames equal (threads=$threads)"
  done
done

# 2. A playing page in a real window.
reported=$(run_page playing headed 'report=1' 9) || exit 1
[ -f "$reported/clock.txt" ] || fail "the playing page sent no clock report"
python3 "$here/../support/clock.py" "the playing page" "$reported/clock.txt" || fail "the playing page's clock"
python3 - "$reported/clock.txt" "$work/screen.png" <<'PY' || fail "the playing page"
import subprocess, sys
lines = [l.split() for l in open(sys.argv[1]) if l.strip()]
width, height, inner_w, inner_h = map(float, lines[-1][2:6])
if width != 2 * height or width != 2 * (min(inner_w, 2 * inner_h) // 2):
    sys.exit(f"FAIL: the picture is {width}x{height} in a {inner_w}x{inner_h} page")
# The screenshot as raw RGB; the picture sits centred in the page.
raw = subprocess.run(["convert", sys.argv[2], "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
sw = int(subprocess.run(["identify", "-format", "%w", sys.argv[2]], capture_output=True, text=True).stdout)
w, h = int(width), int(height)
left, top = (int(inner_w) - w) // 2, (int(inner_h) - h) // 2
def pixel(x, y):
    i = 3 * ((top + y) * sw + left + x)
    return raw[i:i + 3]
lit = sum(1 for y in range(0, h, 4) for x in range(0, w, 4) if max(pixel(x, y)) > 24)
if lit < 50:
    sys.exit(f"FAIL: the picture is black ({lit} lit samples)")
# Hard edges: scaled without smoothing, a screen row changes colour at most
# where the picture's row does (319 times, and once more at each end where a
# fractional position meets the black around it), a column at most 159 (+2)
# times; smoothing makes a new colour at nearly every screen pixel.
def changes(points):
    return sum(1 for a, b in zip(points, points[1:]) if pixel(*a) != pixel(*b))
rows = max(changes([(x, y) for x in range(w)]) for y in range(2, h - 2, 7))
columns = max(changes([(x, y) for y in range(h)]) for x in range(2, w - 2, 7))
if rows > 321 or columns > 161:
    sys.exit(f"FAIL: up to {rows} colour changes in a row, {columns} in a column: the edges are smoothed")
print(f"ok: picture {w}x{h}, "
      f"{lit} lit samples, at most {rows} colour changes in a row and {columns} in a column")
PY

# 3. The start screen, started by a key that is also one of the show's.
reported=$(run_page start-screen gesture 'report=1' 60) || exit 1
grep -qx start "$reported/screen.txt" 2>/dev/null || fail "the page without autoplay showed no start screen"
[ -f "$reported/clock.txt" ] || fail "the key e did not start the page from its start screen"
python3 - "$reported/clock.txt" <<'PY' || fail "the key that started the page"
import sys
lines = [l.split() for l in open(sys.argv[1]) if l.strip()]
if len(lines) < 3 or len(lines[-1]) != 7:
    sys.exit(f"FAIL: expected three clock reports with edit mode, got {lines}")
if lines[-1][6] != "0":
    sys.exit("FAIL: the key e that started the page also turned edit mode on")
print(f"ok: started from the start screen by e, the show at {lines[-1][1]} ms with edit mode off")
PY

# 4. The benchmark on the real clock: three frames of every scene cannot take
#    less wall time than the page measured.
start=$(date +%s.%N)
reported=$(run_page bench headless "bench=3&report=1" 240) || exit 1
end=$(date +%s.%N)
[ -f "$reported/result.txt" ] || fail "no benchmark result"
python3 - "$reported/result.txt" "$work/scenes.tsv" "$start" "$end" <<'PY' || fail "the benchmark"
import re, sys
lines = [l.rstrip("\n") for l in open(sys.argv[1]) if l.strip() and l.strip() != "done"]
# The first line names the build that ran the benchmark: the threaded one
# here, with as many threads as the browser reports processors.
build = lines.pop(0) if lines else ""
if not re.fullmatch(r"build quicksilver-mt: threaded, [0-9]+ threads?, WebAssembly SIMD128", build):
    sys.exit(f"FAIL: the benchmark does not begin with the threaded build that ran it: {build!r}")
errors = [l for l in lines if l.startswith("error")]
if errors:
    sys.exit(f"FAIL: the benchmark reported {errors}")
results = [l.rsplit(" ", 1) for l in lines]
if any(len(r) != 2 for r in results):
    sys.exit(f"FAIL: expected lines of a scene and its fps, got {lines}")
expected = [line.split("\t")[0] for line in open(sys.argv[2])] + ["median"]
if [name for name, _ in results] != expected:
    sys.exit(f"FAIL: the benchmark reported {[name for name, _ in results]}, the show's scenes are {expected}")
scenes = {name: float(fps) for name, fps in results}
measured = sum(3 / fps for name, fps in scenes.items() if name != "median")
wall = float(sys.argv[4]) - float(sys.argv[3])
if measured > wall:
    sys.exit(f"FAIL: the page measured {measured:.2f} s of frames in {wall:.2f} s of wall time")
print(f"ok: benchmark median {scenes['median']} fps ({build}); {measured:.2f} s measured within {wall:.1f} s")
PY

# 5. No errors in any page's console (each page's error reports were checked after it).
if grep -E 'CONSOLE.*(Uncaught|Error|error)' "$work/console.log" >&2; then fail "a page logged an error"; fi
echo "ok: no page reported or logged an error"

# 6. The page as viewers meet it.
python3 "$here/test_page.py" "$page" --release "$release" || fail "the page as viewers meet it"
