#!/usr/bin/env bash
# Builds the page of the browser build into build/web-page: the threaded and
# the one-thread variant (Debian's emscripten), beside the page files. The
# assets come from the native release build, which it builds first.
# Usage: tools/web_build.sh   (prints the page directory)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/tools/deps.sh"
qs_install_packages "${QS_PACKAGES[@]}" "${QS_WEB_PACKAGES[@]}" >&2
# Debian's emcc finds Debian's acorn only through NODE_PATH.
acorn=$(dpkg -L node-acorn | grep '/acorn/package.json$' | head -1)
export NODE_PATH=$(dirname "$(dirname "$acorn")")
jobs=$(nproc)

cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/release" -j"$jobs" --target generated_assets >&2
page="$root/build/web-page"
for threads in ON OFF; do
  dir="$root/build/web-$([ $threads = ON ] && echo mt || echo st)"
  emcmake cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DQS_WEB_THREADS=$threads \
    -DQS_PREBUILT_ASSETS="$root/build/release/assets/generated" -DQS_WEB_PAGE_DIR="$page" >/dev/null
  cmake --build "$dir" -j"$jobs" >&2
done
echo "$page"
