# "dump": frames framedump_000000.tga, 000001, ... each 153,618 bytes with the
# exact header; the run ends when the window is closed.
set -u
exe=$1
closer=$2
source "$(dirname "$0")/../../harness/lib.sh"
enter_work_directory

"$exe" dump >stdout.txt 2>stderr.txt &
pid=$!
wait_for 60 test -f framedump_000003.tga || fail "no frames were written; stderr: $(cat stderr.txt)"
"$closer" 'Demo' || "$closer" 'cores  FPS' || fail "could not ask the window to close"
wait_exit "$pid" 30
status=$EXIT_STATUS
[ "$status" = 0 ] || fail "exit status $status"

count=$(ls framedump_*.tga | wc -l)
[ "$count" -ge 4 ] || fail "only $count frames"
last=$((count - 1))
expected_header='0000020000000000000000004001a0001800'
for ((n = 0; n < count; n++)); do
  name=$(printf 'framedump_%06d.tga' "$n")
  [ -f "$name" ] || fail "$name is missing (frames must be numbered without gaps)"
  size=$(stat -c %s "$name")
  [ "$size" = 153618 ] || fail "$name has $size bytes"
  header=$(head -c 18 "$name" | od -An -tx1 | tr -d ' \n')
  [ "$header" = "$expected_header" ] || fail "$name header $header"
done
echo "ok: $count frames, frame 0 to $last"
