# Shared helpers of the end-to-end tests. Each test runs inside its own
# virtual X server (harness/with_display.py) with SDL's dummy audio
# driver, which plays in real time so the music position advances.

export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

# Runs the rest of the test in a fresh directory, removed when the test ends.
enter_work_directory() {
  work=$(mktemp -d)
  trap 'cd /; rm -rf "$work"' EXIT
  cd "$work"
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# test_library EXE NAME: the path of the preloadable library libNAME.so that
# the build puts beside the demo; fails the test when it is missing.
test_library() {
  local path
  path=$(dirname "$1")/lib$2.so
  [ -f "$path" ] || fail "missing $path"
  echo "$path"
}

# wait_for SECONDS COMMAND...: polls COMMAND every 0.1 s until it succeeds.
wait_for() {
  local seconds=$1; shift
  local tries=$((seconds * 10))
  for ((i = 0; i < tries; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

window_title_matches() {  # window_title_matches REGEX
  local id
  for id in $(xdotool search --name . 2>/dev/null); do
    xdotool getwindowname "$id" 2>/dev/null | grep -Eq "$1" && return 0
  done
  return 1
}

window_id() {  # window_id REGEX
  local id
  for id in $(xdotool search --name . 2>/dev/null); do
    if xdotool getwindowname "$id" 2>/dev/null | grep -Eq "$1"; then echo "$id"; return 0; fi
  done
  return 1
}

# press_key KEY...: focuses the demo's window and sends the keys to it.
press_key() {
  local id
  id=$(window_id '^(Demo|[0-9]+ cores  FPS: )') || return 1
  xdotool windowfocus "$id" 2>/dev/null
  xdotool key --delay 20 "$@"
}

# wait_exit PID SECONDS: waits for the process and sets EXIT_STATUS to its
# exit status; kills it and fails when it is still running after SECONDS.
wait_exit() {
  local pid=$1 seconds=$2 waited=0
  while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt $((seconds * 10)) ]; do
    # A finished child stays a zombie until waited for; kill -0 still sees it.
    [ "$(ps -o stat= -p "$pid" 2>/dev/null | cut -c1)" = Z ] && break
    sleep 0.1
    waited=$((waited + 1))
  done
  if [ "$waited" -ge $((seconds * 10)) ]; then
    kill -9 "$pid" 2>/dev/null
    fail "the demo did not end within ${seconds} s"
  fi
  wait "$pid"
  EXIT_STATUS=$?
}

# start_private_pulse: starts a PulseAudio server of this test alone, with a
# null sink as its default (the sound goes nowhere, but plays in real time),
# points PULSE_SERVER at it and stops it when the test ends. Call it after
# enter_work_directory (it replaces the EXIT trap with one that does both).
# The server is the checks' one (harness/sound.py), served by
# harness/serve_sound.py until it is sent TERM. Other tests and users
# of pulse on the machine are not disturbed.
start_private_pulse() {
  command -v pulseaudio >/dev/null || fail "pulseaudio is not installed (Debian: apt-get install pulseaudio)"
  python3 "$(dirname "${BASH_SOURCE[0]}")/serve_sound.py" qs_null >"$work/pulse.address" \
    2>"$work/pulse.err" &
  pulse_pid=$!
  trap 'stop_private_pulse; cd /; rm -rf "${work:-}"' EXIT
  wait_for 15 grep -q . "$work/pulse.address" ||
    fail "the private PulseAudio server did not start: $(cat "$work/pulse.err")"
  PULSE_SERVER=$(head -1 "$work/pulse.address")
  export PULSE_SERVER
}

stop_private_pulse() {
  [ -n "${pulse_pid:-}" ] || return 0
  kill "$pulse_pid" 2>/dev/null
  wait "$pulse_pid" 2>/dev/null
  pulse_pid=
}

# compare_dump COUNT: the dump's frames (framedump_*.tga here) from the first
# that equals native render_frames --stage render on are all identical to
# the native ones, at least COUNT of them. Needs native (the native build's
# directory).
compare_dump() {
  local need=$1 count last n name first=-1 same=0
  count=$(ls framedump_*.tga 2>/dev/null | wc -l)
  [ "$count" -gt 0 ] || fail "no frames were written"
  last=$((count - 1))
  "$native/render_frames" --to "$last" --stage render --out native >/dev/null 2>&1 || fail "native render_frames failed"
  for ((n = 0; n < count; n++)); do
    name=$(printf 'framedump_%06d.tga' "$n")
    if cmp -s "$name" "native/$name"; then
      [ "$first" -ge 0 ] || first=$n
      same=$((same + 1))
    elif [ "$first" -ge 0 ]; then
      fail "$name differs from the native frame, after frame $first was identical"
    fi
  done
  echo "$count frames written; frames $first to $last ($same) identical to the native ones"
  [ "$same" -ge "$need" ] || fail "only $same frames identical"
}
