#!/usr/bin/env bash
# Builds everything and runs every test:
#   1. Release build: unit tests and end-to-end tests of the real executable
#      under a virtual X server (the whole silent show beside parts 2 and 3).
#   2. The unit tests again under AddressSanitizer + UndefinedBehaviorSanitizer.
#   3. The renderer's and the driver's tests under ThreadSanitizer.
#   4. The browser build, checked in Chromium against the native build and as
#      viewers meet it (a phone, the keyboard, a static host, a slow line),
#      then in Firefox ESR and WebKit too (tests/web/test_engines.py).
#   5. The Windows builds (mingw-w64, 64- and 32-bit x86; built beside part
#      4, as is the portable Linux program), checked under Wine against the
#      native build, and the platform contract against the Windows backend.
#   6. The release's downloads (the Windows x64 and x86 programs, the portable
#      Linux program, the page) packed twice and compared, then each tried
#      unpacked in a fresh folder (tests/release/test_release.py).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$root"
source scripts/build/deps.sh
qs_install_packages "${QS_PACKAGES[@]}" "${QS_TEST_PACKAGES[@]}"
jobs=$(nproc)
# The native builds (release, the sanitizers) compile through ccache, whose
# cache outlives the clone (QS_CCACHE_DIR, /var/cache/quicksilver/ccache by
# default): a later run on the same machine, from any clone, recompiles only
# what changed. A fresh machine compiles everything; the results are the
# same either way. Paths are taken relative to the clone, so that clones in
# other folders share the cache. A user who may not write there keeps it
# in the home folder's cache.
export CCACHE_DIR=${QS_CCACHE_DIR:-/var/cache/quicksilver/ccache} CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-4G}
mkdir -p "$CCACHE_DIR" 2>/dev/null && [ -w "$CCACHE_DIR" ] ||
  { CCACHE_DIR=${XDG_CACHE_HOME:-$HOME/.cache}/quicksilver/ccache; mkdir -p "$CCACHE_DIR"; }
cached=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# Each part's time, so that a slow one can be found.
part() { echo "=== $1 (at $((SECONDS / 60)) min $((SECONDS % 60)) s)"; }
# What runs in the background runs in a process group of its own (setsid:
# the background job is no group leader, so setsid starts it in place and
# its PID is the group's), and the whole group is stopped, and the shared
# Wine prefix removed, when the command ends; the cleanup never changes the
# command's status.
silent_pid='' builds_pid='' wine_cache=''
cleanup() {
  for pid in $silent_pid $builds_pid; do kill -- "-$pid" 2>/dev/null || true; done
  [ -z "$wine_cache" ] || rm -rf "$wine_cache"
}
trap cleanup EXIT

part 'release build and tests'
cmake --preset release "${cached[@]}" >/dev/null
cmake --build --preset release -j"$jobs"
# The silent show's test waits 166 s on the clock with the demo minimised,
# taking next to no processor time: it runs beside the sanitizers' parts.
silent_log=$(mktemp)
setsid python3 harness/with_display.py bash tests/e2e/test_silent_show_runs_to_its_end.sh "$root/build/release/quicksilver" \
  >"$silent_log" 2>&1 &
silent_pid=$!
ctest --preset release -j"$jobs" -E '^e2e_test_silent_show_runs_to_its_end$'

assets="$root/build/release/assets/generated"
part 'AddressSanitizer'
cmake --preset asan -DQS_PREBUILT_ASSETS="$assets" "${cached[@]}" >/dev/null
cmake --build --preset asan -j"$jobs"
ctest --preset asan -j"$jobs"

part 'ThreadSanitizer'
cmake --preset tsan -DQS_PREBUILT_ASSETS="$assets" "${cached[@]}" >/dev/null
cmake --build --preset tsan -j"$jobs" --target test_raytracer test_driver
ctest --preset tsan -j"$jobs"

part 'the silent show (started with the release tests)'
wait "$silent_pid" || { cat "$silent_log"; exit 1; }
cat "$silent_log"
rm -f "$silent_log"

part 'the page'
web_page=$(scripts/build/web_build.sh)
qs_install_packages "${QS_WEB_TEST_PACKAGES[@]}" "${QS_WINDOWS_PACKAGES[@]}" "${QS_WINDOWS_TEST_PACKAGES[@]}" \
  "${QS_LINUX_RELEASE_PACKAGES[@]}" "${QS_RELEASE_TEST_PACKAGES[@]}"
qs_install_i386_packages "${QS_WINDOWS_I386_TEST_PACKAGES[@]}"
# The Windows programs and the portable Linux program are built beside the
# browsers' checks, which mostly wait on the clock, at the lowest priority,
# so that they take only the processor time those checks leave.
builds_log=$(mktemp)
setsid bash -c 'nice -n 19 scripts/build/windows_build.sh x86_64 && nice -n 19 scripts/build/windows_build.sh i686 &&
  nice -n 19 scripts/build/linux_release_build.sh' >"$builds_log" 2>&1 &
builds_pid=$!
tests/web/test_web.sh "$web_page" build/release
part 'the page in three engines'
tests/web/test_engines.sh "$web_page" build/release

part 'Windows (built beside the page)'
wait "$builds_pid" || { tail -40 "$builds_log"; exit 1; }
# The Windows and the release checks start from copies of one fresh prefix.
wine_cache=$(mktemp -d)
export QS_WINE_PREFIX_CACHE=$wine_cache/prefix
linux=$(dirname "$(cat build/linux-release/program-path.txt)")
rm -f "$builds_log"
python3 tests/windows/test_windows.py build/windows build/windows-x86 build/release
# The platform contract's cases against the Windows backend (the null and
# SDL backends' run in part 1).
tests/platform/win32/run_contract.py build/windows build/windows-x86

part 'the release'
python3 tests/release/test_release.py build/windows build/windows-x86 "$linux" "$web_page" build/release
part done
