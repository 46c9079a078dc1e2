# An SDL start-up failure prints the exact first line and ends at once with a
# non-zero status.
set -u
exe=$1
source "$(dirname "$0")/lib.sh"
enter_work_directory

SDL_VIDEODRIVER=no_such_driver "$exe" win >stdout.txt 2>stderr.txt &
pid=$!
wait_exit "$pid" 10
status=$EXIT_STATUS
[ "$status" = 1 ] || fail "exit status $status"
[ "$(wc -l <stdout.txt)" = 1 ] || fail "expected one line, got: $(cat stdout.txt)"
grep -q '^SDL could not initialize! SDL_Error: .' stdout.txt || fail "unexpected line: $(cat stdout.txt)"
echo "ok: $(cat stdout.txt)"
