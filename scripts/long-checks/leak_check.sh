#!/usr/bin/env bash
# Clean exit: runs the demo built with AddressSanitizer (LeakSanitizer on) in
# "win" mode (ended with Escape) and in "dump" mode (ended by closing the
# window) under a virtual X server, and fails on any leak report other than
# the system-library leaks named in scripts/long-checks/lsan.supp.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
assets="$root/build/release/assets/generated"
if [ ! -f "$assets/music.mp3" ]; then
  cmake --preset release -S "$root" >/dev/null
  cmake --build "$root/build/release" -j"$(nproc)" --target generated_assets >/dev/null
fi
build="$root/build/address-demo"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQS_SANITIZE=address -DQS_BUILD_TESTS=OFF \
  -DQS_BUILD_TOOLS=OFF -DQS_PREBUILT_ASSETS="$assets" >/dev/null
cmake --build "$build" -j"$(nproc)" --target quicksilver >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
gcc -shared -fPIC "$root/scripts/long-checks/keep_libraries_loaded.c" -o "$work/keep_libraries_loaded.so"
gcc "$root/harness/send_close.c" -lX11 -o "$work/send_close"

export QS_PRELOAD="$(gcc -print-file-name=libasan.so) $work/keep_libraries_loaded.so"
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$root/scripts/long-checks/lsan.supp:print_suppressions=1"
export QS_EXE="$build/quicksilver" QS_WORK="$work"

python3 "$root/harness/with_display.py" bash -c '
  set -u
  source "'"$root"'/harness/lib.sh"
  cd "$QS_WORK"
  LD_PRELOAD="$QS_PRELOAD" "$QS_EXE" win >win.out 2>win.err &
  pid=$!
  wait_for 60 window_title_matches "cores  FPS: " || fail "win: no FPS title"
  sleep 2
  press_key Escape
  wait_exit "$pid" 120
  [ "$EXIT_STATUS" = 0 ] || fail "win: exit status $EXIT_STATUS: $(cat win.err)"

  LD_PRELOAD="$QS_PRELOAD" "$QS_EXE" dump >dump.out 2>dump.err &
  pid=$!
  wait_for 120 test -f framedump_000003.tga || fail "dump: no frames"
  ./send_close "cores  FPS" || ./send_close Demo || fail "dump: could not close the window"
  wait_exit "$pid" 120
  [ "$EXIT_STATUS" = 0 ] || fail "dump: exit status $EXIT_STATUS: $(cat dump.err)"
'
for run in win dump; do
  if grep -q 'ERROR: LeakSanitizer' "$work/$run.err"; then
    cat "$work/$run.err" >&2
    echo "FAIL: leaks in the $run run" >&2
    exit 1
  fi
  suppressed=$(grep -E '^ *[0-9]+ +[0-9]+ +[^ ]+$' "$work/$run.err" | awk '{printf "%s (%s bytes) ", $3, $2}')
  echo "$run: no leaks of the program; suppressed system-library leaks: ${suppressed:-none}"
done
echo "ok: clean exit of win and dump with LeakSanitizer"
