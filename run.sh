#!/usr/bin/env bash
# Builds Quicksilver Hour (Release) and runs it. Arguments pass through:
#   ./run.sh          full screen
#   ./run.sh win      640x320 window
#   ./run.sh dump     window, no music, every frame written as a TGA file
#                     into the current directory
#   ./run.sh capture [OPTIONS] show.mp4
#                     no window: the whole show as one video file with its music
#   ./run.sh web [PORT]
#                     builds the browser version and serves it at
#                     http://127.0.0.1:PORT/ (default 8000)
#   ./run.sh windows [MODE]
#                     cross-builds the 64-bit Windows program and prints its
#                     path; with a mode (win, dump, full) runs it under Wine too
#   ./run.sh release  builds every download (Windows x64 and x86, Linux,
#                     the page) and packs them into dist/ with SHA256SUMS
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$root/scripts/build/deps.sh"
qs_install_packages "${QS_PACKAGES[@]}" >&2
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release >/dev/null
if [ "${1:-}" = web ]; then
  page=$("$root/scripts/build/web_build.sh")
  exec python3 "$root/platform/web/serve.py" "$page" "${2:-8000}"
fi
if [ "${1:-}" = release ]; then
  exec "$root/scripts/release/release.sh"
fi
if [ "${1:-}" = windows ]; then
  exe=$("$root/scripts/build/windows_build.sh")/quicksilver.exe
  echo "$exe"
  [ $# -ge 2 ] || exit 0
  wine=$(python3 "$root/harness/wine.py") || exit 1
  [ -n "${DISPLAY:-}" ] || { echo "run.sh: no display to run the Windows program on" >&2; exit 1; }
  mode=$2
  [ "$mode" = full ] && mode=
  exec env WINEDEBUG=-all "$wine" "$exe" $mode
fi
if [ "${1:-}" = capture ]; then
  shift
  cmake --build "$root/build/release" -j"$(nproc)" --target capture_video
  exec "$root/build/release/capture_video" "$@"
fi
cmake --build "$root/build/release" -j"$(nproc)" --target quicksilver
exec "$root/build/release/quicksilver" "$@"
