#!/usr/bin/env bash
# Cross-builds the Windows program with Debian's mingw-w64 into build/windows:
# quicksilver.exe (one self-contained file), render_frames.exe and
# bench_frame.exe beside it, the tests' decode_music.exe, and the release
# quicksilver-windows.zip (the .exe and a short text). The assets come from
# the native release build, which it builds first.
# Usage: tools/windows_build.sh   (prints the path of quicksilver.exe)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/tools/deps.sh"
qs_install_packages "${QS_PACKAGES[@]}" "${QS_WINDOWS_PACKAGES[@]}" >&2
jobs=$(nproc)

cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/release" -j"$jobs" --target generated_assets >&2
dir="$root/build/windows"
cmake -S "$root" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/platform/win32/toolchain.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DQS_PREBUILT_ASSETS="$root/build/release/assets/generated" >/dev/null
cmake --build "$dir" -j"$jobs" >&2
rm -f "$dir/quicksilver-windows.zip"
(cd "$dir" && cp "$root/platform/win32/README-windows.txt" README.txt &&
  python3 -m zipfile -c quicksilver-windows.zip quicksilver.exe README.txt && rm README.txt)
echo "$dir/quicksilver.exe"
