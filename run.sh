#!/usr/bin/env bash
# Builds Quicksilver Hour (Release) and runs it. Arguments pass through:
#   ./run.sh          full screen
#   ./run.sh win      640x320 window
#   ./run.sh dump     window, no music, every frame written as a TGA file
#                     into the current directory
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$root/tools/deps.sh"
qs_install_packages "${QS_PACKAGES[@]}" >&2
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/release" -j"$(nproc)" --target quicksilver
exec "$root/build/release/quicksilver" "$@"
