# The live clock advances every frame: a "win" run playing through a real
# sound server (a private PulseAudio with a null sink) is recorded at 60
# frames per second with the info overlay on, and read_overlay_time reads the
# TimeMs of every captured frame and checks that it seldom repeats (at most
# 10 % of new pictures), never goes back and does not jump by more than 40 ms.
# Escape then ends the run with status 0.
#
# A clock that moves in steps of one sound buffer (46.4 ms) repeats its time
# in about 60 % of the pictures and jumps 46-47 ms. On a loaded machine the
# demo and the recorder stall now and then; the tool allows for the stalls it
# can see (see MeasureClock), and 1 % of the steps may still exceed 40 ms:
# with other demos running (load average 5 to 11 on two cores) a smooth clock
# showed up to 0.5 %, the stepped one 11 %. ctest runs this test alone.
#
# The tool is built next to the executable (both in the build's binary
# directory).
set -u
exe=$1
record_seconds=15
source "$(dirname "$0")/../../harness/lib.sh"
tool=$(dirname "$exe")/read_overlay_time
[ -x "$tool" ] || fail "$tool is missing (cmake --build BUILD_DIR --target read_overlay_time)"
command -v ffmpeg >/dev/null || fail "ffmpeg is not installed (Debian: apt-get install ffmpeg)"
enter_work_directory
start_private_pulse

SDL_AUDIODRIVER=pulseaudio "$exe" win >stdout.txt 2>stderr.txt &
pid=$!
# A failing check must not leave the demo running.
trap 'kill -9 "$pid" 2>/dev/null; stop_private_pulse; cd /; rm -rf "$work"' EXIT
wait_for 30 window_title_matches '^[0-9]+ cores  FPS: ' ||
  fail "the FPS title never appeared; stdout: $(cat stdout.txt); stderr: $(cat stderr.txt)"
id=$(window_id 'cores  FPS: ')
eval "$(xdotool getwindowgeometry --shell "$id")"  # X, Y, WIDTH, HEIGHT
[ "${WIDTH}x${HEIGHT}" = 640x320 ] || fail "the window is ${WIDTH}x${HEIGHT}, not 640x320"
press_key e i || fail "cannot send keys to the window"
sleep 1

# Passthrough: every frame is one grab of the screen (ffmpeg's default for raw
# output would repeat or drop grabs to keep an even 60 a second). showinfo
# logs the moment of every grab, so that grabs delayed by a busy machine are
# allowed larger steps; the log line of a frame is written before the frame.
start=$SECONDS
ffmpeg -nostdin -hide_banner -nostats -loglevel info -f x11grab -draw_mouse 0 -framerate 60 -video_size 640x320 \
  -i "$DISPLAY+$X,$Y" -t "$record_seconds" -vf showinfo=checksum=0 -fps_mode passthrough -enc_time_base -1 \
  -f rawvideo -pix_fmt rgb24 - 2>grabs.log |
  "$tool" --size 640x320 --check --grab-log grabs.log --max-large-step-percent 1 >figures.txt 2>tool.txt
statuses=("${PIPESTATUS[@]}")
elapsed=$((SECONDS - start))
cat figures.txt
kill -0 "$pid" 2>/dev/null || fail "the demo ended during the recording; stderr: $(cat stderr.txt)"
press_key Escape
wait_exit "$pid" 10
[ "${statuses[0]}" = 0 ] || fail "ffmpeg failed (status ${statuses[0]}): $(grep -v showinfo grabs.log)"
[ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS; stderr: $(cat stderr.txt)"

# The recording itself must be sound, or the figures mean nothing: close to
# 60 grabs a second, and enough new pictures among them to see the old clock's
# 46 ms jumps as repeats (about 21 a second).
counts=$(sed -n 's/^frames: \([0-9]*\) captured in [0-9.]* s, \([0-9]*\) new pictures.*/\1 \2/p' figures.txt)
[ -n "$counts" ] || fail "read_overlay_time printed no figures: $(cat tool.txt)"
read -r frames pictures <<<"$counts"
echo "recording took ${elapsed} s"
[ "$frames" -ge $((record_seconds * 54)) ] ||
  fail "ffmpeg grabbed only $frames frames in $record_seconds s, fewer than 54 a second"
[ "$pictures" -ge $((record_seconds * 30)) ] ||
  fail "only $pictures new pictures in $record_seconds s were captured, fewer than 30 a second"
[ "${statuses[1]}" = 0 ] || fail "the live clock is not smooth: $(grep '^result' figures.txt) $(cat tool.txt)"
echo "ok: the live clock advanced smoothly over $pictures pictures"
