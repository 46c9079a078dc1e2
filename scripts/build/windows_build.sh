#!/usr/bin/env bash
# Cross-builds the Windows program with Debian's mingw-w64:
#
#   scripts/build/windows_build.sh [x86_64|i686]
#
# x86_64 (the default) builds into build/windows, i686 (32-bit x86) into
# build/windows-x86. Each holds quicksilver.exe (one self-contained file),
# render_frames.exe and bench_frame.exe beside it, and the tests'
# decode_music.exe. The assets come from the native release build, which it
# builds first. Prints the build directory.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
arch=${1:-x86_64}
case $arch in
  x86_64) dir="$root/build/windows" toolchain="$root/platform/win32/toolchain.cmake" ;;
  i686) dir="$root/build/windows-x86" toolchain="$root/platform/win32/toolchain-i686.cmake" ;;
  *) echo "usage: scripts/build/windows_build.sh [x86_64|i686]" >&2; exit 2 ;;
esac
source "$root/scripts/build/deps.sh"
qs_install_packages "${QS_PACKAGES[@]}" "${QS_WINDOWS_PACKAGES[@]}" >&2
jobs=$(nproc)

cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/release" -j"$jobs" --target generated_assets >&2
cmake -S "$root" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DQS_PREBUILT_ASSETS="$root/build/release/assets/generated" >/dev/null
cmake --build "$dir" -j"$jobs" >&2
echo "$dir"
