#!/usr/bin/env bash
# The browser build in Chromium (Debian's), against the native build:
#  1. frames of every scene, raytraced and final, from the threaded and the
#     one-thread build: the page's checksums equal those of render_frames;
#  2. a playing page in a real window (Xvfb): the show's clock and the music
#     advance together, the picture is 2:1, as large as fits, not black and
#     with hard pixel edges;
#  3. ?bench runs on the real clock and reports every scene;
#  4. no page logs an error.
# Usage: test_web.sh PAGE_DIR RELEASE_BUILD_DIR
set -uo pipefail
page=$(cd "$1" && pwd)
release=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
port=$((20000 + RANDOM % 20000))
reports="$work/reports"
mkdir -p "$reports"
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

# open_page QUERY SECONDS [headed]: loads the page until it reports a result
# (or for SECONDS in a headed run); Chromium's console goes to console.log.
open_page() {
  local query=$1 seconds=$2 mode=${3:-headless}
  rm -f "$reports"/*.txt
  local flags=(--no-sandbox --disable-gpu --no-first-run --user-data-dir="$work/profile"
               --autoplay-policy=no-user-gesture-required --enable-logging=stderr --v=0)
  if [ "$mode" = headless ]; then
    chromium --headless=new "${flags[@]}" "http://127.0.0.1:$port/?$query" 2>>"$work/console.log" &
  else
    chromium "${flags[@]}" --window-position=0,0 --window-size=1280,720 --kiosk \
      "http://127.0.0.1:$port/?$query" 2>>"$work/console.log" &
  fi
  local browser=$!
  for _ in $(seq $((seconds * 10))); do
    [ "$mode" = headless ] && [ -f "$reports/result.txt" ] && break
    sleep 0.1
  done
  [ "$mode" = headed ] && import -window root "$work/screen.png"
  kill "$browser" 2>/dev/null
  wait "$browser" 2>/dev/null
  pkill -f "$work/profile" 2>/dev/null
  sleep 0.2
}

# 1. One frame of every scene (patterns 0, 2, 4, ..., 18), both stages, both builds.
range="500:9500:1000"
for stage in render final; do
  rm -rf "$work/native"
  "$release/render_frames" --from 500 --to 9500 --step 1000 --stage "$stage" --out "$work/native" >/dev/null 2>&1 ||
    fail "render_frames failed"
  (cd "$work/native" && sha256sum framedump_*.tga | awk '{print $2 " " $1}') >"$work/expected.txt"
  for threads in 1 0; do
    open_page "frames=$range&stage=$stage&seed=12345&threads=$threads&report=1" 240
    [ -f "$reports/result.txt" ] || fail "no result from the page ($stage, threads=$threads)"
    grep -q '^done$' "$reports/result.txt" || fail "the page did not finish ($stage, threads=$threads)"
    grep '^framedump_' "$reports/result.txt" >"$work/actual.txt"
    diff "$work/expected.txt" "$work/actual.txt" >&2 ||
      fail "the page's $stage frames differ from render_frames (threads=$threads)"
    echo "ok: $(wc -l <"$work/actual.txt") $stage frames equal (threads=$threads)"
  done
done

# 2. A playing page in a real window.
xvfb-run -a -s "-screen 0 1280x720x24" bash -c "$(declare -f open_page); \
  work='$work' reports='$reports' port=$port; open_page 'report=1' 9 headed"
[ -f "$reports/clock.txt" ] || fail "the playing page sent no clock report"
python3 - "$reports/clock.txt" "$work/screen.png" <<'PY' || exit 1
import subprocess, sys
lines = [l.split() for l in open(sys.argv[1]) if l.strip()]
if len(lines) < 3:
    sys.exit(f"FAIL: only {len(lines)} clock reports")
heard = [float(l[0]) for l in lines]
shown = [int(l[1]) for l in lines]
width, height, inner_w, inner_h = map(float, lines[-1][2:6])
if not all(b > a for a, b in zip(heard, heard[1:])) or not all(b > a for a, b in zip(shown, shown[1:])):
    sys.exit(f"FAIL: the clock does not advance: heard {heard}, shown {shown}")
if abs((shown[-1] - shown[0]) / 1000 - (heard[-1] - heard[0])) > 0.5:
    sys.exit(f"FAIL: the show's clock drifts from the music: heard {heard}, shown {shown}")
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
print(f"ok: clock {shown[0]}..{shown[-1]} ms with the music {heard[0]}..{heard[-1]} s; picture {w}x{h}, "
      f"{lit} lit samples, at most {rows} colour changes in a row and {columns} in a column")
PY
[ $? = 0 ] || fail "the playing page"

# 3. The benchmark on the real clock: three frames of every scene cannot take
#    less wall time than the page measured.
start=$(date +%s.%N)
open_page "bench=3&report=1" 240
end=$(date +%s.%N)
[ -f "$reports/result.txt" ] || fail "no benchmark result"
python3 - "$reports/result.txt" "$start" "$end" <<'PY' || exit 1
import sys
lines = [l.rsplit(' ', 1) for l in open(sys.argv[1]) if l.strip() and l.strip() != 'done']
scenes = {name: float(fps) for name, fps in lines}
if len(scenes) != 10 or 'median' not in scenes:
    sys.exit(f"FAIL: the benchmark reported {sorted(scenes)}")
measured = sum(3 / fps for name, fps in scenes.items() if name != 'median')
wall = float(sys.argv[3]) - float(sys.argv[2])
if measured > wall:
    sys.exit(f"FAIL: the page measured {measured:.2f} s of frames in {wall:.2f} s of wall time")
print(f"ok: benchmark median {scenes['median']} fps; {measured:.2f} s measured within {wall:.1f} s")
PY
[ $? = 0 ] || fail "the benchmark"

# 4. No errors.
[ ! -s "$reports/error.txt" ] || fail "the page reported: $(cat "$reports/error.txt")"
if grep -E 'CONSOLE.*(Uncaught|Error|error)' "$work/console.log" >&2; then fail "the page logged an error"; fi
echo "ok: no page logged an error"
