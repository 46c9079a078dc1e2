# "win": the title changes from "Demo" to the cores/FPS text within a few
# seconds, and Escape ends the program with status 0.
set -u
exe=$1
source "$(dirname "$0")/../../harness/lib.sh"
enter_work_directory

"$exe" win >stdout.txt 2>stderr.txt &
pid=$!
wait_for 10 window_title_matches '^Demo$' || fail "no window titled Demo"
wait_for 15 window_title_matches '^[0-9]+ cores  FPS: [0-9]+[.,][0-9]$' || fail "the FPS title never appeared"
cores=$(xdotool getwindowname "$(window_id 'cores  FPS')" | cut -d' ' -f1)
[ "$cores" = "$(nproc)" ] || fail "title names $cores cores, the machine has $(nproc)"
press_key Escape
wait_exit "$pid" 10
status=$EXIT_STATUS
[ "$status" = 0 ] || fail "exit status $status; stdout: $(cat stdout.txt); stderr: $(cat stderr.txt)"
[ -z "$(ls framedump_* 2>/dev/null)" ] || fail "a win run wrote frame files"
echo "ok: title and Escape"
