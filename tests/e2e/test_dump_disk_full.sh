# "dump" that runs out of room in the middle of the run: the I/O error names
# the file, the status is non-zero, and every frame file written before it is
# complete. Two ways: a full disk (a 1000 KiB tmpfs, where root may mount one)
# and a file size limit (ulimit -f, with SIGXFSZ ignored so that the write
# fails with EFBIG instead of killing the process).
set -u
exe=$1
source "$(dirname "$0")/lib.sh"
work=$(mktemp -d)
cleanup() {
  cd /
  mountpoint -q "$work/disk" 2>/dev/null && umount "$work/disk"
  rm -rf "$work"
}
trap cleanup EXIT
expected_header='0000020000000000000000004001a0001800'

check_complete_frames() {  # check_complete_frames COUNT
  local n name
  for ((n = 0; n < $1; n++)); do
    name=$(printf 'framedump_%06d.tga' "$n")
    [ "$(stat -c %s "$name" 2>/dev/null)" = 153618 ] || fail "$name is not complete"
    [ "$(head -c 18 "$name" | od -An -tx1 | tr -d ' \n')" = "$expected_header" ] || fail "$name header"
  done
}

# 1. File size limit of 100 KiB: the very first frame file cannot be finished.
mkdir "$work/limit" && cd "$work/limit"
( trap '' XFSZ; ulimit -f 100; exec "$exe" dump >stdout.txt 2>stderr.txt ) &
wait_exit $! 60
[ "$EXIT_STATUS" = 2 ] || fail "file size limit: exit status $EXIT_STATUS; stderr: $(cat stderr.txt)"
grep -qx 'Could not write frame file framedump_000000.tga: File too large' stderr.txt ||
  fail "file size limit: unexpected message: $(cat stderr.txt)"
echo "ok: $(cat stderr.txt)"

# 2. A full disk after six frames.
mkdir "$work/disk" && cd "$work/disk"
if ! mount -t tmpfs -o size=1000k tmpfs "$work/disk" 2>/dev/null; then
  echo "ok: full-disk case not run (mounting a small tmpfs needs root)"
  exit 0
fi
cd "$work/disk"
"$exe" dump >"$work/stdout.txt" 2>"$work/stderr.txt" &
wait_exit $! 120
[ "$EXIT_STATUS" = 2 ] || fail "full disk: exit status $EXIT_STATUS; stderr: $(cat "$work/stderr.txt")"
grep -qx 'Could not write frame file framedump_000006.tga: No space left on device' "$work/stderr.txt" ||
  fail "full disk: unexpected message: $(cat "$work/stderr.txt")"
check_complete_frames 6
echo "ok: $(cat "$work/stderr.txt"), frames 0 to 5 intact"
