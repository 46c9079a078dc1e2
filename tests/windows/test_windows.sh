#!/usr/bin/env bash
# The Windows programs under Wine, against the native build of the same tree:
#
#   tests/windows/test_windows.sh WINDOWS_BUILD WINDOWS_X86_BUILD NATIVE_BUILD
#
# WINDOWS_BUILD (64-bit) and WINDOWS_X86_BUILD (32-bit) hold quicksilver.exe,
# render_frames.exe, bench_frame.exe and decode_music.exe
# (tools/windows_build.sh x86_64, i686); NATIVE_BUILD holds render_frames,
# match_recording, read_overlay_time, av_offset and tests/send_close of the
# native release build (tools/av_offset.sh uses the one in build/release).
#
# Everything runs in one virtual X server (xvfb-run, started here), one fresh
# Wine prefix made once in a temporary directory, and one private PulseAudio
# server with a null sink (as the desktop's live-clock test). The checks:
#   1. quicksilver.exe (64- and 32-bit) is one file of at most 10 MB that
#      needs no DLL but Windows' own, and no code of the three programs moves
#      32- or 64-byte vectors with instructions that fault on a stack slot
#      aligned to 16 bytes only; it is a program of the windows subsystem
#      without a link time stamp, and carries its icon (16 to 256 px), its
#      version information and its manifest (per-monitor DPI awareness, the
#      supported Windows versions), read back by pe_resources.py; the tools
#      stay console programs;
#   2. render_frames.exe writes one frame of every scene, raytraced and final,
#      byte for byte as the native render_frames does, on the AVX-512 and the
#      AVX2 path (where the processor has them) and with the SSE2 path forced;
#   3. the song as the program decodes it is the Linux decode from the same
#      first sample, to within the decoders' rounding;
#   4. a dump run with the effect banks switched off (keys e, r) writes frame
#      files byte for byte as native render_frames --stage render, then Escape
#      ends it with status 0;
#   5. a "win" run opens a 640x320 window whose screenshot is lit; 12 s of the
#      null sink, recorded while nothing else of the test runs, are the song
#      (block by block cross-correlation; no gap of 5 ms or more when the
#      machine is quiet, load average below its processors); then TimeMs read off
#      10 s of window grabs advances smoothly; Escape ends it with status 0;
#   6. the picture minus the sound, measured by tools/av_offset.sh, lies
#      within 50 ms either way;
#   7. in edit mode Space pauses the show and resumes it, Page Up moves it 5 s
#      on, and closing the window ends the program with status 0;
#      when the sound server goes away, the show runs on to Escape;
#   8. full screen covers the screen: the picture letterboxed in black, with
#      hard pixel edges; a window resized to 900x300 letterboxes it too;
#   9. failures: no audio device gives plain words, then its line, and
#      status 1; music the system
#      cannot decode gives its line, the show runs silently to Escape (status
#      0) and says why in the bar below the picture; render_frames.exe
#      refuses a bad argument with status 2;
#  10. started without a console or a file for its lines (as a double-click
#      does), a failure that ends the program is shown in a message box, the
#      plain words first (no sound device: Wine's trace gives the text);
#  11. desktop manners: the display is kept awake from the start and released
#      at the end (the calls, as Wine's trace shows them); a minimised live
#      run draws nothing (its processor time) while its clock goes on;
#      Alt+Enter switches the window to full screen and back;
#  12. a dump onto a full disk (a 1 MiB tmpfs) and into a read-only folder
#      ends with its line and status 2, no abort, the earlier files complete
#      and nothing of the failing one; a dump replaces an earlier run's file;
#  13. the 32-bit build: sampled frames byte for byte as the native ones on
#      every instruction set the processor has, and a live window whose
#      sound is the song.
# Every check runs; the figures are printed; the status is 1 when any failed.
set -u
if [ -z "${QS_WINDOWS_TEST_DISPLAY:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "FAIL: xvfb-run is not installed" >&2; exit 1; }
  exec env QS_WINDOWS_TEST_DISPLAY=1 xvfb-run -a -s "-screen 0 1280x720x24" bash "$0" "$@"
fi
[ $# -eq 3 ] || { echo "usage: tests/windows/test_windows.sh WINDOWS_BUILD WINDOWS_X86_BUILD NATIVE_BUILD" >&2; exit 2; }
win=$(cd "$1" && pwd) || exit 2
win32=$(cd "$2" && pwd) || exit 2
native=$(cd "$3" && pwd) || exit 2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e/lib.sh"
source "$here/wine.sh"
started=$SECONDS

for tool in "$win/quicksilver.exe" "$win/render_frames.exe" "$win/decode_music.exe" "$win32/quicksilver.exe" \
            "$win32/render_frames.exe" "$native/render_frames" \
            "$native/match_recording" "$native/read_overlay_time" "$native/tests/send_close" "$native/av_offset"; do
  [ -f "$tool" ] || fail "$tool is missing"
done
music=$native/assets/generated/music.mp3
version=$(sed -n 's/^project(QuicksilverHour VERSION \([0-9.]*\).*/\1/p' "$here/../../CMakeLists.txt")
[ -n "$version" ] || fail "the project's version is not in CMakeLists.txt"
[ -f "$music" ] || fail "$music is missing"

enter_work_directory
start_wine_prefix "$work/prefix"
start_private_pulse
trap 'stop_wine; stop_private_pulse; cd /; rm -rf "$work"' EXIT

failed=()
# run_check NAME: runs the function NAME in a subshell of its own directory;
# a failure is reported and counted, and the next check runs.
run_check() {
  local name=$1 t0=$SECONDS
  mkdir -p "$work/$name"
  echo "--- $name"
  if (cd "$work/$name" && "$name"); then
    echo "ok: $name ($((SECONDS - t0)) s)"
  else
    echo "FAILED: $name ($((SECONDS - t0)) s)"
    failed+=("$name")
  fi
}

# self_contained_build DIR OBJDUMP: the checks of one build's files.
self_contained_build() {
  local dir=$1 objdump=$2 exe=$1/quicksilver.exe size dlls foreign
  size=$(stat -c %s "$exe")
  echo "$exe: $size bytes"
  [ "$size" -le $((10 * 1024 * 1024)) ] || fail "quicksilver.exe is larger than 10 MB"
  dlls=$("$objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
  echo "imports: $(echo $dlls)"
  foreign=$(echo "$dlls" | grep -vxE 'kernel32.dll|user32.dll|gdi32.dll|ole32.dll|msacm32.dll|msvcrt.dll|advapi32.dll|api-ms-win-.*')
  [ -z "$foreign" ] || fail "quicksilver.exe needs DLLs that Windows does not have: $foreign"
  local aligned
  aligned=$("$objdump" -d "$exe" "$dir/render_frames.exe" "$dir/bench_frame.exe" |
            grep -cE 'vmov(aps|apd|dqa|dqa32|dqa64|ntps|ntpd|ntdq)\s+.*%[yz]mm')
  echo "aligned 32- and 64-byte vector moves: $aligned"
  [ "$aligned" = 0 ] || fail "the programs hold $aligned aligned 32- or 64-byte vector moves"
  python3 "$here/pe_resources.py" "$exe" "$version" --icon-png "icon-$(basename "$dir").png" ||
    fail "$exe: its headers or resources are not as they should be"
  local tool subsystem
  for tool in render_frames bench_frame decode_music; do
    subsystem=$("$objdump" -p "$dir/$tool.exe" | sed -n 's/^Subsystem\s*0*\([0-9]*\).*/\1/p')
    [ "$subsystem" = 3 ] || fail "$tool.exe is not a console program (subsystem $subsystem)"
  done
}

self_contained() {
  self_contained_build "$win" x86_64-w64-mingw32-objdump
  self_contained_build "$win32" i686-w64-mingw32-objdump
}

# One frame of every scene, both stages, from render_frames.exe on the given
# instruction set against native render_frames; for the 32-bit build
# (frames_build, frames_step, frames_stages set) every third scene's final
# frame.
frames_build=$win
frames_step=1000
frames_stages="render final"
frames_on() {
  local simd=$1 stage expected=$(( (9500 - 500) / frames_step + 1 ))
  for stage in $frames_stages; do
    "$native/render_frames" --from 500 --to 9500 --step "$frames_step" --stage "$stage" --out "native-$stage" >/dev/null 2>&1 ||
      fail "native render_frames failed"
    run_wine_within 600 "$frames_build/render_frames.exe" --simd "$simd" --from 500 --to 9500 --step "$frames_step" \
      --stage "$stage" --out "$simd-$stage" >/dev/null 2>"$simd-$stage.err" ||
      fail "render_frames.exe --simd $simd failed: $(tail -c 300 "$simd-$stage.err")"
    local count=0 f
    for f in native-"$stage"/framedump_*.tga; do
      cmp -s "$f" "$simd-$stage/$(basename "$f")" || fail "$simd, $stage: $(basename "$f") differs from the native frame"
      count=$((count + 1))
    done
    [ "$count" = "$expected" ] || fail "$count native frames instead of $expected"
    echo "$simd, $stage: $count frames identical"
  done
}

# frames_where_present SIMD: frames_on SIMD where the processor has it.
frames_where_present() {
  local simd=$1
  if ! run_wine_within 120 "$frames_build/render_frames.exe" --simd "$simd" --from 0 --to 0 --out probe >/dev/null 2>probe.err; then
    grep -q "has no $simd" probe.err || fail "render_frames.exe --simd $simd failed: $(cat probe.err)"
    echo "skipped: this processor has no $simd"
    return 0
  fi
  frames_on "$simd"
}

frames_avx512() { frames_where_present avx512; }
frames_avx2() { frames_where_present avx2; }
frames_sse2() { frames_on sse2; }

# The 32-bit build, sampled: every level the processor has.
x86_frames() {
  local frames_build=$win32 frames_step=3000 frames_stages=final simd
  for simd in avx512 avx2 sse2; do
    mkdir -p "$simd" && (cd "$simd" && frames_where_present "$simd") || return 1
  done
}

decoded_song() {
  run_wine_within 300 "$win/decode_music.exe" song.raw || fail "decode_music.exe failed"
  "$native/match_recording" --compare-decode "$music" song.raw
}

dump_frames() {
  # A file of an earlier run is replaced whole (renamed over, as Windows
  # allows only when asked).
  printf 'an earlier run' >framedump_000000.tga
  run_wine "$win/quicksilver.exe" dump >stdout.txt 2>stderr.txt &
  local pid=$!
  wait_for 60 test -f framedump_000001.tga || fail "no frame was written; stdout: $(cat stdout.txt)"
  press_key e r || fail "cannot send keys to the window"
  wait_for 60 test -f framedump_000240.tga || fail "frame 240 was never written"
  press_key Escape
  wait_exit "$pid" 30
  [ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS; stdout: $(cat stdout.txt)"
  [ "$(stat -c %s framedump_000000.tga)" = 153618 ] || fail "the earlier framedump_000000.tga was not replaced"
  ! ls ./*.part >/dev/null 2>&1 || fail "partial files are left: $(ls ./*.part)"
  # The frames before the keys took effect went through the effect banks;
  # from the first raytraced-only frame on, every frame must be the native one.
  compare_dump 120
}

# A lit screenshot: the picture's mean brightness (0..1) above 0.02.
mean_brightness() { convert "$1" -colorspace Gray -format '%[fx:mean]' info:; }

# letterboxed IMAGE BAR BAR PICTURE LABEL: the two bars (crop geometries) of
# the screenshot are black and the picture between them is lit; the crops
# are kept as bar1.png, bar2.png and picture.png.
letterboxed() {
  local image=$1 label=$5 bar1 bar2 picture
  convert "$image" -crop "$2" +repage bar1.png
  convert "$image" -crop "$3" +repage bar2.png
  convert "$image" -crop "$4" +repage picture.png
  bar1=$(mean_brightness bar1.png)
  bar2=$(mean_brightness bar2.png)
  picture=$(mean_brightness picture.png)
  echo "$label: bars $bar1 and $bar2, picture $picture"
  awk -v a="$bar1" -v b="$bar2" -v p="$picture" 'BEGIN { exit !(a == 0 && b == 0 && p > 0.02) }'
}

# Starts "quicksilver.exe win" and waits for its FPS title; sets pid (of the
# program) and id, X, Y, WIDTH, HEIGHT (of its window).
# open_window [EXE]: quicksilver.exe of the 64-bit build by default.
open_window() {
  run_wine "${1:-$win/quicksilver.exe}" win >stdout.txt 2>stderr.txt &
  pid=$!
  wait_for 60 window_title_matches '^[0-9]+ cores  FPS: ' || fail "the FPS title never appeared; stdout: $(cat stdout.txt)"
  id=$(window_id 'cores  FPS: ')
  eval "$(xdotool getwindowgeometry --shell "$id")"
}

# The window, then 12 s of the null sink recorded while nothing but the
# program runs, then 10 s of window grabs with the info overlay on.
window_run() {
  local pid id X Y WIDTH HEIGHT
  open_window
  echo "window: $(xdotool getwindowname "$id"), ${WIDTH}x${HEIGHT} at $X,$Y"
  [ "${WIDTH}x${HEIGHT}" = 640x320 ] || fail "the window is ${WIDTH}x${HEIGHT}, not 640x320"
  import -window root -crop "640x320+$X+$Y" +repage window.png
  local lit
  lit=$(mean_brightness window.png)
  echo "window screenshot: mean brightness $lit"
  awk -v b="$lit" 'BEGIN { exit !(b > 0.02) }' || fail "the window is dark"

  # Gaps count only on a quiet machine: a load average below the processors.
  local load gaps=()
  load=$(cut -d' ' -f1 /proc/loadavg)
  timeout 12 parec -d qs_null.monitor --format=s16le --rate=44100 --channels=2 --raw sink.raw
  if awk -v l="$load" -v n="$(nproc)" 'BEGIN { exit !(l >= n) }'; then
    gaps=(--allow-gaps)
    echo "load average $load on $(nproc) processors: not a quiet machine, gaps are listed but allowed"
  fi
  local heard=0
  "$native/match_recording" --min-seconds 11 "${gaps[@]}" "$music" sink.raw || heard=1

  press_key e i || fail "cannot send keys to the window"
  sleep 1
  import -window root -crop "640x320+$X+$Y" +repage overlay.png
  ffmpeg -nostdin -hide_banner -nostats -loglevel info -f x11grab -draw_mouse 0 -framerate 60 -video_size 640x320 \
    -i "$DISPLAY+$X,$Y" -t 10 -vf showinfo=checksum=0 -fps_mode passthrough -enc_time_base -1 \
    -f rawvideo -pix_fmt rgb24 - 2>grabs.log |
    "$native/read_overlay_time" --size 640x320 --check --grab-log grabs.log --max-large-step-percent 1 >figures.txt 2>tool.txt
  local statuses=("${PIPESTATUS[@]}")
  cat figures.txt
  kill -0 "$pid" 2>/dev/null || fail "the program ended during the recording; stdout: $(cat stdout.txt)"
  press_key Escape
  wait_exit "$pid" 30
  [ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS; stdout: $(cat stdout.txt)"
  [ "$heard" = 0 ] || fail "the recorded sound is not the song"
  [ "${statuses[0]}" = 0 ] || fail "ffmpeg failed: $(grep -v showinfo grabs.log | tail -3)"
  [ "${statuses[1]}" = 0 ] || fail "TimeMs did not advance smoothly: $(cat tool.txt)"
}

# The picture keeps in step with what is heard: tools/av_offset.sh records the
# window and the sound on one clock (in its own X server and sound server),
# calibrated against a reference that knows when each sample plays, and
# prints the picture minus the sound. Lip sync is lost to the eye at about
# 45 ms either way; 50 ms leaves room for one dropout of Wine's stream, which
# delays the sound while the device clock runs on.
heard_in_step() {
  printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$WINE" "$win/quicksilver.exe" >quicksilver-under-wine
  chmod +x quicksilver-under-wine
  "$here/../../tools/av_offset.sh" --seconds 6 ./quicksilver-under-wine >offset.txt 2>offset.err ||
    fail "av_offset.sh failed: $(tail -3 offset.err)"
  grep -E '^  (sound|picture minus sound|offset)' offset.txt
  local offset
  offset=$(sed -n 's/^  offset at picture changes: \([-+0-9.]*\) ms.*/\1/p' offset.txt | tail -1)
  [ -n "$offset" ] || fail "av_offset.sh printed no offset: $(tail -3 offset.txt)"
  echo "picture minus sound: $offset ms (at most 50 ms either way)"
  awk -v o="$offset" 'BEGIN { exit !(o <= 50 && o >= -50) }' || fail "the picture is $offset ms off the sound"
}

full_screen() {
  run_wine "$win/quicksilver.exe" >stdout.txt 2>stderr.txt &
  local pid=$!
  wait_for 60 window_title_matches '^Demo$' || fail "no window; stdout: $(cat stdout.txt)"
  sleep 4
  import -window root screen.png
  press_key Escape
  wait_exit "$pid" 30
  [ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS; stdout: $(cat stdout.txt)"
  # 1280x720 holds the 2:1 picture at 1280x640, with 40 rows of black above and below.
  letterboxed screen.png 1280x40+0+0 1280x40+0+680 1280x640+0+40 "full screen" ||
    fail "the picture is not letterboxed on the whole screen"
  # Hard pixel edges: at 4x every block of 4x4 screen pixels is one colour,
  # so taking every fourth pixel and enlarging that again gives the same image.
  local smoothed
  convert picture.png -sample 25% -sample 400% blocks.png
  smoothed=$(compare -metric AE picture.png blocks.png null: 2>&1)
  echo "screen pixels that differ from their 4x4 block: $smoothed"
  [ "$smoothed" = 0 ] || fail "the picture is not enlarged with hard pixel edges"
}

# TimeMs off one grab of the window at X,Y (the info overlay on).
shown_time() {
  import -window root -crop "640x320+$X+$Y" +repage -depth 8 rgb:- | "$native/read_overlay_time" --size 640x320
}

# The keys of edit mode reach the music: Space pauses the show (its time
# stands still) and resumes it, Page Up moves it 5 s on, Page Down twice
# from there goes back to the start and no further; closing the window ends
# the program with status 0.
keys_and_close() {
  local pid id X Y WIDTH HEIGHT
  open_window
  press_key e i || fail "cannot send keys to the window"
  sleep 1
  local playing paused later resumed
  playing=$(shown_time)
  press_key space
  sleep 0.5
  paused=$(shown_time)
  sleep 1.5
  later=$(shown_time)
  press_key Prior space
  sleep 0.5
  resumed=$(shown_time)
  echo "TimeMs playing $playing, paused $paused and 1.5 s later $later, after Page Up and resuming $resumed"
  [[ "$playing" =~ ^[0-9]+$ && "$paused" =~ ^[0-9]+$ && "$later" =~ ^[0-9]+$ && "$resumed" =~ ^[0-9]+$ ]] ||
    fail "the overlay could not be read"
  [ "$paused" = "$later" ] || fail "the show went on while the music was paused"
  [ "$resumed" -ge $((later + 4500)) ] && [ "$resumed" -le $((later + 6500)) ] ||
    fail "Page Up did not move the show 5 s on"
  local back
  press_key Next Next
  sleep 0.5
  back=$(shown_time)
  echo "TimeMs after Page Down twice from $resumed: $back"
  [[ "$back" =~ ^[0-9]+$ ]] || fail "the overlay could not be read"
  [ "$back" -le 1500 ] || fail "Page Down twice did not go back to the start"
  "$native/tests/send_close" 'cores  FPS: ' || fail "no window to close"
  wait_exit "$pid" 30
  [ "$EXIT_STATUS" = 0 ] || fail "closing the window: exit status $EXIT_STATUS; stdout: $(cat stdout.txt)"
  echo "closing the window: status 0"
}

# The sound server goes away during the show (as when a device is unplugged):
# the stream's clock can no longer say where the music is, and the show runs
# on by the monotonic clock until Escape ends it with status 0. The check has
# a sound server of its own, so the others keep theirs.
sound_lost() {
  local pid id X Y WIDTH HEIGHT server
  mkdir -p pulse
  printf 'load-module module-null-sink sink_name=lost_null\n%s\nset-default-sink lost_null\n' \
    "load-module module-native-protocol-unix socket=$PWD/pulse/native auth-anonymous=1" >pulse/default.pa
  HOME=$PWD/pulse XDG_RUNTIME_DIR=$PWD/pulse pulseaudio -n -F pulse/default.pa --daemonize=no \
    --exit-idle-time=-1 --log-target="file:$PWD/pulse/pulse.log" &
  server=$!
  export PULSE_SERVER=unix:$PWD/pulse/native
  wait_for 10 pactl info || fail "the check's sound server did not start"
  open_window
  press_key e i || fail "cannot send keys to the window"
  sleep 1
  local before after later
  before=$(shown_time)
  kill "$server"
  wait "$server" 2>/dev/null
  sleep 1
  after=$(shown_time)
  sleep 1.5
  later=$(shown_time)
  echo "TimeMs $before with the sound server, $after 1 s after it went and $later 1.5 s after that"
  [[ "$before" =~ ^[0-9]+$ && "$after" =~ ^[0-9]+$ && "$later" =~ ^[0-9]+$ ]] || fail "the overlay could not be read"
  [ "$later" -ge $((after + 1000)) ] && [ "$later" -le $((after + 2000)) ] ||
    fail "the show did not run on without its sound server"
  press_key Escape
  wait_exit "$pid" 30
  [ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS; stdout: $(cat stdout.txt)"
}

# A window made wider than 2:1 shows the picture at its full height, centred,
# with black bars left and right.
resized_window() {
  local pid id X Y WIDTH HEIGHT
  open_window
  xdotool windowsize "$id" 900 300
  sleep 2
  eval "$(xdotool getwindowgeometry --shell "$id")"
  import -window root -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage resized.png
  press_key Escape
  wait_exit "$pid" 30
  [ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS; stdout: $(cat stdout.txt)"
  [ "${WIDTH}x${HEIGHT}" = 900x300 ] || fail "the window did not take 900x300 but ${WIDTH}x${HEIGHT}"
  letterboxed resized.png 150x300+0+0 150x300+750+0 600x300+150+0 "900x300 window" ||
    fail "the picture is not letterboxed in the resized window"
}

# STATUS LINE ARGUMENTS...: runs quicksilver.exe win (with the environment
# given before the call) and checks the line on standard output and the
# status once Escape (or nothing, for a failed start) ends it.
failures() {
  PULSE_SERVER=unix:/nonexistent/socket run_wine_within 120 "$win/quicksilver.exe" win >no_audio.txt 2>&1
  local status=$?
  echo "no audio device: status $status, \"$(grep '^Audio device' no_audio.txt)\""
  [ "$status" = 1 ] || fail "no audio device: status $status, not 1"
  grep -q '^Audio device could not be opened! WASAPI error: ' no_audio.txt || fail "no audio device: no failure line"
  # The plain words come first, on standard error (here in the same file).
  [ "$(grep -a -v '^ALSA lib' no_audio.txt | tr -d '\r' | head -1)" = "$no_sound_words" ] ||
    fail "no audio device: the plain words do not come first: $(grep -av '^ALSA lib' no_audio.txt)"

  # Full screen: the notice stands in the black bar below the picture.
  WINEDLLOVERRIDES=l3codeca.acm=d run_wine "$win/quicksilver.exe" >no_codec.txt 2>&1 &
  local pid=$!
  wait_for 60 window_title_matches '^Demo$' || fail "no codec: the show did not run; $(cat no_codec.txt)"
  sleep 3
  kill -0 "$pid" 2>/dev/null || fail "no codec: the program ended early"
  import -window root no_codec.png
  local top bottom
  top=$(convert no_codec.png -crop 1280x40+0+0 +repage -colorspace Gray -format '%[fx:mean]' info:)
  bottom=$(convert no_codec.png -crop 1280x40+0+680 +repage -colorspace Gray -format '%[fx:mean]' info:)
  echo "no MP3 codec, full screen: bar above the picture $top, below it (the notice) $bottom"
  awk -v t="$top" -v b="$bottom" 'BEGIN { exit !(t == 0 && b > 0.002) }' ||
    fail "no codec: the notice is not shown in the bar below the picture"
  press_key Escape
  wait_exit "$pid" 30
  echo "no MP3 codec: status $EXIT_STATUS, \"$(grep '^Failed' no_codec.txt)\""
  grep -q '^Failed to load music from memory! ACM error: ' no_codec.txt || fail "no codec: no failure line"
  [ "$EXIT_STATUS" = 0 ] || fail "no codec: status $EXIT_STATUS, not 0"

  run_wine_within 120 "$win/render_frames.exe" --simd neon >bad.txt 2>&1
  status=$?
  echo "render_frames.exe --simd neon: status $status, \"$(head -1 bad.txt)\""
  [ "$status" = 2 ] || fail "a bad argument gave status $status, not 2"
  grep -q "bad value 'neon' for --simd" bad.txt || fail "the bad argument is not named"
}

# Started as a double-click starts it (wine start: no console, no handles
# for its lines), a failure that ends the program is shown in a message box
# with its line; Enter closes it and the program ends with its status (1),
# which start /wait passes on.
no_console() {
  # Wine's trace of the box it makes gives the box's text.
  WINEDEBUG=+msgbox PULSE_SERVER=unix:/nonexistent/socket run_wine start /wait /unix "$win/quicksilver.exe" win \
    >start.txt 2>&1 &
  local pid=$!
  wait_for 60 window_title_matches '^Quicksilver Hour$' || fail "no message box appeared"
  local box
  box=$(window_id '^Quicksilver Hour$')
  eval "$(xdotool getwindowgeometry --shell "$box")"
  import -window root -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage message_box.png
  echo "message box: ${WIDTH}x${HEIGHT}"
  [ -s start.txt ] && grep -q '^Audio device' start.txt && fail "the line went to the starter's output too"
  xdotool windowfocus "$box" 2>/dev/null
  xdotool key Return
  wait_exit "$pid" 30
  echo "after Enter: status $EXIT_STATUS"
  [ "$EXIT_STATUS" = 1 ] || fail "status $EXIT_STATUS after the message box, not 1"
  local text
  text=$(grep -a -o 'trace:msgbox:MSGBOX_OnInit L".*"' start.txt)
  echo "the box's text: ${text#*L}"
  [[ "$text" == *"L\"$no_sound_words\\nAudio device could not be opened! WASAPI error: "* ]] ||
    fail "the box does not give the plain words first, then the line: $text"
}

no_sound_words='No sound output was found. Connect or switch on a sound device, then start the show again.'

# Processor time of a process, in clock ticks (user and system).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# The process that runs the program of `quicksilver.exe win` (Wine's launcher,
# whose status the tests wait for, is another).
program_pid() { pgrep -f -x "$1 win" | head -1; }

# The display is kept awake from the start to the end of the run: Wine's
# trace shows SetThreadExecutionState with ES_CONTINUOUS | ES_DISPLAY_REQUIRED
# | ES_SYSTEM_REQUIRED (0x80000003) first and ES_CONTINUOUS alone last.
display_awake() {
  local pid id X Y WIDTH HEIGHT
  WINEDEBUG=warn+ntdll open_window
  sleep 1
  press_key Escape
  wait_exit "$pid" 30
  [ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS; stdout: $(cat stdout.txt)"
  local calls
  calls=$(sed -n 's/.*NtSetThreadExecutionState (\(0x[0-9a-f]*\),.*/\1/p' stderr.txt | tr '\n' ' ')
  echo "SetThreadExecutionState calls: $calls"
  [ "$calls" = "0x80000003 0x80000000 " ] || fail "the display is not held for the run and released at its end"
}

# Minimised (by a window manager, run for this check alone), the live run
# draws no frames: it takes almost no processor time, while its clock goes
# on, as the show's time read after restoring it says. Alt+Enter switches the
# window to full screen and back.
minimised_and_alt_enter() {
  local pid id X Y WIDTH HEIGHT wm program
  open_window
  program=$(program_pid "$win/quicksilver.exe") || fail "the program's process is not found"
  trap 'kill ${wm:-} "${program:-}" 2>/dev/null' EXIT
  press_key e i || fail "cannot send keys to the window"
  sleep 1
  local before drawing hidden after ticks per_second
  per_second=$(getconf CLK_TCK)
  ticks=$(cpu_ticks "$program")
  sleep 2
  drawing=$(( $(cpu_ticks "$program") - ticks ))
  before=$(shown_time)
  openbox >openbox.log 2>&1 &
  wm=$!
  sleep 2
  xdotool windowminimize --sync "$id" || fail "cannot minimise the window"
  sleep 1
  ticks=$(cpu_ticks "$program")
  sleep 3
  hidden=$(( $(cpu_ticks "$program") - ticks ))
  xdotool windowactivate --sync "$id" 2>/dev/null || xdotool windowmap --sync "$id"
  kill "$wm"
  wait "$wm" 2>/dev/null
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$id")"
  after=$(shown_time)
  echo "processor time: $drawing ticks in 2 s drawing, $hidden ticks in 3 s minimised ($per_second ticks a second)"
  echo "TimeMs $before before minimising, $after after about 5 s minimised"
  [ "$drawing" -ge "$per_second" ] || fail "the drawing run took only $drawing ticks in 2 s: not the program's process"
  [ "$hidden" -le $((per_second * 3 / 10)) ] || fail "the minimised run took $hidden ticks in 3 s: it still draws"
  [[ "$before" =~ ^[0-9]+$ && "$after" =~ ^[0-9]+$ ]] || fail "the overlay could not be read"
  [ "$after" -ge $((before + 4000)) ] || fail "the show's clock did not go on while minimised"

  local full
  press_key alt+Return
  sleep 2
  full=$(xdotool getwindowgeometry --shell "$id" | tr '\n' ' ')
  import -window root alt_enter.png
  echo "after Alt+Enter: $full, title \"$(xdotool getwindowname "$id")\""
  [[ "$full" == *"WIDTH=1280 HEIGHT=720"* ]] || fail "Alt+Enter did not switch to full screen"
  letterboxed alt_enter.png 1280x40+0+0 1280x40+0+680 1280x640+0+40 "after Alt+Enter" ||
    fail "the full screen after Alt+Enter is not letterboxed"
  press_key alt+Return
  sleep 2
  eval "$(xdotool getwindowgeometry --shell "$id")"
  echo "after Alt+Enter again: ${WIDTH}x${HEIGHT}"
  [ "${WIDTH}x${HEIGHT}" = 640x320 ] || fail "Alt+Enter did not switch back to the window"
  press_key Escape
  wait_exit "$pid" 30
  [ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS; stdout: $(cat stdout.txt)"
}

# dump_fails_in DIR LINE NAME: a dump run in DIR ends by itself with a line
# on standard error that matches LINE (its group: the failing frame's
# number) and status 2, without an abort; every frame file before the
# failing one is complete. NAME names the case and its output files.
dump_fails_in() {
  local dir=$1 line=$2
  (cd "$dir" && run_wine_within 120 "$win/quicksilver.exe" dump >"$OLDPWD/$3.out" 2>"$OLDPWD/$3.err")
  local status=$?
  local said
  said=$(grep -a '^Could not write' "$3.err" | tr -d '\r')
  echo "$3: status $status, \"$said\""
  [ "$status" = 2 ] || fail "$3: status $status, not 2; $(grep -av ALSA "$3.err" | tail -3)"
  grep -aq 'terminate called' "$3.err" && fail "$3: the program aborted"
  [[ "$said" =~ $line ]] || fail "$3: not the expected line"
  local n=$((10#${BASH_REMATCH[1]})) k name
  for ((k = 0; k < n; k++)); do
    name=$(printf '%s/framedump_%06d.tga' "$dir" "$k")
    [ "$(stat -c %s "$name" 2>/dev/null)" = 153618 ] || fail "$3: $name is not complete"
  done
  name=$(printf '%s/framedump_%06d.tga' "$dir" "$n")
  [ ! -e "$name" ] || fail "$3: part of $name is left under its name ($(stat -c %s "$name") bytes)"
  ! ls "$dir"/*.part >/dev/null 2>&1 || fail "$3: partial files are left: $(ls "$dir"/*.part)"
  echo "$3: frames 0 to $((n - 1)) complete, nothing of frame $n"
}

# A full disk (a 1 MiB tmpfs: six frames fit) and a read-only folder (a
# tmpfs mounted read-only). Mounting needs root; elsewhere the check says so.
# The system's text is Wine's: "Invalid argument" for the full disk (its C
# library's mapping), "Permission denied" for the read-only folder.
dump_cannot_write() {
  mkdir -p disk readonly
  if ! mount -t tmpfs -o size=1024k tmpfs disk 2>/dev/null; then
    echo "skipped: mounting a small tmpfs needs root"
    return 0
  fi
  mount -t tmpfs -o ro,size=64k tmpfs readonly || { umount disk; fail "cannot mount a read-only tmpfs"; }
  local ok=0
  ( dump_fails_in disk '^Could not write frame file framedump_(0000[0-9][1-9])\.tga: .' full_disk ) || ok=1
  ( dump_fails_in readonly '^Could not write frame file framedump_(000000)\.tga: .' read_only ) || ok=1
  umount disk readonly
  return $ok
}

# The 32-bit program's live window: lit, its sound the song, Escape ends it.
x86_window_run() {
  local pid id X Y WIDTH HEIGHT
  open_window "$win32/quicksilver.exe"
  echo "32-bit window: $(xdotool getwindowname "$id"), ${WIDTH}x${HEIGHT}"
  [ "${WIDTH}x${HEIGHT}" = 640x320 ] || fail "the window is ${WIDTH}x${HEIGHT}, not 640x320"
  import -window root -crop "640x320+$X+$Y" +repage window.png
  local lit gaps=() load
  lit=$(mean_brightness window.png)
  echo "32-bit window screenshot: mean brightness $lit"
  awk -v b="$lit" 'BEGIN { exit !(b > 0.02) }' || fail "the window is dark"
  load=$(cut -d' ' -f1 /proc/loadavg)
  timeout 10 parec -d qs_null.monitor --format=s16le --rate=44100 --channels=2 --raw sink.raw
  awk -v l="$load" -v n="$(nproc)" 'BEGIN { exit !(l >= n) }' && gaps=(--allow-gaps)
  local heard=0
  "$native/match_recording" --min-seconds 9 "${gaps[@]}" "$music" sink.raw || heard=1
  sleep 2
  xdotool getwindowname "$id"
  press_key Escape
  wait_exit "$pid" 30
  [ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS; stdout: $(cat stdout.txt)"
  [ "$heard" = 0 ] || fail "the recorded sound of the 32-bit program is not the song"
}

# QS_WINDOWS_CHECKS may name some of the checks; QS_WINDOWS_KEEP a directory
# that receives each check's files (recordings, screenshots, outputs).
# The real-time run records sound and picture as they come: a moment in which
# the machine gave the sound no processor spoils one recording, so a failed
# window_run or heard_in_step is run once more (both runs' figures are printed)
# and fails only if the second fails too.
# window_run is the first program to play into the sound server: under Wine,
# a live run that followed a dump run in the same server had a 5-10 ms gap
# in every 20 s recording it then made here, and none when it came first.
for check in ${QS_WINDOWS_CHECKS:-self_contained frames_avx512 frames_avx2 frames_sse2 decoded_song window_run dump_frames heard_in_step keys_and_close sound_lost full_screen resized_window failures no_console display_awake minimised_and_alt_enter dump_cannot_write x86_frames x86_window_run}; do
  run_check "$check"
  if [[ "$check" =~ ^(window_run|heard_in_step|x86_window_run)$ ]] && [ "${failed[*]: -1}" = "$check" ]; then
    unset 'failed[-1]'
    echo "$check once more"
    rm -rf "${work:?}/$check"
    run_check "$check"
  fi
  [ -z "${QS_WINDOWS_KEEP:-}" ] || { mkdir -p "$QS_WINDOWS_KEEP" && cp -r "$work/$check" "$QS_WINDOWS_KEEP/"; }
done
echo "Windows tests: $((SECONDS - started)) s"
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAIL: ${failed[*]}"
  exit 1
fi
echo "ok: every Windows check passed"
