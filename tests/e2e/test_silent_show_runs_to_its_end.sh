#!/usr/bin/env bash
# When the music cannot be loaded (the MP3 decoder withheld), the failure
# line is printed and the show runs silently on the monotonic clock from its
# first frame to its end (300 beats, 163.6 s), then the program ends by
# itself with status 0. It runs pinned to one processor (one render worker,
# "1 cores" in the title) under a window manager (openbox), and is minimised
# once its title shows: a minimised window draws no frames (under a tenth of
# its processor over 10 s while minimised) while the clock goes on, so the
# show still ends on time and the long wait costs the tests beside it next to
# nothing.
set -u
exe=$1
source "$(dirname "$0")/../../harness/lib.sh"
enter_work_directory
no_music=$(test_library "$exe" no_music) || exit 1
openbox >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null; cd /; rm -rf "$work"' EXIT
# The window manager must be in charge before the window maps: SDL waits for
# its window to be mapped, and a window mapped while openbox starts can stay
# unmapped for good (the demo then hangs titled "Demo").
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for 10 wm_ready || fail "the window manager did not start"

# The processor time (user and system, in clock ticks) process $1 has used.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

first_processor=$(taskset -pc $$ | sed 's/.*: //; s/[,-].*//')
start=$SECONDS
LD_PRELOAD=$no_music taskset -c "$first_processor" "$exe" win >stdout.txt 2>stderr.txt &
pid=$!
# The machine may be busy with the tests beside it: the start can take a while.
wait_for 60 window_title_matches '^1 cores  FPS: ' ||
  fail "the title never showed 1 core and the FPS within 60 s; running: $(kill -0 "$pid" 2>/dev/null && echo yes || echo no);" \
    "windows: $(for w in $(xdotool search --name . 2>/dev/null); do printf '"%s" ' "$(xdotool getwindowname "$w")"; done);" \
    "stdout: $(head -c 300 stdout.txt); stderr: $(head -c 300 stderr.txt)"
window=$(window_id '^1 cores  FPS: ')
xdotool windowminimize "$window" || fail "the window could not be minimised"
sleep 1
before=$(cpu_ticks "$pid")
sleep 10
used=$(($(cpu_ticks "$pid") - before))
ticks=$(getconf CLK_TCK)
[ $((used * 10)) -lt "$ticks" ] || fail "minimised, it used $used of 10 s x $ticks processor ticks: it still draws"
wait_exit "$pid" 200
elapsed=$((SECONDS - start))
[ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS; stderr: $(cat stderr.txt)"
[ "$(cat stdout.txt)" = "Failed to load music from memory! Mix_Error: no decoder for this music (withheld by the test)" ] ||
  fail "unexpected output: $(cat stdout.txt)"
# 1 s pause before the show, 163.6 s of show, 1 s pause after it.
[ "$elapsed" -ge 165 ] || fail "the show ended after only $elapsed s"
echo "ok: silent show ended by itself after $elapsed s, minimised from its title on ($used ticks in 10 s)"
