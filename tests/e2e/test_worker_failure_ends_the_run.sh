# When the render worker threads cannot be created the frame cannot be
# completed: the program says so on standard error, writes no incomplete
# frame file, releases the window and ends with status 3.
set -u
exe=$1
source "$(dirname "$0")/../../harness/lib.sh"
enter_work_directory
no_workers=$(test_library "$exe" no_workers) || exit 1

LD_PRELOAD=$no_workers "$exe" dump >stdout.txt 2>stderr.txt &
pid=$!
wait_exit "$pid" 30
[ "$EXIT_STATUS" = 3 ] || fail "exit status $EXIT_STATUS; stderr: $(cat stderr.txt)"
[ "$(cat stderr.txt)" = "Could not create a render worker thread" ] || fail "unexpected stderr: $(cat stderr.txt)"
[ ! -s stdout.txt ] || fail "unexpected output: $(cat stdout.txt)"
! ls framedump_*.tga >/dev/null 2>&1 || fail "an incomplete frame was written"
echo "ok: status 3 with its line, no frame file"
