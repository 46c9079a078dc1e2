#!/usr/bin/env bash
# The page in every browser engine, against the native build:
#  1. every 20th frame of the show (491 frames), final picture, from Chromium
#     (the build the page picks) equals render_frames' by SHA-256; with
#     --whole-show every frame (9,820, about 2.5 min more on two processors);
#  2. Firefox ESR (headless, its results posted to the test's server) and
#     WebKit (WebKitGTK's MiniBrowser driven by WebKitWebDriver): one frame of
#     every scene, final stage, equals render_frames; from both builds in
#     Firefox, and in WebKit from the build the page picks there and from the
#     one-thread build;
#  3. in Firefox (a window under Xvfb, started by xdotool's click) and in
#     WebKit (a WebDriver pointer click): the page waits on its start screen,
#     a click starts the show, the show's clock advances with the music
#     (tests/support/clock.py: after standing for three reports at most, as a
#     busy machine opens the sound),
#     and the sound reaching the private PulseAudio null sink is the song;
#  4. no page reports an error, Firefox's console shows no error of the page,
#     and no request to the server fails (every request the server answers
#     is logged with its status);
#  5. picture minus heard sound of the playing page, measured by
#     tools/web_av_offset.sh (av_offset.sh's calibrated method, 6 s of
#     recording), lies within 30 ms either way, in Chromium and in Firefox.
# Every check runs; the figures are printed; the status is 1 when any failed.
# Screenshots of the start screen and the show in Firefox and WebKit are kept
# in $QS_WEB_SHOTS when it names a directory.
# Usage: test_engines.sh [--whole-show] PAGE_DIR RELEASE_BUILD_DIR
set -uo pipefail
if [ -z "${QS_ENGINES_TEST_DISPLAY:-}" ]; then
  exec env QS_ENGINES_TEST_DISPLAY=1 xvfb-run -a -s "-screen 0 1280x720x24" bash "$0" "$@"
fi
step=20
[ "${1:-}" = --whole-show ] && { step=1; shift; }
[ $# -eq 2 ] || { echo "usage: tests/web/test_engines.sh [--whole-show] PAGE_DIR RELEASE_BUILD_DIR" >&2; exit 2; }
page=$(cd "$1" && pwd) || exit 2
release=$(cd "$2" && pwd) || exit 2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
music=$release/assets/generated/music.mp3
work=$(mktemp -d)
reports="$work/reports"  # where the server writes; moved to pages/NAME after each page
pages="$work/pages"
shots=${QS_WEB_SHOTS:-$work/shots}
mkdir -p "$reports" "$pages" "$shots"
server_pid="" pulse_pid="" driver_pid=""
cleanup() {
  for pid in $driver_pid $server_pid $pulse_pid; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
failed() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
wait_for() {  # wait_for SECONDS COMMAND...: polls COMMAND every 0.1 s until it succeeds
  local tries=$(($1 * 10)); shift
  for ((i = 0; i < tries; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}
mark=$SECONDS
took() {  # took WHAT: the seconds since the last call
  echo "   ($1: $((SECONDS - mark)) s)"
  mark=$SECONDS
}
# Browsers run in a process group of their own (setsid), so that ending one
# ends all its processes, and the next visit does not share the processors
# with the last one's leftovers.
stop_browser() {  # stop_browser PID
  kill -TERM -- "-$1" 2>/dev/null
  wait_for 10 eval "! kill -0 -- -$1"
  kill -KILL -- "-$1" 2>/dev/null
  wait "$1" 2>/dev/null
}
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
for tool in "$release/render_frames" "$release/match_recording" "$music"; do
  [ -f "$tool" ] || { echo "FAIL: $tool is missing" >&2; exit 1; }
done

# A sound server of this test alone: a null sink plays in real time, and its
# monitor is recorded.
mkdir -p "$work/pulse"
printf 'load-module module-null-sink sink_name=engines_null rate=44100\n%s\nset-default-sink engines_null\n' \
  "load-module module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1" >"$work/pulse/default.pa"
HOME=$work/pulse XDG_RUNTIME_DIR=$work/pulse pulseaudio -n -F "$work/pulse/default.pa" --daemonize=no \
  --exit-idle-time=-1 --log-target="file:$work/pulse/pulse.log" >/dev/null 2>&1 &
pulse_pid=$!
export PULSE_SERVER=unix:$work/pulse/native
wait_for 10 pactl info || { echo "FAIL: the test's sound server did not start" >&2; exit 1; }

port=$(free_port)
python3 "$here/logged_serve.py" "$work/requests.log" "$page" "$port" --reports "$reports" >"$work/server.log" 2>&1 &
server_pid=$!
wait_for 5 curl -s -o /dev/null "http://127.0.0.1:$port/" || { echo "FAIL: the server did not start" >&2; exit 1; }
url="http://127.0.0.1:$port/?report=1"

# The native frames (every $step-th of the show), final stage, seed 12345:
# rendered a thousand frame numbers at a time and hashed, so that the files
# never take much room.
# The show's last frame, as render_frames names it when asked for one past it.
last=$(("$release/render_frames" --from 999999 --to 999999 2>&1 || true) |
       sed -n "s/.*<= \([0-9]*\) (the show's last frame).*/\1/p")
[ -n "$last" ] || { echo "FAIL: render_frames did not name the show's last frame" >&2; exit 1; }
for ((from = 0; from <= last; from += 1000)); do
  to=$((from + 999 < last ? from + 999 : last))
  rm -rf "$work/native"
  "$release/render_frames" --from "$from" --to "$to" --step "$step" --stage final --seed 12345 --out "$work/native" \
    >/dev/null 2>&1 ||
    { echo "FAIL: render_frames --from $from --to $to failed" >&2; exit 1; }
  (cd "$work/native" && sha256sum framedump_*.tga | awk '{print $2 " " $1}') >>"$work/native.txt"
done
rm -rf "$work/native"
took "the native frames"
sampled="500:9500:1000"  # one frame of every scene (tests/web/test_web.sh checks that it is)
awk '{ n = substr($1, 11, 6) + 0 } n >= 500 && n <= 9500 && n % 1000 == 500' "$work/native.txt" >"$work/sampled.txt"

# keep_reports NAME: the reports of the page just closed move to pages/NAME
# (printed); an error it reported fails the check.
keep_reports() {
  mkdir -p "$pages/$1"
  mv "$reports"/*.txt "$pages/$1"/ 2>/dev/null
  [ ! -s "$pages/$1/error.txt" ] || failed "the page $1 reported: $(head -c 400 "$pages/$1/error.txt")"
  echo "$pages/$1"
}

# same_frames NAME REPORTED EXPECTED: the page's frame lines equal EXPECTED.
same_frames() {
  local name=$1 reported=$2 expected=$3
  if [ ! -f "$reported/result.txt" ]; then failed "$name: no result from the page"; return; fi
  grep -q '^done$' "$reported/result.txt" || { failed "$name: the page did not finish"; return; }
  grep '^framedump_' "$reported/result.txt" >"$work/actual.txt"
  if diff -q "$expected" "$work/actual.txt" >/dev/null; then
    echo "ok: $name: $(wc -l <"$work/actual.txt") frames equal render_frames"
  else
    diff "$expected" "$work/actual.txt" | head -6 >&2
    failed "$name: the page's frames differ from render_frames"
  fi
}

# 1. The show in Chromium, headless.
chromium_frames() {
  setsid chromium --headless=new --no-sandbox --disable-gpu --no-first-run --user-data-dir="$work/chromium" \
    "$url&frames=0:$last:$step&stage=final&seed=12345" >>"$work/chromium.log" 2>&1 &
  local browser=$!
  wait_for 900 test -f "$reports/result.txt" -o -f "$reports/error.txt"
  sleep 0.5
  stop_browser "$browser"
  rm -rf "$work/chromium"
}
chromium_frames
same_frames "Chromium, $([ "$step" = 1 ] && echo "the whole show" || echo "every ${step}th frame")" \
  "$(keep_reports chromium-show)" "$work/native.txt"
took "Chromium"

# 2, 3. Firefox ESR. A fresh profile that asks nothing, fetches nothing from
# elsewhere, lets the page's sound start without a gesture only where asked,
# and copies the pages' console to standard output.
profiles=0
firefox_profile() {  # a new profile in $profile
  profiles=$((profiles + 1))
  profile=$work/firefox-$profiles
  mkdir -p "$profile"
  printf 'user_pref("%s", %s);\n' browser.shell.checkDefaultBrowser false \
    browser.startup.homepage_override.mstone '"ignore"' datareporting.policy.dataSubmissionEnabled false \
    toolkit.telemetry.reportingpolicy.firstRun false app.update.enabled false browser.startup.page 0 \
    browser.newtabpage.enabled false app.normandy.enabled false messaging-system.rsexperimentloader.enabled false \
    devtools.console.stdout.content true >"$profile/user.js"
}
firefox_frames() {  # firefox_frames QUERY
  firefox_profile
  setsid firefox-esr --headless --no-remote --profile "$profile" "$url&$1" >>"$work/firefox.log" 2>&1 &
  local browser=$!
  wait_for 240 test -f "$reports/result.txt" -o -f "$reports/error.txt"
  sleep 0.5
  stop_browser "$browser"
}
for threads in 1 0; do
  firefox_frames "frames=$sampled&stage=final&seed=12345&threads=$threads"
  same_frames "Firefox, threads=$threads" "$(keep_reports "firefox-frames-$threads")" "$work/sampled.txt"
done

# playing NAME REPORTED: the start screen waited, the click started the show,
# the clock advanced with the music, and the sink played the song.
playing() {
  local name=$1 reported=$2
  grep -qx start "$reported/screen.txt" 2>/dev/null || { failed "$name: no start screen"; return; }
  [ -s "$reported/clock.txt" ] || { failed "$name: the click did not start the show"; return; }
  python3 "$here/../support/clock.py" "$name" "$reported/clock.txt" || failed "$name: the show's clock"
  # The song, block by block; a busy machine may starve the browser's sound
  # stream for a moment, so up to a quarter of the blocks may miss it.
  "$release/match_recording" --min-seconds 2 --allow-gaps "$music" "$work/sound-$name.raw" >"$work/match.txt" 2>&1
  local status=$? summary
  summary=$(grep -o 'in [0-9]* blocks of [0-9]* frames: mean [-0-9.]*, lowest [-0-9.]*, [0-9]* below 0.99' "$work/match.txt")
  if [ "$status" = 0 ]; then
    echo "ok: $name: the sink played the song ($summary)"
  elif [ "$status" = 1 ] && [ "$(sed -n 's/.*sound from [0-9.]* s for \([0-9.]*\) s.*/\1/p' "$work/match.txt" |
                                 awk '{ print ($1 >= 2) }')" = 1 ] &&
       echo "$summary" | awk '{ exit !($2 >= 8 && $(NF - 2) * 4 <= $2) }'; then
    echo "ok: $name: the sink played the song, with dropouts ($summary)"
  else
    failed "$name: the sound reaching the sink is not the song: $(tr '\n' ' ' <"$work/match.txt" | cut -c1-400)"
  fi
}
# record_sink NAME PID: 4 s of the sink once the show's clock advances; gives
# up when the page reports an error or process PID (the visit) has ended.
clock_or_end() {
  [ -s "$reports/clock.txt" ] || [ -s "$reports/error.txt" ] || ! kill -0 "$1" 2>/dev/null
}
clock_advances() {  # two clock reports with different music times
  [ "$(awk '{ print $1 }' "$reports/clock.txt" 2>/dev/null | sort -u | wc -l)" -ge 2 ]
}
advances_or_end() {
  clock_advances || [ -s "$reports/error.txt" ] || ! kill -0 "$1" 2>/dev/null
}
record_sink() {
  wait_for 60 clock_or_end "$2" && [ -s "$reports/clock.txt" ] && wait_for 10 advances_or_end "$2" &&
    timeout 4 parec -d engines_null.monitor --format=s16le --rate=44100 --channels=2 --raw "$work/sound-$1.raw"
}

clock_reports() {  # clock_reports N: the page has sent at least N clock reports
  [ "$(wc -l <"$reports/clock.txt")" -ge "$1" ]
}
window_of() {  # window_of: the largest visible window named after the page
  local id
  for id in $(xdotool search --onlyvisible --name 'Quicksilver Hour' 2>/dev/null); do
    xdotool getwindowgeometry "$id" 2>/dev/null | awk -v id="$id" '/Geometry:/ { split($2, s, "x"); print s[1] * s[2], id, s[1], s[2] }'
  done | sort -n | tail -1 | cut -d' ' -f2-
}
firefox_start() {
  firefox_profile
  setsid firefox-esr --no-remote --profile "$profile" --kiosk "$url" >>"$work/firefox.log" 2>&1 &
  local browser=$! window
  if wait_for 60 grep -qx start "$reports/screen.txt"; then
    sleep 0.5
    import -window root "$shots/firefox-start.png"
    read -r id w h <<<"$(window_of)"
    # A window that has only just been mapped on a busy machine can miss a
    # click before it takes input; the viewer would click again. The start
    # screen must still be up (no error) for a second click to count.
    local try
    for try in 1 2 3; do
      xdotool mousemove --window "$id" $((w / 2)) $((h / 3)) click 1
      wait_for 10 clock_or_end "$browser" && break
      echo "   (firefox: no clock 10 s after click $try on window '$id' ${w}x$h;" \
           "the page's screens: $(tr '\n' ' ' <"$reports/screen.txt"))"
    done
    if [ ! -s "$reports/clock.txt" ]; then
      import -window root "$shots/firefox-no-start.png"
      echo "   (firefox: the windows: $(xdotool search --onlyvisible --name . 2>/dev/null | while read -r w; do
             printf '%s "%s" %s; ' "$w" "$(xdotool getwindowname "$w")" \
               "$(xdotool getwindowgeometry "$w" | awk '/Geometry/ { print $2 }')"; done))"
      echo "   (firefox: its last lines: $(tail -5 "$work/firefox.log" | tr '\n' ' ' | cut -c1-600))"
    fi
    record_sink firefox "$browser"
    wait_for 10 clock_reports 8
    import -window root "$shots/firefox-show.png"
  fi
  stop_browser "$browser"
}
firefox_start
playing firefox "$(keep_reports firefox-start)"
# Messages of the pages (not of the browser's own modules, whose lines start
# with their name): console.error of a string or an error, uncaught errors.
if grep -E "^console\.error: (\"|[A-Za-z]*Error\b)|^JavaScript error: http://127\.0\.0\.1:$port/" "$work/firefox.log" >&2; then
  failed "a page logged an error in Firefox's console"
else
  echo "ok: no page logged an error in Firefox's console"
fi
took "Firefox"

# 2, 3. WebKit.
driver_port=$(free_port)
WebKitWebDriver --port="$driver_port" >"$work/webkit.log" 2>&1 &
driver_pid=$!
wait_for 10 curl -s "http://127.0.0.1:$driver_port/status" || failed "WebKitWebDriver did not start"
webkit() {  # webkit MODE QUERY SECONDS [SHOTS]
  REPORTS=$reports python3 "$here/webkit_page.py" "http://127.0.0.1:$driver_port" "$url&$2" "$1" "$3" "${4:-}" ||
    failed "WebKit could not be driven"
}
for threads in "" 0; do
  webkit frames "frames=$sampled&stage=final&seed=12345${threads:+&threads=$threads}" 120
  same_frames "WebKit, $([ -n "$threads" ] && echo "threads=$threads" || echo "the build the page picks")" \
    "$(keep_reports "webkit-frames-${threads:-auto}")" "$work/sampled.txt"
done
webkit start "" 60 "$shots/webkit" &
webkit_pid=$!
record_sink webkit "$webkit_pid"
wait "$webkit_pid"
playing webkit "$(keep_reports webkit-start)"
took "WebKit"

# 4. Every request the pages made was answered.
if awk '$1 !~ /^[23][0-9][0-9]$/' "$work/requests.log" | grep . >&2; then
  failed "requests failed (status, method, path above)"
else
  echo "ok: all $(wc -l <"$work/requests.log") requests of the pages answered"
fi

# 5. Picture minus heard sound, in Chromium and in Firefox. Lip sync is lost
#    to the eye at about 45 ms either way; the desktop program lies within
#    10 ms.
for browser in chromium firefox; do
  "$root/tools/web_av_offset.sh" --seconds 6 "$browser" "$page" >"$work/offset.txt" 2>"$work/offset.err"
  offset=$(sed -n 's/^  offset at picture changes: \([-+0-9.]*\) ms.*/\1/p' "$work/offset.txt" | tail -1)
  if [ -z "$offset" ]; then
    failed "$browser: web_av_offset.sh measured nothing: $(tail -3 "$work/offset.err")"
  elif awk -v o="$offset" 'BEGIN { exit !(o <= 30 && o >= -30) }'; then
    echo "ok: $browser: picture minus sound $offset ms (within 30 ms either way)"
  else
    grep -E '^  (sound|picture minus sound|at picture|offset)' "$work/offset.txt" >&2
    failed "$browser: the picture is $offset ms off the sound"
  fi
  took "picture against sound in $browser"
done

[ "$failures" = 0 ] || { echo "$failures check(s) of the browser engines failed" >&2; exit 1; }
echo "ok: every check of the browser engines passed"
