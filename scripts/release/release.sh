#!/usr/bin/env bash
# Builds every download of the release and packs them into dist/ (./run.sh
# release): the Windows program for x64 and x86, the portable Linux program,
# the page; then scripts/release/pack_release.py writes quicksilver-<version>-<platform>
# archives and SHA256SUMS. The version is project()'s in CMakeLists.txt; every
# archive entry carries the commit's time (or SOURCE_DATE_EPOCH), so the same
# commit gives the same bytes.
# Usage: scripts/release/release.sh [OUT_DIR]   (default dist/)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
out=${1:-$root/dist}
cd "$root"
if [ -n "$(git status --porcelain --untracked-files=no 2>/dev/null)" ]; then
  echo "release: the tree has uncommitted changes; the archives carry the time of the last commit" >&2
fi
win64=$(scripts/build/windows_build.sh x86_64)
win32=$(scripts/build/windows_build.sh i686)
linux=$(dirname "$(scripts/build/linux_release_build.sh)")
page=$(scripts/build/web_build.sh)
python3 scripts/release/pack_release.py --out "$out" --windows-x64 "$win64" --windows-x86 "$win32" --linux "$linux" --page "$page"
echo "$out"
