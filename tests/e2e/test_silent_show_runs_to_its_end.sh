# When the music cannot be loaded, the failure line is printed and the show
# runs silently on the monotonic clock from its first frame to its end (300
# beats, 163.6 s), then the program ends by itself with status 0. It runs
# pinned to one processor (one render worker, "1 cores" in the title), so its
# 166 s cost the other tests beside it one processor at most.
set -u
exe=$1
source "$(dirname "$0")/lib.sh"
enter_work_directory
no_music=$(test_library "$exe" no_music) || exit 1

first_processor=$(taskset -pc $$ | sed 's/.*: //; s/[,-].*//')
start=$SECONDS
LD_PRELOAD=$no_music taskset -c "$first_processor" "$exe" win >stdout.txt 2>stderr.txt &
pid=$!
wait_for 15 window_title_matches '^1 cores  FPS: ' || fail "the title never showed 1 core and the FPS"
wait_exit "$pid" 200
elapsed=$((SECONDS - start))
[ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS; stderr: $(cat stderr.txt)"
[ "$(cat stdout.txt)" = "Failed to load music from memory! Mix_Error: no decoder for this music (withheld by the test)" ] ||
  fail "unexpected output: $(cat stdout.txt)"
# 1 s pause before the show, 163.6 s of show, 1 s pause after it.
[ "$elapsed" -ge 165 ] || fail "the show ended after only $elapsed s"
echo "ok: silent show ended by itself after $elapsed s"
