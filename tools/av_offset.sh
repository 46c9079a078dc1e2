#!/usr/bin/env bash
# Measures how far the picture of a live run is ahead of its sound, in one
# command:
#
#   tools/av_offset.sh [--runs N] [--seconds S] [--keep DIR] [--launcher] EXE
#
# Starts its own virtual X server and its own PulseAudio server (a null sink),
# then
#   1. calibrates the recorder: 'av_offset reference' plays the song into the
#      sink and prints each song time in the overlay's digits exactly when the
#      sink begins to play it; 'av_offset record' records that for S seconds;
#   2. N times: runs "EXE win" against the sink (SDL's pulseaudio driver),
#      switches the info overlay on (keys e, i), records S seconds of the show
#      and ends the run with Escape;
#   3. prints, with 'av_offset analyse', the recorder's bias and the
#      calibrated picture minus sound of every run (positive: the picture is
#      ahead), with its uncertainty.
# With --launcher, EXE starts the program to measure in a process of its own
# (a browser showing the page, tools/web_av_offset.sh): its window is the
# 640x320 window that appears on the private display, whichever process made
# it, and a run is ended by a TERM signal to EXE, which ends what it started,
# instead of Escape.
# Defaults: 1 run, 20 seconds. --keep DIR keeps the recordings (and the
# servers' logs) in DIR for a later 'av_offset analyse'. Takes about
# 35 + N * 30 seconds with the default 20 s.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tool="$root/build/release/av_offset"
usage="usage: tools/av_offset.sh [--runs N] [--seconds S] [--keep DIR] [--launcher] EXE"

# Exit status: 0 measured, 1 a measurement failed, 2 a usage error (always
# with its reason).
fail() {
  echo "av_offset.sh: $*" >&2
  exit 1
}

usage_error() {
  printf 'av_offset.sh: %s\n%s\n' "$1" "$usage" >&2
  exit 2
}

# value_of OPTION ARGS...: the option's value, or a usage error.
value_of() {
  [ $# -ge 2 ] && [ -n "$2" ] || usage_error "$1 needs a value"
  printf '%s' "$2"
}

runs=1 seconds=20 keep="" exe="" launcher=""
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$(value_of "$@") || exit 2; shift 2 ;;
    --seconds) seconds=$(value_of "$@") || exit 2; shift 2 ;;
    --keep) keep=$(value_of "$@") || exit 2; shift 2 ;;
    --launcher) launcher=1; shift ;;
    -h|--help) echo "$usage"; exit 0 ;;
    -*) usage_error "unknown option '$1'" ;;
    *) [ -z "$exe" ] || usage_error "one program only ('$exe' and '$1' given)"; exe=$1; shift ;;
  esac
done
[ -n "$exe" ] || usage_error "no program given"
# Whole numbers of a sensible size: at most 100 runs of at most 3600 s.
[[ "$runs" =~ ^[1-9][0-9]{0,2}$ ]] && [ "$runs" -le 100 ] ||
  usage_error "--runs needs a whole number from 1 to 100, not '$runs'"
[[ "$seconds" =~ ^[1-9][0-9]{0,3}$ ]] && [ "$seconds" -le 3600 ] ||
  usage_error "--seconds needs a whole number from 1 to 3600, not '$seconds'"
[ -x "$exe" ] || usage_error "$exe is not an executable"
exe=$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")
for command in xvfb-run pulseaudio xdotool; do
  command -v "$command" >/dev/null || fail "$command is missing (tools/deps.sh lists the packages; ./test.sh installs them)"
done
if [ ! -x "$tool" ]; then
  cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build/release" -j2 --target av_offset >/dev/null || fail "cannot build av_offset"
fi

# Everything below runs inside the virtual X server.
if [ -z "${AV_OFFSET_INSIDE_X:-}" ]; then
  AV_OFFSET_INSIDE_X=1 exec xvfb-run -a -s "-screen 0 1280x720x24" "$0" --runs "$runs" --seconds "$seconds" \
    ${keep:+--keep "$keep"} ${launcher:+--launcher} "$exe"
fi

if [ -n "$keep" ]; then
  mkdir -p "$keep"
  work=$(cd "$keep" && pwd)
else
  work=$(mktemp -d)
fi
pulse_pid="" child_pid=""
cleanup() {
  [ -z "$child_pid" ] || kill "$child_pid" 2>/dev/null || true
  [ -z "$pulse_pid" ] || kill "$pulse_pid" 2>/dev/null || true
  [ -n "$keep" ] || rm -rf "$work"
}
trap cleanup EXIT

# wait_for SECONDS COMMAND...: polls COMMAND every 0.1 s until it succeeds.
wait_for() {
  local tries=$(($1 * 10)); shift
  for ((i = 0; i < tries; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# A private sound server: a null sink at the demo's format as the default.
start_pulse() {
  local dir="$work/pulse"
  mkdir -p "$dir"
  printf 'load-module module-null-sink sink_name=av_null rate=44100 format=s16le channels=2\n%s\n%s\n' \
    "load-module module-native-protocol-unix socket=$dir/native auth-anonymous=1" "set-default-sink av_null" \
    >"$dir/default.pa"
  HOME=$dir XDG_RUNTIME_DIR=$dir pulseaudio -n -F "$dir/default.pa" --daemonize=no --exit-idle-time=-1 \
    --log-target="file:$dir/pulse.log" >/dev/null 2>&1 &
  pulse_pid=$!
  wait_for 10 test -S "$dir/native" || fail "the sound server did not start (see $dir/pulse.log)"
  export PULSE_SERVER="unix:$dir/native"
}

# Waits up to 10 s for the child to end (the demo after Escape), then kills it.
stop_child() {
  local waited=0
  while kill -0 "$child_pid" 2>/dev/null && [ "$waited" -lt 100 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  kill "$child_pid" 2>/dev/null || true
  wait "$child_pid" 2>/dev/null || true
  child_pid=""
}

# One recording of the reference; false when its stream ran dry (on a busy
# machine), which spoils its pictures for a moment.
record_reference() {
  local dir=$1
  rm -rf "$dir"
  mkdir -p "$dir"
  "$tool" reference --seconds $((seconds + 4)) --log "$dir/reference.tsv" >"$dir/reference.out" \
    2>"$dir/reference.err" &
  child_pid=$!
  wait_for 20 grep -q '^window ' "$dir/reference.out" || fail "the reference window did not appear: $(cat "$dir/reference.err")"
  sleep 1.5  # the song plays and the pictures have begun
  "$tool" record --window "$(awk '/^window /{print $2}' "$dir/reference.out")" --seconds "$seconds" --out "$dir" \
    || fail "recording the reference failed"
  wait "$child_pid" || fail "the reference failed: $(cat "$dir/reference.err")"
  child_pid=""
  cat "$dir/reference.err" >&2
  grep -q ' 0 underflows' "$dir/reference.err"
}

calibrate() {
  local attempt
  for attempt in 1 2 3; do
    record_reference "$work/calibration" && return 0
    echo "the reference's stream ran dry (the machine is busy); the median copes, but trying again" >&2
  done
}

demo_window() {  # the demo's 640x320 window
  local id ids
  if [ -n "$launcher" ]; then
    ids=$(xdotool search --onlyvisible --name . 2>/dev/null)
  else
    ids=$(xdotool search --pid "$child_pid" 2>/dev/null)
  fi
  for id in $ids; do
    xdotool getwindowgeometry "$id" 2>/dev/null | grep -q 'Geometry: 640x320' && { echo "$id"; return 0; }
  done
  return 1
}

record_demo() {
  local dir="$work/run$1" id
  mkdir -p "$dir"
  (cd "$dir" && SDL_AUDIODRIVER=pulseaudio exec "$exe" win >demo.out 2>demo.err) &
  child_pid=$!
  # A browser loads the page and is started before its window is made 640x320.
  wait_for "$([ -n "$launcher" ] && echo 90 || echo 30)" demo_window ||
    fail "run $1: the demo's window did not appear: $(cat "$dir/demo.err")"
  id=$(demo_window)
  sleep 1.5  # the demo starts its music a second after its window
  xdotool windowfocus "$id"
  xdotool key --delay 20 e i
  sleep 0.5
  "$tool" record --window "$id" --seconds "$seconds" --out "$dir" || fail "run $1: recording failed"
  if [ -n "$launcher" ]; then
    kill "$child_pid" 2>/dev/null || true
  else
    xdotool windowfocus "$id" key Escape 2>/dev/null || true
  fi
  stop_child
}

start_pulse
echo "calibrating the recorder ($seconds s)" >&2
calibrate
run_dirs=()
for ((n = 1; n <= runs; n++)); do
  echo "run $n of $runs: $exe win ($seconds s)" >&2
  record_demo "$n"
  run_dirs+=("$work/run$n")
done
"$tool" analyse --calibration "$work/calibration" "${run_dirs[@]}"
