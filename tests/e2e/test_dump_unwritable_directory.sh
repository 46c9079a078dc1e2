# "dump" where the first frame file cannot be created: the I/O error names the
# file, the status is non-zero, and no frame file exists.
set -u
exe=$1
source "$(dirname "$0")/../../harness/lib.sh"
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT

# A directory that even root cannot write: a directory standing where the
# first frame file would go makes its creation fail for every user.
mkdir "$work/frames"
cd "$work/frames"
mkdir framedump_000000.tga
chmod 555 .

"$exe" dump >../stdout.txt 2>../stderr.txt &
pid=$!
wait_exit "$pid" 30
status=$EXIT_STATUS
[ "$status" != 0 ] || fail "exit status 0"
grep -q 'framedump_000000.tga' ../stderr.txt || fail "the message does not name the file: $(cat ../stderr.txt)"
grep -Eq 'Is a directory|Permission denied' ../stderr.txt || fail "no system error text: $(cat ../stderr.txt)"
[ "$(find . -name 'framedump_*' -type f | wc -l)" = 0 ] || fail "frame files were written"
echo "ok: $(cat ../stderr.txt)"
