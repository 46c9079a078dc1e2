#!/usr/bin/env bash
# Counts the sound drop-outs of live "win" runs. Each run starts a private
# PulseAudio server with a null sink, records the sink's monitor with parec and
# plays the demo into it under its own virtual X server for S seconds, then
# presses Escape. With --load chromium, headless Chromium meanwhile opens a
# local page that computes for about a second, 4 to 8 times at spaced moments.
#
# A gap is a run of at least 5 ms of digital silence (both channels exactly 0)
# after the music's first sound and before the demo's sound ends (the silence
# that runs on to the end of the recording is the demo having ended). Silence
# where the decoded track itself is silent for 5 ms or more (only from
# 163.27 s to its end, after the show) is not a gap. Each gap is printed with
# its time in the recording, its song time and its length, then the count per
# run and in total, and the times of the sound server's underrun messages.
#
# Usage: tools/audio_gap_check.sh [--runs N] [--seconds S] [--load chromium|none]
#                                 [--demo-prefix CMD] [--server-adjust CMD] [--keep DIR] EXE
#   --runs N             number of runs (default 1)
#   --seconds S          how long each run plays before Escape (default 45)
#   --load chromium      start headless Chromium 4-8 times during each run (default none)
#   --demo-prefix CMD    start the demo as CMD EXE win, e.g. 'nice -n 10'
#   --server-adjust CMD  once the sound server is up, run CMD SERVER_PID, e.g.
#                        'chrt -r -p 10' (the server sets its own priorities at
#                        start, so a prefix would not last)
#   --keep DIR           keep each run's recording, the server's debug log, the
#                        demo's output and a snapshot of the threads' scheduling
#                        (taken 3 s after the window appears) in DIR/run-N
# Exit status: 0 when every run played (gaps or not), 1 when a run failed
# (no sound recorded, the demo failed or hung), 2 on bad arguments or a
# missing program.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
track=$root/build/release/assets/generated/music.mp3
rate=44100
min_gap_frames=$(((rate * 5 + 999) / 1000))  # 5 ms, rounded up to whole frames
track_tolerance_frames=$((rate / 2))         # the song position is known to a few gaps' length

runs=1 seconds=45 load=none demo_prefix='' server_adjust='' keep='' exe=''

usage() {
  sed -n '/^# Usage:/,/^# Exit status/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
}

die() {
  echo "audio_gap_check: $*" >&2
  exit 2
}

need() {  # need COMMAND DEBIAN_PACKAGE
  command -v "$1" >/dev/null || die "$1 is not installed (Debian: apt-get install $2)"
}

positive() {  # positive NAME VALUE
  [[ $2 =~ ^[1-9][0-9]*$ ]] || die "$1 needs a positive whole number, got '$2'"
}

parse_arguments() {
  while [ $# -gt 0 ]; do
    case $1 in
      --runs | --seconds | --load | --demo-prefix | --server-adjust | --keep)
        [ $# -ge 2 ] || die "$1 needs a value"
        case $1 in
          --runs) runs=$2 ;;
          --seconds) seconds=$2 ;;
          --load) load=$2 ;;
          --demo-prefix) demo_prefix=$2 ;;
          --server-adjust) server_adjust=$2 ;;
          --keep) keep=$2 ;;
        esac
        shift 2 ;;
      -h | --help) usage ;;
      -*) die "unknown option '$1' (see --help)" ;;
      *) [ -z "$exe" ] || die "more than one EXE given: '$exe' and '$1'"
         exe=$1; shift ;;
    esac
  done
  [ -n "$exe" ] || usage
  positive --runs "$runs"
  positive --seconds "$seconds"
  [ "$seconds" -ge 5 ] || die "--seconds must be at least 5"
  case $load in chromium | none) ;; *) die "--load must be chromium or none, got '$load'" ;; esac
  if [ ! -f "$exe" ] || [ ! -x "$exe" ]; then die "EXE '$exe' is not an executable file"; fi
  [ -r "$track" ] || die "the track $track is missing (build the target generated_assets)"
  if [ -n "$keep" ]; then mkdir -p "$keep" || die "cannot create --keep directory '$keep'"; fi
}

check_programs() {
  need pulseaudio pulseaudio
  need parec pulseaudio-utils
  need pactl pulseaudio-utils
  need xvfb-run xvfb
  need xdotool xdotool
  need ffmpeg ffmpeg
  need od coreutils
  need awk mawk
  if [ "$load" = chromium ] && ! command -v chromium >/dev/null; then
    # shellcheck source=tools/deps.sh
    source "$root/tools/deps.sh"
    qs_install_packages "${QS_LOAD_PACKAGES[@]}" || die "could not install ${QS_LOAD_PACKAGES[*]}"
    need chromium chromium
  fi
}

# silence_runs FILE: reads raw s16le stereo and prints "first F" for the first
# frame with a non-zero sample, "run START LENGTH" for every later run of at
# least min_gap_frames all-zero frames, "tail START LENGTH" for the all-zero
# run that reaches the end of the file, and "frames N".
silence_runs() {
  od -An -v -td2 -w4 "$1" | awk -v min="$min_gap_frames" '
    BEGIN { first = -1; zero_from = -1 }
    {
      frame = NR - 1
      if ($1 == 0 && $2 == 0) {
        if (first >= 0 && zero_from < 0) zero_from = frame
      } else if (first < 0) {
        first = frame
        print "first", first
      } else if (zero_from >= 0) {
        if (frame - zero_from >= min) print "run", zero_from, frame - zero_from
        zero_from = -1
      }
    }
    END {
      if (zero_from >= 0) print "tail", zero_from, NR - zero_from
      print "frames", NR
    }'
}

# The track's own silences, in song frames (the song's frame 0 is its first
# sound), once for all runs.
analyse_track() {
  ffmpeg -v error -nostdin -i "$track" -f s16le -ac 2 -ar "$rate" "$work/track.raw" ||
    die "ffmpeg could not decode $track"
  silence_runs "$work/track.raw" | awk '
    $1 == "first" { first = $2 }
    $1 == "run" || $1 == "tail" { print $2 - first, $3 }' >"$work/track.silences"
  rm -f "$work/track.raw"
}

# classify_gaps RUNS_FILE: prints every gap of a recording and "gaps N" last.
# The song position of a recording frame is its distance from the music's
# first sound less the gaps before it (the stream resumes where it stopped).
classify_gaps() {
  awk -v rate="$rate" -v tol="$track_tolerance_frames" '
    FILENAME == ARGV[1] { quiet_from[++quiet_count] = $1; quiet_to[quiet_count] = $1 + $2; next }
    $1 == "first" { first = $2; printf "  music starts at %.3f s of the recording\n", first / rate }
    $1 == "run" {
      song = $2 - first - lost
      for (i = 1; i <= quiet_count; i++)
        if (song < quiet_to[i] + tol && song + $3 > quiet_from[i] - tol) {
          printf "  silence at %.3f s (%.1f ms) is the track'"'"'s own\n", $2 / rate, $3 * 1000 / rate
          next
        }
      printf "  gap at %.3f s (song %.3f s): %.1f ms\n", $2 / rate, song / rate, $3 * 1000 / rate
      lost += $3
      gaps++
    }
    $1 == "tail" { printf "  the demo'"'"'s sound ends at %.3f s\n", $2 / rate }
    END { print "gaps", gaps + 0 }' "$work/track.silences" "$1"
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

start_server() {  # start_server DIR: sets server_pid and server_start_ms
  local dir=$1 adjust i
  printf 'load-module module-null-sink sink_name=qs_null\n%s\nset-default-sink qs_null\n' \
    "load-module module-native-protocol-unix socket=$dir/native auth-anonymous=1" >"$dir/default.pa"
  # As root pulseaudio warns that it is not meant to run as root; that is fine.
  HOME=$dir XDG_RUNTIME_DIR=$dir pulseaudio -n -F "$dir/default.pa" --daemonize=no \
    --exit-idle-time=-1 --log-level=debug --log-time=1 --log-target="file:$dir/pulse.log" 2>"$dir/pulse.err" &
  server_pid=$!
  server_start_ms=$(now_ms)
  for ((i = 0; i < 100; i++)); do
    PULSE_SERVER=unix:$dir/native pactl info >/dev/null 2>&1 && break
    sleep 0.1
  done
  if [ "$i" -eq 100 ]; then
    echo "the private PulseAudio server did not start: $(cat "$dir/pulse.err" "$dir/pulse.log" 2>/dev/null)" >&2
    stop_pid "$server_pid"; server_pid=''
    return 1
  fi
  [ -n "$server_adjust" ] || return 0
  read -ra adjust <<<"$server_adjust"
  "${adjust[@]}" "$server_pid" >/dev/null || { echo "'$server_adjust $server_pid' failed" >&2; return 1; }
}

# Launches headless Chromium 4 to 8 times, one launch in each equal slot of
# the run at a random moment in the slot's first half; each opens the page
# that computes for about a second and ends. Launch times go to DIR/load.txt.
run_load() {  # run_load DIR
  local dir=$1 count=$((4 + RANDOM % 5)) i at wait_ms
  local slot=$(((seconds - 4) * 1000 / count))
  local start
  start=$(now_ms)
  for ((i = 0; i < count; i++)); do
    at=$((2000 + i * slot + RANDOM % (slot / 2 + 1)))
    wait_ms=$((start + at - $(now_ms)))
    [ "$wait_ms" -gt 0 ] && sleep "$((wait_ms / 1000)).$(printf '%03d' $((wait_ms % 1000)))"
    echo $(($(now_ms) - server_start_ms)) >>"$dir/load.txt"
    (
      profile=$(mktemp -d)
      timeout 30 chromium --headless=new --no-sandbox --disable-gpu --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync \
        --user-data-dir="$profile" --dump-dom "file://$work/busy.html" >/dev/null 2>&1
      rm -rf "$profile"
    ) &
  done
  wait
}

write_busy_page() {
  cat >"$work/busy.html" <<'EOF'
<!doctype html>
<html><body><p id="result">computing</p>
<script>
// About one second of arithmetic on the page's main thread.
const end = performance.now() + 1000;
let x = 1;
while (performance.now() < end)
  for (let i = 0; i < 100000; ++i) x = (x * 1103515245 + 12345) % 2147483648;
document.getElementById('result').textContent = 'done ' + x;
</script></body></html>
EOF
}

# Runs inside the run's virtual X server: starts the demo, snapshots the
# threads' scheduling 3 s after the window appears, presses Escape after
# QS_SECONDS (unless the demo ended by itself) and writes the exit status.
# Arguments: the demo's command line without "win".
# shellcheck disable=SC2016  # expanded by the inner shell
demo_script='
  "$@" win >"$QS_DIR/demo.out" 2>"$QS_DIR/demo.err" &
  pid=$!
  started=$SECONDS
  (
    id=
    while [ -z "$id" ] && kill -0 "$pid" 2>/dev/null && [ $((SECONDS - started)) -lt 30 ]; do
      sleep 0.1
      id=$(xdotool search --name "cores  FPS" 2>/dev/null | head -n 1)
    done
    sleep 3
    ps -L -o pid,tid,cls,rtprio,ni,pcpu,comm -p "$pid,$QS_SERVER_PID" >"$QS_DIR/threads.txt" 2>&1
    while kill -0 "$pid" 2>/dev/null && [ $((SECONDS - started)) -lt "$QS_SECONDS" ]; do sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then
      [ -n "$id" ] && xdotool windowfocus "$id" 2>/dev/null
      xdotool key Escape
    fi
    for ((i = 0; i < 200; i++)); do kill -0 "$pid" 2>/dev/null || exit 0; sleep 0.1; done
    echo "the demo did not end within 20 s of Escape; killed" >>"$QS_DIR/demo.err"
    kill -9 "$pid"
  ) &
  wait "$pid"
  echo $? >"$QS_DIR/status"
  wait
'

play_demo() {  # play_demo DIR
  local dir=$1 prefix
  read -ra prefix <<<"$demo_prefix"
  QS_DIR=$dir QS_SECONDS=$seconds QS_SERVER_PID=$server_pid PULSE_SERVER=unix:$dir/native \
    SDL_AUDIODRIVER=pulseaudio xvfb-run -a -s "-screen 0 1280x720x24" \
    bash -c "$demo_script" demo "${prefix[@]}" "$exe" >/dev/null 2>&1
}

stop_pid() {  # stop_pid PID: ends a process this script started and reaps it
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}

# The server's log times (seconds since it started) are matched to the
# recording at the demo's end: the stream running dry at the frame where the
# recording's final silence starts. That moment is the server's last underrun
# message when one comes within 0.5 s before the stream is freed, else (a
# stream with more buffered sound may be freed before it runs dry) the moment
# the stream is freed.
# log_offset DIR: prints what to add to a log time to get a recording time.
log_offset() {
  local tail_frame
  tail_frame=$(awk '$1 == "tail" { print $2 }' "$1/silences")
  grep -E 'Implicit underrun|Freeing input' "$1/pulse.log" | tr '()|' '   ' |
    awk -v tail="${tail_frame:-0}" -v rate="$rate" '
      /Implicit underrun/ { underrun = $1 }
      /Freeing input/ && !freed { freed = $1 }
      END {
        end = (underrun != "" && underrun <= freed && freed - underrun < 0.5) ? underrun : freed
        printf "%.3f", tail / rate - end
      }'
}

# server_underruns DIR OFFSET: the recording times of the server's underrun
# messages before the demo's sound ends (the one at its end is not listed).
server_underruns() {
  local tail_frame
  tail_frame=$(awk '$1 == "tail" { print $2 }' "$1/silences")
  grep 'Implicit underrun' "$1/pulse.log" | tr '()|' '   ' |
    awk -v offset="$2" -v end="$(awk -v f="${tail_frame:-0}" -v r="$rate" 'BEGIN { print f / r - 0.005 }')" '
      $1 + offset < end { printf " %.3f", $1 + offset }'
}

# load_times DIR OFFSET: " (Chromium at T1 T2 ... s)" in recording times.
load_times() {
  [ -f "$1/load.txt" ] || return 0
  awk -v offset="$2" '{ t = t sprintf(" %.1f", $1 / 1000 + offset) } END { printf " (Chromium at%s s)", t }' "$1/load.txt"
}

run_once() {  # run_once INDEX: plays and reports one run; sets run_gaps
  local dir=$work/run-$1 status offset underruns result=0
  run_gaps=0
  mkdir -p "$dir"
  start_server "$dir" || return 1
  PULSE_SERVER=unix:$dir/native parec -d qs_null.monitor --latency-msec=20 --raw --format=s16le --rate=$rate --channels=2 \
    >"$dir/recording.raw" 2>"$dir/parec.err" &
  parec_pid=$!
  if [ "$load" = chromium ]; then
    run_load "$dir" &
    load_pid=$!
  fi
  play_demo "$dir"
  [ -z "$load_pid" ] || wait "$load_pid"  # every launch is due before Escape
  load_pid=''
  sleep 0.5
  stop_pid "$parec_pid"; parec_pid=''
  stop_pid "$server_pid"; server_pid=''

  status=$(cat "$dir/status" 2>/dev/null || echo none)
  silence_runs "$dir/recording.raw" >"$dir/silences"
  offset=$(log_offset "$dir")
  echo "run $1/$runs: load $load$(load_times "$dir" "$offset"), demo exit status $status," \
    "$(uptime | sed 's/.*load average/load average/')"
  classify_gaps "$dir/silences" >"$dir/gaps"
  grep -v '^gaps ' "$dir/gaps"
  underruns=$(server_underruns "$dir" "$offset")
  echo "  server log: underruns of the demo's stream at:${underruns:- none}${underruns:+ s}"
  run_gaps=$(awk '$1 == "gaps" { print $2 }' "$dir/gaps")
  echo "  run $1: $run_gaps gap(s)"
  if [ "$status" != 0 ]; then
    echo "  FAILED: the demo ended with status $status: $(tail -n 3 "$dir/demo.err")" >&2
    result=1
  fi
  if ! grep -q '^first ' "$dir/silences"; then
    echo "  FAILED: no sound was recorded: $(cat "$dir/parec.err")" >&2
    result=1
  fi
  if [ -n "$keep" ]; then
    rm -f "$dir/native"
    rm -rf "$keep/run-$1"
    cp -r "$dir" "$keep/run-$1"
  fi
  rm -rf "$dir"
  return "$result"
}

cleanup() {
  stop_pid "${load_pid:-}"
  stop_pid "${parec_pid:-}"
  stop_pid "${server_pid:-}"
  rm -rf "$work"
}

main() {
  parse_arguments "$@"
  check_programs
  work=$(mktemp -d)
  server_pid='' parec_pid='' load_pid=''
  trap cleanup EXIT
  trap 'exit 130' INT TERM
  write_busy_page
  analyse_track
  local i total=0 with_gaps=0 failed=0
  for ((i = 1; i <= runs; i++)); do
    if run_once "$i"; then
      total=$((total + run_gaps))
      [ "$run_gaps" -gt 0 ] && with_gaps=$((with_gaps + 1))
    else
      failed=$((failed + 1))
    fi
  done
  echo "total: $total gap(s) in $runs run(s) of ${seconds} s with load $load; runs with gaps: $with_gaps; failed runs: $failed"
  [ "$failed" -eq 0 ]
}

main "$@"
